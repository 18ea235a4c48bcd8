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

# Every check below in one process: a process per tune (cmp, cp, stat) cost far more than both
# converters together.
printf '%s\0' "${names[@]}" >"$work/names"
compareStatus=0
python3 - "$work" "$cli" "$firstId" "$maxShown" "$corpusCount" "${#cases[@]}" <<'EOF' ||
import os
import shutil
import subprocess
import sys

work, cli, firstId = sys.argv[1], sys.argv[2], sys.argv[3]
maxShown, corpusCount, caseCount = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
with open(os.path.join(work, "names"), "rb") as f:
    names = [os.fsdecode(n) for n in f.read().split(b"\0")[:-1]]
differences = 0


def Report(text):
    global differences
    differences += 1
    if differences <= maxShown:
        print("DIFFERENCE " + text)


def LogLines(path):
    with open(path, "rb") as f:
        return [os.fsdecode(line) for line in f.read().split(b"\n")[:-1]]


def Read(*parts):
    with open(os.path.join(work, *parts), "rb") as f:
        return f.read()


def SourceExcerpt(name):
    return "".join(chr(b) if 0x20 <= b < 0x7F else "?" for b in Read("cli", name)[:120])


def FirstByteDifferences(ours, theirs):
    """The first three differing bytes, as "at OFFSET: cli XX, reference YY"."""
    shown = ["at %d: cli %02X, reference %02X" % (i, a, b)
             for i, (a, b) in enumerate(zip(ours, theirs)) if a != b][:3]
    return "; ".join(shown)


def Stem(name):
    return name.rsplit(".", 1)[0] if "." in name else name


logLines = LogLines(os.path.join(work, "cli.log"))
if len(logLines) != len(names):
    Report("tunewright-cli wrote %d log lines for %d files" % (len(logLines), len(names)))
converted = failed = 0
reNames = []
for i, name in enumerate(names):
    re = Stem(name) + ".re"
    line = logLines[i] if i < len(logLines) else ""
    if line == name + " -> Converted OK":
        cliConverted = True
        reNames.append(re)
    elif line == name + " -> Convertion FAILED":
        cliConverted = False
    else:
        Report("%s: unexpected log line '%s'" % (name, line))
        continue
    cliFile = os.path.isfile(os.path.join(work, "cli", re))
    referenceConverted = os.path.isfile(os.path.join(work, "reference", re))
    if cliConverted != cliFile:
        Report("%s: log says converted=%d but %s exists=%d" % (name, cliConverted, re, cliFile))
    elif cliConverted != referenceConverted:
        Report("%s: tunewright-cli converted=%d, reference converted=%d; source: %s"
               % (name, cliConverted, referenceConverted, SourceExcerpt(name)))
    elif cliConverted:
        ours, theirs = Read("cli", re), Read("reference", re)
        if ours == theirs:
            converted += 1
        else:
            Report("%s: RE bytes differ (%d bytes from tunewright-cli, %d from the reference): %s"
                   % (name, len(ours), len(theirs), FirstByteDifferences(ours, theirs)))
    else:
        failed += 1

# Nothing but the sources, their RE files and no leftovers beside them.
expectedFiles = len(names) + converted
actualFiles = sum(len(d) + len(f) for _, d, f in os.walk(os.path.join(work, "cli")))
if differences == 0 and actualFiles != expectedFiles:
    Report("tunewright-cli left %d files in its folder, expected %d" % (actualFiles, expectedFiles))

# Every RE file written as MIDI and that MIDI file converted back, with the same identifiers in
# the same order: the same bytes again (RTTL -> RE -> MIDI -> RE).
midi, back = os.path.join(work, "midi"), os.path.join(work, "back")
os.mkdir(midi)
os.mkdir(back)
for re in reNames:
    shutil.copyfile(os.path.join(work, "cli", re), os.path.join(midi, re))
midiNames = [Stem(re) + ".mid" for re in reNames]
roundTripped = 0
if reNames:
    def Run(arguments, log, err):
        with open(log, "wb") as out, open(err, "wb") as errors:
            return subprocess.run([cli] + arguments, cwd=midi, stdout=out, stderr=errors).returncode

    midiStatus = Run(["midi"] + reNames, os.path.join(work, "midi.log"),
                     os.path.join(work, "midi.err"))
    backStatus = Run(["convert", "--first-id", firstId, "--output-dir", back] + midiNames,
                     os.path.join(work, "back.log"), os.path.join(work, "back.err"))
    if midiStatus != 0 or backStatus != 0:
        errors = b" ".join(b" ".join(Read(e).split(b"\n")[:3]) for e in ("midi.err", "back.err"))
        Report("MIDI round trip: midi exited with %d, convert back with %d: %s"
               % (midiStatus, backStatus, os.fsdecode(errors)))
    midiLines = LogLines(os.path.join(work, "midi.log"))
    backLines = LogLines(os.path.join(work, "back.log"))
    for i, re in enumerate(reNames):
        midiLine = midiLines[i] if i < len(midiLines) else ""
        backLine = backLines[i] if i < len(backLines) else ""
        if midiLine != re + " -> Exported OK" or backLine != midiNames[i] + " -> Converted OK":
            Report("%s: MIDI round trip logged '%s' and '%s'" % (re, midiLine, backLine))
            continue
        ours, again = Read("cli", re), Read("back", re)
        if ours == again:
            roundTripped += 1
        else:
            Report("%s: RE bytes differ after the MIDI round trip: %s"
                   % (re, FirstByteDifferences(ours, again)))

if differences > 0:
    if differences > maxShown:
        print("... and %d more" % (differences - maxShown))
    print("%d tunes: %d differ; files kept in %s" % (len(names), differences, work))
    sys.exit(1)
print("%d tunes: %d converted, %d failed, all identical (%d from the corpus, %d worked examples);"
      " %d RE files the same after MIDI and back"
      % (len(names), converted, failed, corpusCount, caseCount, roundTripped))
EOF
    compareStatus=$?
if [[ $compareStatus != 0 ]]; then
    keep=1
    exit 1
fi
