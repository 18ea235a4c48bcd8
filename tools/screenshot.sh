#!/usr/bin/env bash
# Draws the window after converting the sample tunes of examples/ (one of which does not fit the
# notation) into PNG files: OUTPUT.png with the failure's tooltip, and OUTPUT-menu.png with the
# log's right-click menu on the failed line. Needs no display: Qt draws off screen.
# Usage: tools/screenshot.sh BUILD_DIR OUTPUT.png
set -euo pipefail
build=$(realpath "$1")
output=$(realpath -m "$2")
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target tunewright-screenshot -j 2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top"/examples/*.txt "$work"/
mkdir -p "$(dirname "$output")"
# The window's remembered folders go to the scratch folder, not the user's settings.
export XDG_CONFIG_HOME="$work/config"
# The tune that fails goes last, so that its tooltip covers no other line.
tunes=("$work"/entertainer.txt "$work"/indiana-jones.txt "$work"/take-on-me.txt
    "$work"/friends-other-notation.txt)
QT_QPA_PLATFORM=offscreen "$build/src/window/tunewright-screenshot" "$output" "${tunes[@]}"
QT_QPA_PLATFORM=offscreen "$build/src/window/tunewright-screenshot" --menu \
    "${output%.png}-menu.png" "${tunes[@]}"
echo "Wrote $output and ${output%.png}-menu.png"
