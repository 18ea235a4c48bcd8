#!/bin/sh
# Runs a test program with the right to mount: as it is under root; otherwise inside a user and
# mount namespace of its own (unshare -rm), where the test is root of its own mounts only. Where
# neither is possible the program runs as it is and its mounting tests skip, saying why.
if [ "$(id -u)" -ne 0 ] && unshare -rm true 2>/dev/null; then
    exec unshare -rm "$@"
fi
exec "$@"
