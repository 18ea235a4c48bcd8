#!/usr/bin/env bash
# Converts every tune of the real-tune corpus, one tune per file, with the Linux program and with
# the Windows program under Wine, and fails unless both write exactly the same RE files and log;
# the same for the MIDI fixtures converted, their RE files written as MIDI and those shown, and
# for one file of each format the table reads, converted, shown and exported by each writer.
# Usage: tools/compare-windows-output.sh LINUX_CLI WINDOWS_EXE [CORPUS_DIR]
# (CORPUS_DIR defaults to tests/data/corpus)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux_cli=$(realpath "$1")
windows_exe=$(realpath "$2")
corpus=$(realpath "${3:-$top/tests/data/corpus}")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=${WINEPREFIX:-$(dirname "$(dirname "$windows_exe")")/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"
(cd "$work/linux" && split -l 1 -a 4 -d --additional-suffix=.txt "$corpus/real-tunes.txt" tune)
cp "$corpus"/multiline/*.txt "$work/linux/"
# Names outside any ANSI code page, and a space, reach the Windows program intact only through
# its UTF-16 command line.
cp "$work/linux/tune0000.txt" "$work/linux/Lindenstraße дом ♪.txt"
cp "$work/linux/tune0001.txt" "$work/linux/Har en drøm.txt"
cp "$work/linux"/*.txt "$work/windows/"
sources=$(ls "$work/linux" | wc -l)

run() {
    local folder=$1
    shift
    local status=0
    (cd "$work/$folder" && "$@" convert --first-id 100 -- *.txt >"$work/$folder.out" \
        2>"$work/$folder.err") || status=$?
    echo "$status" >"$work/$folder.status"
    # The Windows program ends its lines as Windows does.
    sed -i 's/\r$//' "$work/$folder.out" "$work/$folder.err"
}
run linux "$linux_cli"
run windows "$wine" "$windows_exe"

# MIDI files made by other programs, converted; their RE files written back as MIDI and shown.
mkdir "$work/linux-midi" "$work/windows-midi"
cp "$top"/tests/data/midi/*.mid "$work/linux-midi/"
cp "$top"/tests/data/midi/*.mid "$work/windows-midi/"
run_midi() {
    local folder=$1
    shift
    local convert=0 midi=0 show=0
    cd "$work/$folder"
    "$@" convert --first-id 1 -- *.mid >convert.out 2>convert.err || convert=$?
    mkdir out
    mv -- *.re out/
    "$@" midi -- out/*.re >midi.out 2>midi.err || midi=$?
    "$@" show -- out/*.mid >show.out 2>show.err || show=$?
    echo "$convert $midi $show" >statuses
    sed -i 's/\r$//' ./*.out ./*.err
    cd - >/dev/null
}
run_midi linux-midi "$linux_cli"
run_midi windows-midi "$wine" "$windows_exe"
midiWritten=$(ls "$work/linux-midi/out" | grep -c '\.mid$' || true)

# One file of each format, RE under another name, converted, shown, and exported by each writer
# row that is not audio (the Windows build writes none).
mkdir "$work/linux-formats" "$work/windows-formats"
(cd "$work/linux-formats" && cp "$top/examples/entertainer.txt" song.txt &&
    "$linux_cli" convert --first-id 9 --output-dir made song.txt >/dev/null &&
    mv made/song.re song.bin && rmdir made &&
    cp "$top/tests/data/midi/tempo-change.mid" melody.mid &&
    cp "$top/tests/data/imelody/gammu/james-bond-0001.imy" bond.imy &&
    cp "$top/tests/data/ott/polizei.ott" polizei.ott)
cp "$work/linux-formats"/* "$work/windows-formats/"
run_formats() {
    local folder=$1
    shift
    local statuses=""
    local status
    cd "$work/$folder"
    status=0
    "$@" convert --first-id 1 --output-dir re -- * >convert.out 2>convert.err || status=$?
    statuses+="$status "
    status=0
    "$@" show -- song.txt song.bin melody.mid bond.imy polizei.ott >show.out 2>show.err ||
        status=$?
    statuses+="$status "
    for to in mid rtttl imy ott; do
        status=0
        mkdir "$to"
        cp song.txt song.bin melody.mid bond.imy polizei.ott "$to/"
        (cd "$to" && "$@" export --to "$to" -- * >../"$to".out 2>../"$to".err) || status=$?
        statuses+="$status "
    done
    echo "$statuses" >statuses
    sed -i 's/\r$//' ./*.out ./*.err
    cd - >/dev/null
}
run_formats linux-formats "$linux_cli"
run_formats windows-formats "$wine" "$windows_exe"
formatsWritten=$(find "$work/linux-formats" -type f | wc -l)

failed=0
if ! diff -r "$work/linux-formats" "$work/windows-formats" >"$work/formats.diff"; then
    echo "compare-windows-output: the files of each format, or what was said of them, differ:" >&2
    head -n 20 "$work/formats.diff" >&2
    failed=1
fi
if ! diff -r "$work/linux-midi" "$work/windows-midi" >"$work/midi.diff"; then
    echo "compare-windows-output: the MIDI files, or what the programs said of them, differ:" >&2
    head -n 20 "$work/midi.diff" >&2
    failed=1
fi
if [[ $midiWritten -eq 0 ]]; then
    echo "compare-windows-output: no MIDI file was written" >&2
    failed=1
fi
for what in status out err; do
    if ! cmp -s "$work/linux.$what" "$work/windows.$what"; then
        echo "compare-windows-output: the programs' $what differ:" >&2
        diff "$work/linux.$what" "$work/windows.$what" | head -n 20 >&2
        failed=1
    fi
done
if ! diff -r "$work/linux" "$work/windows" >"$work/files.diff"; then
    echo "compare-windows-output: the written files differ:" >&2
    head -n 20 "$work/files.diff" >&2
    failed=1
fi
written=$(ls "$work/linux" | grep -c '\.re$' || true)
if [[ $written -eq 0 ]]; then
    echo "compare-windows-output: no RE file was written" >&2
    failed=1
fi
echo "compare-windows-output: $sources sources, $written RE files written," \
    "$(grep -c 'Convertion FAILED' "$work/linux.out" || true) failed conversions;" \
    "$midiWritten MIDI files written from MIDI fixtures' RE files;" \
    "$formatsWritten files of the five formats read and written;" \
    "Windows and Linux $([[ $failed -eq 0 ]] && echo agree || echo DIFFER)"
exit "$failed"
