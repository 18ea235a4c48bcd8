#!/usr/bin/env bash
# Converts every tune of the real-tune corpus (one file per line, plus the multi-line files beside
# it, plus the reference's worked examples) with tunewright-cli and with the independent reference
# converter, and checks that both convert the same files and write the same bytes; then that every
# RE file written as MIDI by tunewright-cli and converted back gives the same bytes again.
#
#   tests/reference/compare_corpus.sh CLI [CORPUS_DIR]
#
# CORPUS_DIR (real-tunes.txt and multiline/) defaults to tests/data/corpus. Exit 0 when all agree,
# 1 on any difference (the work folder is kept for a look), 2 on a usage or set-up fault.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 TUNEWRIGHT_CLI [CORPUS_DIR]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cli=$(realpath "$1")
corpusDir=$(realpath "${2:-$root/tests/data/corpus}")
corpus=$corpusDir/real-tunes.txt
reference="$here/rttl_reference.py"
firstId=100
maxShown=10

[[ -x "$cli" ]] || { echo "not an executable: $cli" >&2; exit 2; }
[[ -f "$corpus" ]] || { echo "no corpus file: $corpus" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tunewright-compare.XXXXXX")
keep=0
trap '[[ $keep == 1 ]] || rm -rf "$work"' EXIT
mkdir "$work/cli" "$work/reference"

# One file per line, the line without its LF, byte for byte; the names in corpus order.
mapfile -t names < <(python3 - "$corpus" "$work/cli" <<'EOF'
import sys
corpus, folder = sys.argv[1], sys.argv[2]
with open(corpus, "rb") as f:
    lines = f.read().split(b"\n")
if lines and lines[-1] == b"":
    lines.pop()
for number, line in enumerate(lines, 1):
    name = "tune-%04d.txt" % number
    with open("%s/%s" % (folder, name), "wb") as out:
        out.write(line)
    print(name)
EOF
)
shopt -s nullglob
for extra in "$corpusDir"/multiline/*.txt; do
    cp "$extra" "$work/cli/"
    chmod u+w "$work/cli/$(basename "$extra")"
    names+=("$(basename "$extra")")
done
shopt -u nullglob
corpusCount=${#names[@]}
(( corpusCount > 0 )) || { echo "the corpus holds no tunes" >&2; exit 2; }
# The reference's worked examples go through both converters too: they reach the corners
# (wrapping, the table limit, upper-case notes) that real tunes seldom do.
mapfile -t cases < <(python3 "$reference" --write-cases "$work/cli")
names+=("${cases[@]}")

# Both converters get the same paths in the same order.
cliStatus=0
(cd "$work/cli" && "$cli" convert --first-id "$firstId" "${names[@]}" \
    >"$work/cli.log" 2>"$work/cli.err") || cliStatus=$?
if [[ $cliStatus != 0 && $cliStatus != 1 ]]; then
    echo "tunewright-cli stopped with exit code $cliStatus:" >&2
    head -5 "$work/cli.err" >&2
    exit 2
fi
referenceStatus=0
(cd "$work/cli" && python3 "$reference" --first-id "$firstId" --into "$work/reference" \
    "${names[@]}") || referenceStatus=$?
if [[ $referenceStatus != 0 && $referenceStatus != 1 ]]; then
    echo "the reference converter stopped with exit code $referenceStatus" >&2
    exit 2
fi

mapfile -t logLines <"$work/cli.log"
converted=0
failed=0
differences=0
report() {
    differences=$((differences + 1))
    if (( differences <= maxShown )); then
        echo "DIFFERENCE $*"
    fi
}
source_excerpt() {
    head -c 120 "$work/cli/$1" | tr -c '[:print:]' '?'
}
# The first three differing bytes, as "at OFFSET: cli XX, reference YY" (offsets from 0, hex bytes).
first_byte_differences() {
    cmp -l "$1" "$2" 2>/dev/null | head -3 | awk '
        function octal(text,    value, i) {
            value = 0
            for (i = 1; i <= length(text); i++) value = value * 8 + substr(text, i, 1)
            return value
        }
        { printf "%sat %d: cli %02X, reference %02X", (NR > 1 ? "; " : ""), $1 - 1, octal($2), octal($3) }'
}

if (( ${#logLines[@]} != ${#names[@]} )); then
    report "tunewright-cli wrote ${#logLines[@]} log lines for ${#names[@]} files"
fi
for i in "${!names[@]}"; do
    name=${names[$i]}
    re="${name%.*}.re"
    case "${logLines[$i]-}" in
        "$name -> Converted OK") cliConverted=1 ;;
        "$name -> Convertion FAILED") cliConverted=0 ;;
        *)
            report "$name: unexpected log line '${logLines[$i]-}'"
            continue
            ;;
    esac
    if [[ -f "$work/cli/$re" ]]; then cliFile=1; else cliFile=0; fi
    if [[ -f "$work/reference/$re" ]]; then referenceConverted=1; else referenceConverted=0; fi

    if [[ $cliConverted != "$cliFile" ]]; then
        report "$name: log says converted=$cliConverted but $re exists=$cliFile"
    elif [[ $cliConverted != "$referenceConverted" ]]; then
        report "$name: tunewright-cli converted=$cliConverted," \
            "reference converted=$referenceConverted; source: $(source_excerpt "$name")"
    elif [[ $cliConverted == 1 ]]; then
        if cmp -s "$work/cli/$re" "$work/reference/$re"; then
            converted=$((converted + 1))
        else
            report "$name: RE bytes differ ($(stat -c %s "$work/cli/$re") bytes from" \
                "tunewright-cli, $(stat -c %s "$work/reference/$re") from the reference):" \
                "$(first_byte_differences "$work/cli/$re" "$work/reference/$re")"
        fi
    else
        failed=$((failed + 1))
    fi
done

# Nothing but the sources, their RE files and no leftovers beside them.
expectedFiles=$(( ${#names[@]} + converted ))
actualFiles=$(find "$work/cli" -mindepth 1 | wc -l)
if (( differences == 0 && actualFiles != expectedFiles )); then
    report "tunewright-cli left $actualFiles files in its folder, expected $expectedFiles"
fi

# Every RE file written as MIDI and that MIDI file converted back, with the same identifiers in
# the same order: the same bytes again (RTTL -> RE -> MIDI -> RE).
reNames=()
for i in "${!names[@]}"; do
    name=${names[$i]}
    if [[ "${logLines[$i]-}" == "$name -> Converted OK" ]]; then
        reNames+=("${name%.*}.re")
    fi
done
mkdir "$work/midi" "$work/back"
for re in "${reNames[@]}"; do
    cp "$work/cli/$re" "$work/midi/$re"
done
midiNames=("${reNames[@]/%.re/.mid}")
roundTripped=0
if (( ${#reNames[@]} > 0 )); then
    midiStatus=0
    (cd "$work/midi" && "$cli" midi "${reNames[@]}" >"$work/midi.log" 2>"$work/midi.err") ||
        midiStatus=$?
    backStatus=0
    (cd "$work/midi" && "$cli" convert --first-id "$firstId" --output-dir "$work/back" \
        "${midiNames[@]}" >"$work/back.log" 2>"$work/back.err") || backStatus=$?
    if [[ $midiStatus != 0 || $backStatus != 0 ]]; then
        report "MIDI round trip: midi exited with $midiStatus, convert back with $backStatus:" \
            "$(head -3 "$work/midi.err" "$work/back.err" | tr '\n' ' ')"
    fi
    mapfile -t midiLines <"$work/midi.log"
    mapfile -t backLines <"$work/back.log"
    for i in "${!reNames[@]}"; do
        re=${reNames[$i]}
        if [[ "${midiLines[$i]-}" != "$re -> Exported OK" ||
            "${backLines[$i]-}" != "${midiNames[$i]} -> Converted OK" ]]; then
            report "$re: MIDI round trip logged '${midiLines[$i]-}' and '${backLines[$i]-}'"
        elif cmp -s "$work/cli/$re" "$work/back/$re"; then
            roundTripped=$((roundTripped + 1))
        else
            report "$re: RE bytes differ after the MIDI round trip:" \
                "$(first_byte_differences "$work/cli/$re" "$work/back/$re")"
        fi
    done
fi

if (( differences > 0 )); then
    (( differences > maxShown )) && echo "... and $((differences - maxShown)) more"
    keep=1
    echo "${#names[@]} tunes: $differences differ; files kept in $work"
    exit 1
fi
echo "${#names[@]} tunes: $converted converted, $failed failed, all identical" \
    "($corpusCount from the corpus, ${#cases[@]} worked examples);" \
    "$roundTripped RE files the same after MIDI and back"
