#!/usr/bin/env bash
# Builds Tunewright's page into BUILD_DIR (default build-web): the core in WebAssembly
# (src/wasm, with emscripten) in BUILD_DIR/wasm, the npm packages of web/package-lock.json in
# BUILD_DIR/npm, and the page itself, ready for any static web server, in BUILD_DIR/page: web/'s
# HTML, CSS and scripts, the module and its .wasm, and fflate with its licence.
# Usage: tools/build-web.sh [BUILD_DIR]; WERROR=ON turns warnings into errors, EXCEPTIONS=js
# builds the core with JavaScript's exceptions instead of WebAssembly's, JOBS the build's jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$top/build-web}")
# Debian's emscripten runs its tools under the node on PATH, which may not be Debian's own: it
# finds Debian's acorn there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S "$top/src/wasm" -B "$out/wasm" -DTUNEWRIGHT_WERROR="${WERROR:-OFF}" \
    -DTUNEWRIGHT_WASM_EXCEPTIONS="${EXCEPTIONS:-wasm}" >/dev/null
cmake --build "$out/wasm" -j "${JOBS:-3}"

# The packages as the lock file pins them, installed again only when it changed; no package's
# install script runs, and puppeteer-core downloads no browser.
mkdir -p "$out/npm"
if ! cmp -s "$top/web/package-lock.json" "$out/npm/package-lock.json" ||
    [[ ! -d "$out/npm/node_modules/fflate" ]]; then
    cp "$top/web/package.json" "$top/web/package-lock.json" "$out/npm/"
    (cd "$out/npm" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

page="$out/page"
rm -rf "$page"
mkdir -p "$page/vendor/fflate"
cp "$top"/web/*.html "$top"/web/*.css "$top"/web/*.js "$top/web/icon.svg" "$page/"
cp "$out/wasm/tunewright-core.js" "$out/wasm/tunewright-core.wasm" "$page/"
cp "$out/npm/node_modules/fflate/esm/browser.js" "$page/vendor/fflate/fflate.js"
cp "$out/npm/node_modules/fflate/LICENSE" "$page/vendor/fflate/LICENSE"
cp "$top/LICENSE" "$page/LICENSE"
echo "build-web: the page is in $page"
