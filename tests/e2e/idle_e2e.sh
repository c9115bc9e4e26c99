#!/usr/bin/env bash
# Started when the desktop is idle, without a screen saver daemon: xautolock runs "ssnuvok /s"
# after a minute without input (its shortest time), the demo plays, and a key ends it.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 800x600x24
command -v xautolock >/dev/null || fail "xautolock is not installed"

lay_out_demo
log="$E2E_TMP/run.log"
xautolock -time 1 -locker "$program /s 2>>$log" -noclose &
E2E_PIDS+=($!)
start=$SECONDS

wait_for_line "$log" '^ssnuvok\.frames:' 80 || fail "xautolock did not start the saver"
((SECONDS - start >= 55)) || fail "the saver started after $((SECONDS - start)) s, before the idle minute"
run=$(pgrep -f "^$program /s$" | head -1)
[ -n "$run" ] || fail "the saver's process cannot be found"
xdotool key space
deadline=$((SECONDS + 10))
while kill -0 "$run" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
kill -0 "$run" 2>/dev/null && fail "a key did not end the saver"
echo "ok"
