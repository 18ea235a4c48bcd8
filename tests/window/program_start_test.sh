#!/usr/bin/env bash
# The window program as a user starts it: --help and --version answer without a display, Qt's
# options are unknown ones, no display is said plainly (not an abort), and under a real X server
# the window's title is the program's own, with nothing appended.
# Usage: program_start_test.sh TUNEWRIGHT VERSION_TEXT
set -uo pipefail
program=$1
version=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${no_display[@]}" "$program" --version 2>&1); status=$?
[[ $status -eq 0 && "$out" == *"$version"* ]] || fail "--version without a display: $status, '$out'"
out=$("${no_display[@]}" "$program" --help 2>&1); status=$?
[[ $status -eq 0 && "$out" == *"[FILE...]"* ]] || fail "--help without a display: $status, '$out'"
# Qt's own options are not the window's: Qt takes its settings from the environment only.
err=$("${no_display[@]}" "$program" -platform offscreen 2>&1 >/dev/null); status=$?
[[ $status -eq 1 && "$err" == *"unknown option '-platform'"* && "$err" == *"--help"* ]] ||
    fail "Qt's -platform on the command line: status $status, '$err'"
err=$("${no_display[@]}" "$program" 2>&1 >/dev/null); status=$?
[[ $status -eq 1 && "$err" == *"no display"* && "$err" == *"tunewright-cli"* ]] ||
    fail "no display: status $status, '$err'"

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "Xvfb or xdotool is missing (tools/install-deps.sh test installs them): title not checked"
    exit $((failures > 0))
fi
home=$(mktemp -d)
trap 'kill $server $window 2>/dev/null; rm -rf "$home"' EXIT
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
HOME=$home XDG_CONFIG_HOME=$home DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" >/dev/null 2>&1 &
window=$!
id=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --pid "$window" 2>/dev/null | head -n 1)
if [[ -z "$id" ]]; then
    fail "the window did not show under Xvfb"
else
    title=$(DISPLAY=$display xdotool getwindowname "$id")
    [[ "$title" == "Tunewright $version" ]] || fail "title '$title'"
fi
exit $((failures > 0))
