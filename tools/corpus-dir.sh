#!/usr/bin/env bash
# Prints the real-tune corpus folder that a build was configured with (its cache variable
# TUNEWRIGHT_CORPUS_DIR), so that the tools run over the same tunes as the tests; without a
# configured build, the repository's own tests/data/corpus.
# Usage: tools/corpus-dir.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-}/CMakeCache.txt
corpus=
if [[ -n ${1:-} && -f $cache ]]; then
    corpus=$(sed -n 's/^TUNEWRIGHT_CORPUS_DIR:[A-Z]*=//p' "$cache")
fi
realpath "${corpus:-$top/tests/data/corpus}"
