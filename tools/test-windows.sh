#!/usr/bin/env bash
# Cross-builds the core, tunewright-cli.exe and the unit tests for Windows with mingw-w64, runs the
# tests under Wine, then checks that the Windows program writes the same RE files as the Linux one.
# Usage: tools/test-windows.sh LINUX_CLI [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux_cli=$(realpath "$1")
build=$(realpath -m "${2:-$top/build-windows}")
jobs=${JOBS:-2}
toolchain=$top/cmake/mingw-w64.cmake
prefix=$build/prefix
project=$build/project

cmake -S "$top/cmake/windows-deps" -B "$build/deps" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build/deps" -j "$jobs"
cmake --install "$build/deps" >/dev/null

cmake -S "$top" -B "$project" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DTUNEWRIGHT_BUILD_WINDOW=OFF -DGTest_DIR="$prefix/lib/cmake/GTest" \
    -DCLI11_DIR="$prefix/lib/cmake/CLI11" -Dnlohmann_json_DIR="$prefix/lib/cmake/nlohmann_json"
cmake --build "$project" -j "$jobs"

# The same Wine settings as the toolchain's test emulator. The first start builds the prefix and
# takes several seconds; doing it once here keeps the parallel tests from racing to build it.
export WINEPREFIX=$project/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    LC_ALL=C.UTF-8
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$wine" "$project/src/tunewright-cli.exe" --version

(cd "$project" && ctest --output-on-failure -j "$jobs")
"$top/tools/compare-windows-output.sh" "$linux_cli" "$project/src/tunewright-cli.exe" \
    "$("$top/tools/corpus-dir.sh" "$project")"
