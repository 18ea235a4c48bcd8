#!/usr/bin/env bash
# Unpacks the .deb that `make package` built into a scratch root, checks what it declares and
# holds, and runs the installed command-line tool on a tune; its RE file must be the one the
# build's own tool writes. Usage: tools/test-package.sh BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
deb=$(ls -t "$build"/tunewright_*.deb | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "test-package: $*" >&2
    exit 1
}

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
cli=$root/usr/bin/tunewright-cli
[[ -x $cli ]] || fail "no /usr/bin/tunewright-cli in $deb"
zcat "$root/usr/share/man/man1/tunewright-cli.1.gz" | grep -q '^\.TH TUNEWRIGHT-CLI 1' ||
    fail "no man page for tunewright-cli"
desktop-file-validate "$top/data/tunewright.desktop"
if [[ -e $root/usr/bin/tunewright ]]; then
    entry=$root/usr/share/applications/tunewright.desktop
    [[ -f $entry ]] || fail "the window is installed without its desktop entry"
    desktop-file-validate "$entry"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no icon $icon"
    exec=$(sed -n 's/^Exec=//p' "$entry")
    [[ -x $root/usr/bin/${exec%% *} ]] || fail "the desktop entry runs $exec, not installed"
fi

mkdir "$work/installed" "$work/built"
printf 'Test:d=4,o=5,b=120:c,d,e,f\n' >"$work/installed/song.txt"
cp "$work/installed/song.txt" "$work/built/"
log=$(cd "$work/installed" && "$cli" convert --first-id 7 song.txt)
[[ $log == "song.txt -> Converted OK" ]] || fail "unexpected log: $log"
(cd "$work/built" && "$build/src/tunewright-cli" convert --first-id 7 song.txt >/dev/null)
cmp "$work/installed/song.re" "$work/built/song.re" || fail "the installed tool writes other bytes"
[[ $(head -c 4 "$work/installed/song.re" | od -A n -t x1 | tr -d ' ') == 00000007 ]] ||
    fail "song.re does not carry the identifier 7"
echo "test-package: $(basename "$deb") installs and its tunewright-cli converts a tune; Depends: $depends"
