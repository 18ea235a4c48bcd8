#!/usr/bin/env bash
# Runs a release build of tunewright-cli under valgrind's memcheck: every tune of the corpus
# converted (one tune per file), the RE files stamped, and the error paths (usage errors, a
# missing source, a folder). Any invalid access, use of uninitialised memory or leak fails it.
# Usage: tools/memcheck.sh PATH-TO-tunewright-cli [CORPUS_DIR]   (default: tests/data/corpus)
set -euo pipefail
cli=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(realpath "${2:-$top/tests/data/corpus}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -f $corpus/real-tunes.txt ]]; then
    echo "memcheck: no corpus at $corpus" >&2
    exit 2
fi
split -l 1 -a 4 -d --additional-suffix=.txt "$corpus/real-tunes.txt" "$work/tune-"
cp "$corpus"/multiline/*.txt "$work"/
cp "$top"/examples/*.txt "$work"/

memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
    --track-origins=yes --suppressions="$top/tools/memcheck.supp")
failures=0

# Runs the CLI under memcheck and checks its exit code; its output goes to the run's own files.
check() {
    local name=$1 expected=$2
    shift 2
    local status=0
    "${memcheck[@]}" "$cli" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    if [[ $status -eq 99 ]]; then
        echo "memcheck: $name: memory errors" >&2
        grep '^==' "$work/$name.err" | head -n 60 >&2
        failures=$((failures + 1))
    elif [[ $status -ne $expected ]]; then
        echo "memcheck: $name: exit code $status, expected $expected" >&2
        tail -n 5 "$work/$name.err" >&2
        failures=$((failures + 1))
    else
        echo "memcheck: $name clean ($(wc -l <"$work/$name.out") log lines)"
    fi
}

sources=("$work"/*.txt)
check convert 1 convert --first-id 1 "${sources[@]}"
converted=("$work"/*.re)
check stamp 0 stamp --first-id -5 "${converted[@]}"
check missing-source 3 convert "$work/no such file.txt"
check folder-as-source 3 convert "$work"
check bad-first-id 2 stamp --first-id 12x "${converted[0]}"
check no-files 2 convert
check help 0 --help

echo "memcheck: ${#sources[@]} sources, ${#converted[@]} RE files"
[[ $failures -eq 0 ]]
