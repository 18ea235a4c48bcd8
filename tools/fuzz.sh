#!/usr/bin/env bash
# Builds the five fuzz targets with clang and libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds: the RTTL reader's, seeded with
# the real tunes of the corpus (TUNEWRIGHT_CORPUS_DIR, one tune per file) and tests/fuzz/seeds,
# then the RE reader's, seeded with the RE files that tunewright-cli writes from those tunes,
# then the MIDI reader's, seeded with tests/fuzz/midi-seeds and the MIDI files of tests/data/midi,
# then the OTT reader's and writer's, seeded with tests/fuzz/ott-seeds and Gammu's ringing tones
# of tests/data/ott, then the iMelody reader's, seeded with tests/fuzz/imelody-seeds and the files
# of tests/data/imelody.
# Usage: tools/fuzz.sh [SECONDS]   (default 300)
# An input that breaks a property is kept in build-fuzz/artifacts/; keep it for good in
# tests/data/fuzz-regressions/ (RTTL), tests/data/re-fuzz-regressions/ (RE),
# tests/data/midi-fuzz-regressions/ (MIDI), tests/data/ott-fuzz-regressions/ (OTT) or
# tests/data/imelody-fuzz-regressions/ (iMelody), where the unit tests replay it.
set -euo pipefail
seconds=${1:-300}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
jobs=${JOBS:-2}

# The newest clang with libFuzzer that is installed, from 19 down to 14, or plain clang++.
compiler=
for version in 19 18 17 16 15 14 ""; do
    if command -v "clang++${version:+-$version}" >/dev/null; then
        compiler=clang++${version:+-$version}
        break
    fi
done
[[ -n $compiler ]] || { echo "fuzz: no clang++ (14 to 19) found" >&2; exit 2; }

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
    -DTUNEWRIGHT_FUZZ=ON -DTUNEWRIGHT_SANITIZE=ON -DTUNEWRIGHT_BUILD_TESTS=OFF \
    -DTUNEWRIGHT_BUILD_WINDOW=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target rttl_fuzzer re_fuzzer midi_fuzzer ott_fuzzer \
    imelody_fuzzer tunewright-cli

seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus" "$build/artifacts"
corpus=$("$top/tools/corpus-dir.sh" "$build")
if [[ ! -f $corpus/real-tunes.txt ]]; then
    echo "fuzz: no corpus at $corpus" >&2
    exit 2
fi
split -l 1 -a 4 -d "$corpus/real-tunes.txt" "$seeds/tune-"
cp "$corpus"/multiline/* "$seeds"/
cp "$top"/tests/fuzz/seeds/* "$seeds"/
mkdir -p "$build/no-regressions"

# The RE seeds: every seed that converts, as an RE file.
reSeeds=$build/re-seeds
rm -rf "$reSeeds"
mkdir -p "$reSeeds" "$build/re-corpus"
(cd "$seeds" && ls | "$build/src/tunewright-cli" convert --files-from - >/dev/null 2>&1) || true
mv "$seeds"/*.re "$reSeeds"/

midiSeeds=$build/midi-seeds
rm -rf "$midiSeeds"
mkdir -p "$midiSeeds" "$build/midi-corpus"
cp "$top"/tests/fuzz/midi-seeds/* "$top"/tests/data/midi/*.mid "$midiSeeds"/

ottSeeds=$build/ott-seeds
rm -rf "$ottSeeds"
mkdir -p "$ottSeeds" "$build/ott-corpus"
cp "$top"/tests/fuzz/ott-seeds/* "$top"/tests/data/ott/*.ott "$ottSeeds"/

imelodySeeds=$build/imelody-seeds
rm -rf "$imelodySeeds"
mkdir -p "$imelodySeeds" "$build/imelody-corpus"
cp "$top"/tests/fuzz/imelody-seeds/* "$top"/tests/data/imelody/*/*.imy "$imelodySeeds"/

# Runs fuzz target $1 with dictionary $2 over the folders after them; the first folder gathers
# new inputs, the others are only read.
run() {
    local target=$1 dictionary=$2 regressions=$3
    shift 3
    [[ -d $regressions ]] || regressions=$build/no-regressions
    local log=$build/last-run-$target.log status=0
    # 16 KiB leaves room for tunes past the 2500-entry limit.
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
        -dict="$dictionary" -rss_limit_mb=1024 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$@" "$regressions" 2>"$log" || status=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if [[ $status -ne 0 ]]; then
        tail -n 60 "$log" >&2
        echo "fuzz: $target FAILED after ${runs:-?} inputs; the input is in $build/artifacts/" >&2
        exit "$status"
    fi
    grep -E '^(INFO: seed corpus|Done|stat::)' "$log" || true
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds} s, no failure"
}
run rttl_fuzzer "$top/tests/fuzz/rttl.dict" "$top/tests/data/fuzz-regressions" \
    "$build/corpus" "$seeds"
run re_fuzzer "$top/tests/fuzz/re.dict" "$top/tests/data/re-fuzz-regressions" \
    "$build/re-corpus" "$reSeeds"
run midi_fuzzer "$top/tests/fuzz/midi.dict" "$top/tests/data/midi-fuzz-regressions" \
    "$build/midi-corpus" "$midiSeeds"
run ott_fuzzer "$top/tests/fuzz/ott.dict" "$top/tests/data/ott-fuzz-regressions" \
    "$build/ott-corpus" "$ottSeeds"
run imelody_fuzzer "$top/tests/fuzz/imelody.dict" "$top/tests/data/imelody-fuzz-regressions" \
    "$build/imelody-corpus" "$imelodySeeds"
