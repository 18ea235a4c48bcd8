#!/usr/bin/env bash
# File names that look like Qt's own options are files to the window, nothing else: in a folder
# holding a file named -platformpluginpath and a folder -platformpluginpath- with a plugin in it,
# `tunewright -- *` converts the file and loads no plugin from the folder.
# Usage: qt_options_test.sh TUNEWRIGHT MARKER_PLUGIN
set -uo pipefail
program=$(realpath "$1")
plugin=$(realpath "$2")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

folder=$(mktemp -d)
window=
trap '[[ -n $window ]] && kill -KILL $window 2>/dev/null; rm -rf "$folder"' EXIT
mkdir "$folder/home" "$folder/planted" "$folder/planted/-platformpluginpath-"
cp "$plugin" "$folder/planted/-platformpluginpath-/"
# A tune, so that the file converted shows that it was taken for one.
echo 'T:d=4,o=5,b=120:c,d,e,f' >"$folder/planted/-platformpluginpath"
marker=$folder/plugin-loaded

cd "$folder/planted" || exit 1
HOME=$folder/home XDG_CONFIG_HOME=$folder/home QT_QPA_PLATFORM=offscreen \
    TUNEWRIGHT_MARKER=$marker "$program" -- * >"$folder/output" 2>&1 &
window=$!
# The window stays open after its batch: it is ended once the file is converted, or given up on.
for _ in $(seq 300); do
    [[ -e -platformpluginpath.re ]] && break
    kill -0 $window 2>/dev/null || break
    sleep 0.1
done
kill -TERM $window 2>/dev/null
wait $window
window=

[[ ! -e $marker ]] || fail "the plugin in -platformpluginpath- was loaded"
[[ -s -platformpluginpath.re ]] || fail "-platformpluginpath was not converted as a file"
if ((failures > 0)); then
    echo "the window's output:"
    cat "$folder/output"
fi
exit $((failures > 0))
