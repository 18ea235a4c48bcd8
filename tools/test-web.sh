#!/usr/bin/env bash
# The page's tests, once tools/build-web.sh has built BUILD_WEB_DIR: the corpus through the
# WebAssembly core in Node.js against TUNEWRIGHT_CLI, then the page in headless Chromium.
# Usage: tools/test-web.sh TUNEWRIGHT_CLI BUILD_WEB_DIR [CORPUS_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "$1")
web=$(realpath "$2")
corpus=("${@:3}")

node "$top/tests/web/corpus_node.mjs" "$cli" "$web/wasm" "${corpus[@]}"
node "$top/tests/web/page_test.mjs" "$cli" "$web" "${corpus[@]}"
echo "test-web: the screenshots are in ${SCREENSHOTS:-$web/screenshots}"
