#!/usr/bin/env bash
# The layout by format, checked: everything compiles into one library, so nothing else stops a
# room from including one it must not. Fails, naming each include, when
# - a format room includes another format room, or sound/ or a room above them: what needs two
#   formats lives above the formats;
# - a face (cli/, window/) includes a format room, once that rule is switched on below.
# Usage: check-layers.sh [SOURCE_FOLDER]   (src/ beside this script by default)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

# Each room reads and writes one format to and from the tune model; a new format's room is added
# here and nowhere else.
formatRooms=(rttl re midi imelody ott)
# The rooms above the formats. sound/ works on the tune model alone: the faces may use it, the
# formats do not. formats/ holds the table of them all.
aboveFormats=(sound formats batch cli window wasm)
# The faces reach the formats only through the rooms between (batch/, the formats table); "off"
# would let them include a format room.
faces=(cli window wasm)
facesIncludeNoFormat=on

failures=0

# Reports every include in room $1 of a room among the rest of the arguments.
forbid() {
    local room=$1
    shift
    [ -d "$src/$room" ] || return 0
    local alternatives
    alternatives=$(IFS='|'; echo "$*")
    local found
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($alternatives)/" \
        "$src/$room" || true)
    if [ -n "$found" ]; then
        while IFS= read -r line; do
            local included
            included=$(sed -E 's/^[^:]*:[0-9]+:[^"<]*["<]([a-z_0-9]+)\/.*/\1/' <<<"$line")
            echo "check-layers: $room/ includes $included/: ${line#"$src/"}" >&2
            failures=$((failures + 1))
        done <<<"$found"
    fi
}

for room in "${formatRooms[@]}"; do
    others=()
    for other in "${formatRooms[@]}"; do
        [ "$other" = "$room" ] || others+=("$other")
    done
    forbid "$room" "${others[@]}" "${aboveFormats[@]}"
done

if [ "$facesIncludeNoFormat" = on ]; then
    for face in "${faces[@]}"; do
        forbid "$face" "${formatRooms[@]}"
    done
fi

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures include(s) across the layers" >&2
    exit 1
fi
