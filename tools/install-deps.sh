#!/usr/bin/env bash
# Installs the Debian packages that the build needs and that are missing; does nothing when all
# are there. Usage: tools/install-deps.sh [GROUP...], groups: core (default), window, windows,
# package, fuzz, memcheck, bench, test, web.
set -euo pipefail

declare -A groups=(
    [core]="g++ cmake make pkg-config libcli11-dev nlohmann-json3-dev libgtest-dev googletest python3 libsndfile1-dev"
    [window]="qt6-base-dev qt6-multimedia-dev libgl-dev fonts-dejavu-core qt6-translations-l10n"
    [windows]="g++-mingw-w64-x86-64-posix wine64 googletest libcli11-dev nlohmann-json3-dev cmake make"
    [package]="dpkg-dev desktop-file-utils lintian"
    [fuzz]="clang-14 libclang-rt-14-dev"
    [memcheck]="valgrind"
    [bench]="libbenchmark-dev strace"
    # The page: emscripten for the core in WebAssembly, Node.js and npm for its library and its
    # test's driver, Chromium to test it in.
    [web]="emscripten chromium nodejs npm"
    # A sound server with a null sink, so that a test can record what the window plays, and an X
    # server, so that a test can start the window as a user does; Python's mido, so that a test
    # can read our MIDI files with another implementation; Gammu, so that a test can read our
    # ringing tones with another implementation.
    [test]="pulseaudio pulseaudio-utils xvfb xdotool python3-mido gammu"
)

wanted=()
for group in "${@:-core}"; do
    [[ -n "${groups[$group]:-}" ]] || { echo "install-deps: unknown group '$group'" >&2; exit 2; }
    read -r -a packages <<<"${groups[$group]}"
    wanted+=("${packages[@]}")
done

missing=()
for package in "${wanted[@]}"; do
    # A Node.js from elsewhere (NodeSource's) brings its own npm, which Debian's would conflict with.
    [[ $package == npm ]] && command -v npm >/dev/null && continue
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
