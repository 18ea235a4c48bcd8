#!/usr/bin/env bash
# Converts the sample tunes of examples/ in a scratch folder and shows the log and one RE file.
set -euo pipefail
cli=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top"/examples/*.txt "$work"/
cd "$work"
status=0
"$cli" convert --first-id 100 *.txt || status=$?
first=$(ls *.re | head -n 1)
echo
echo "$first:"
od -A d -t x1 "$first"
exit "$status"
