#!/bin/sh
# ringtrace-cli.exe under Wine, end to end over a pair of joined ports (with-com-pair.sh runs
# this): listen on COM5 with a log, simulate a call into COM6, then Ctrl+C (SIGINT, which Wine
# hands to the console's control handler) ends listen, which must have printed the call and
# appended it to the log.
#   listen-simulate.sh WORK_DIR EMULATOR... CLI
set -eu
work=$1
shift
rm -rf "$work"
mkdir -p "$work"
"$@" listen --port COM5 --json --log "Z:$work/calls.fsk" >"$work/listen.out" 2>"$work/listen.err" &
listen_pid=$!
trap 'kill -9 "$listen_pid" 2>/dev/null || true' EXIT
sleep 3 # Wine starts the program and it opens the port
"$@" simulate --port COM6 --number 84951234567 --date 12251405
sleep 2
kill -INT "$listen_pid"
for _ in $(seq 100); do
    kill -0 "$listen_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$listen_pid" 2>/dev/null; then
    echo "listen did not end on Ctrl+C"
    exit 1
fi
wait "$listen_pid" || true
cat "$work/listen.out" "$work/listen.err"
"$@" log dump --json "Z:$work/calls.fsk"
