#!/usr/bin/env bash
# Runs tunewright-bench's two batch measures (new RE files, replacing RE files) on ext4 file
# systems of their own: one image mounted with `discard` (every freed block trimmed as it is
# freed) and one without, loop-mounted from files in IMAGE_DIR (default /var/tmp), so that the
# figures do not depend on how the machine's own file system is mounted. Needs root (mount).
# Usage: tools/bench-ext4.sh BENCH [BENCH_ARGS...]
set -euo pipefail
bench=$1
shift
# The measures and the folder are this script's to choose.
args=()
for arg in "$@"; do
    case $arg in
        --tmp=* | --only=*) ;;
        *) args+=("$arg") ;;
    esac
done
image_dir=${IMAGE_DIR:-/var/tmp}
if [[ $(id -u) -ne 0 ]]; then
    echo "bench-ext4: the ext4 images need root to mount; skipped" >&2
    exit 0
fi
work=$(mktemp -d "$image_dir/tunewright-ext4-XXXXXX")
mounted=()
cleanup() {
    for point in "${mounted[@]}"; do
        umount "$point" || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

for option in nodiscard discard; do
    image=$work/$option.img
    point=$work/$option
    mkdir "$point"
    # Sparse, with enough inodes for large batches; every table written now, so that no lazy
    # initialisation runs during the measures.
    truncate -s 4G "$image"
    mkfs.ext4 -q -F -N 400000 -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 "$image"
    mount -o "loop,$option" "$image" "$point"
    mounted+=("$point")
    echo
    echo "== ext4 image mounted with $option"
    "$bench" --only=cli --only=replacing --tmp="$point" "${args[@]}"
done
