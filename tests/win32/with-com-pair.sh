#!/bin/sh
# Runs a Windows test program under Wine with a pair of serial ports joined back to back: socat
# joins two pseudo-terminals, which the Wine prefix maps as COM5 and COM6. The program reads
# the ports' names from RINGTRACE_TEST_LINE_READ and RINGTRACE_TEST_LINE_WRITE.
#   with-com-pair.sh WINEPREFIX COMMAND...
set -eu
prefix=$1
shift
devices=$prefix/dosdevices
mkdir -p "$devices"
rm -f "$devices/com5" "$devices/com6"
socat pty,raw,echo=0,link="$devices/com5" pty,raw,echo=0,link="$devices/com6" &
socat_pid=$!
trap 'kill "$socat_pid" 2>/dev/null || true; wait "$socat_pid" 2>/dev/null || true; rm -f "$devices/com5" "$devices/com6"' EXIT
for _ in $(seq 200); do
    [ -e "$devices/com5" ] && [ -e "$devices/com6" ] && break
    sleep 0.05
done
RINGTRACE_TEST_LINE_READ='\\.\COM5' RINGTRACE_TEST_LINE_WRITE='\\.\COM6' "$@"
