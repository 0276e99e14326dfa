#!/bin/sh
# Runs a Windows test program under Wine with a pair of serial ports joined back to back: socat
# joins two pseudo-terminals, which the Wine prefix maps as COM5 and COM6. The program reads
# the ports' names from RINGTRACE_TEST_LINE_READ and RINGTRACE_TEST_LINE_WRITE. It may pull the
# line out and put it back through files in the folder RINGTRACE_TEST_LINE_CONTROL: "hangup"
# ends socat (both ports hang up; "down" tells it is done), "plug" starts it again under the
# same names ("up").
#   with-com-pair.sh WINEPREFIX COMMAND...
set -eu
prefix=$1
shift
devices=$prefix/dosdevices
control=$(mktemp -d)
mkdir -p "$devices"

# Keeps socat running or stopped as the control files ask; socat's pid is this loop's alone.
supervise() {
    socat_pid=
    start() {
        rm -f "$devices/com5" "$devices/com6"
        socat pty,raw,echo=0,link="$devices/com5" pty,raw,echo=0,link="$devices/com6" &
        socat_pid=$!
        for _ in $(seq 200); do
            [ -e "$devices/com5" ] && [ -e "$devices/com6" ] && break
            sleep 0.05
        done
    }
    stop() {
        [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null && wait "$socat_pid" 2>/dev/null
        socat_pid=
    }
    trap 'stop; exit 0' TERM
    start
    touch "$control/up"
    while :; do
        if [ -e "$control/hangup" ]; then
            rm -f "$control/hangup" "$control/up"
            stop || true
            touch "$control/down"
        fi
        if [ -e "$control/plug" ]; then
            rm -f "$control/plug" "$control/down"
            start
            touch "$control/up"
        fi
        sleep 0.02
    done
}

supervise &
supervisor_pid=$!
trap 'kill "$supervisor_pid" 2>/dev/null || true; wait "$supervisor_pid" 2>/dev/null || true; rm -rf "$control"; rm -f "$devices/com5" "$devices/com6"' EXIT
for _ in $(seq 200); do
    [ -e "$control/up" ] && break
    sleep 0.05
done
RINGTRACE_TEST_LINE_READ='\\.\COM5' RINGTRACE_TEST_LINE_WRITE='\\.\COM6' \
    RINGTRACE_TEST_LINE_CONTROL="Z:$control" "$@"
