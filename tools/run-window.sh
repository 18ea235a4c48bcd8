#!/usr/bin/env bash
# Opens the window from a build folder; where there is no display, points to the command-line
# tool instead. Usage: tools/run-window.sh BUILD/src
set -euo pipefail
bin=$1
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): use $bin/tunewright-cli convert|stamp [--first-id N] FILE... instead."
    exit 0
fi
exec "$bin/tunewright"
