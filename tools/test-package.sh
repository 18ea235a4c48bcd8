#!/usr/bin/env bash
# Checks the two packages that `make package` built: what each declares (tunewright-cli needs only
# the C and C++ runtime; tunewright needs tunewright-cli of the same version and Qt), installs both
# into a scratch root with dpkg, runs the installed tool on a tune (its RE file must be the one the
# build's own tool writes), and runs lintian --pedantic on both, failing on any error or warning.
# Usage: tools/test-package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
fail() {
    echo "test-package: $*" >&2
    exit 1
}
newest() {
    ls -t "$build"/$1 2>/dev/null | head -n 1
}
cliDeb=$(newest 'tunewright-cli_*.deb')
windowDeb=$(newest 'tunewright_*.deb')
[[ -n $cliDeb ]] || fail "no tunewright-cli package in $build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(dpkg-deb -f "$cliDeb" Version)
cliDepends=$(dpkg-deb -f "$cliDeb" Depends)
for library in libc6 libstdc++6; do
    [[ $cliDepends == *"$library"* ]] || fail "tunewright-cli's Depends lacks $library: $cliDepends"
done
[[ ${cliDepends,,} != *qt* ]] || fail "tunewright-cli depends on Qt: $cliDepends"
if [[ -n $windowDeb ]]; then
    windowDepends=$(dpkg-deb -f "$windowDeb" Depends)
    [[ $windowDepends == *"tunewright-cli (= $version)"* ]] ||
        fail "tunewright does not depend on tunewright-cli $version: $windowDepends"
    [[ $windowDepends == *libqt6widgets6* ]] || fail "tunewright does not depend on Qt: $windowDepends"
    [[ $windowDepends == *qt6-translations-l10n* ]] ||
        fail "tunewright does not depend on Qt's translations: $windowDepends"
fi

# Installed as dpkg installs them, into a root of their own; the libraries they depend on are
# the running system's, so dpkg is told not to look for them in the scratch root.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$cliDeb" ${windowDeb:+"$windowDeb"} \
    >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg could not install the packages"; }

cli=$root/usr/bin/tunewright-cli
[[ -x $cli ]] || fail "no /usr/bin/tunewright-cli installed"
programVersion=$("$cli" --version)
for package in tunewright-cli ${windowDeb:+tunewright}; do
    doc=$root/usr/share/doc/$package
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$doc/copyright" || fail "$package has no machine-readable copyright file"
    zcat "$doc/changelog.Debian.gz" | head -n 1 | grep -qF "($version)" ||
        fail "$package's changelog does not start at $version"
    program=$package
    zcat "$root/usr/share/man/man1/$program.1.gz" |
        grep -qF ".TH ${program^^} 1 \"2026\" \"Tunewright ${programVersion#tunewright-cli }\"" ||
        fail "no man page $program(1) for ${programVersion#tunewright-cli }"
done
if [[ -n $windowDeb ]]; then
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

# lintian refuses nothing as root but says it would rather not; that note is not a finding.
status=0
lintian --pedantic --fail-on error,warning "$cliDeb" ${windowDeb:+"$windowDeb"} \
    >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[[ $status -eq 0 ]] || fail "lintian found errors or warnings"
echo "test-package: $(basename "$cliDeb") and $(basename "${windowDeb:-none}") install with dpkg," \
    "the installed $programVersion converts a tune, lintian --pedantic finds nothing;" \
    "tunewright-cli Depends: $cliDepends"
