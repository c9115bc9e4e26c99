#!/usr/bin/env bash
# Started as launchers start a locker: with the standard descriptors closed (as xautolock does),
# the program finds /dev/null on them, draws and ends on a key, start after start; with its log
# going to a pipe whose reader has gone, a protected run stays locked and ends only on its
# password.
set -u
program=$1
make_demo=$2
probe=$3
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 800x600x24

lay_out_demo >/dev/null

# Whether something other than black shows on the screen.
drawing() {
    local shown
    shown=$(xwd -root -silent | convert xwd:- -colorspace Gray -threshold 4% -format '%[fx:mean]' info:)
    awk -v s="$shown" 'BEGIN { exit !(s > 0.01) }'
}

for start in 1 2 3 4; do
    "$program" /s 0<&- 1>&- 2>&- &
    run=$!
    E2E_PIDS+=($run)
    deadline=$((SECONDS + 10))
    until drawing; do
        ((SECONDS < deadline)) || fail "start $start drew nothing with its descriptors closed"
        sleep 0.1
    done
    for fd in 0 1 2; do
        target=$(readlink "/proc/$run/fd/$fd")
        [ "$target" = /dev/null ] || fail "start $start has $target on descriptor $fd"
    done
    xdotool key space
    wait_for_exit "$run" 10 || fail "start $start did not end on a key"
    [ "$EXIT_STATUS" -eq 0 ] || fail "start $start ended with $EXIT_STATUS"
done

# The log's reader goes after three lines; the run writes on into the broken pipe.
password='Secret1'
lay_out_demo --password-stdin --replace <<<"$password" >/dev/null
mkfifo "$E2E_TMP/log"
head -n 3 <"$E2E_TMP/log" >"$E2E_TMP/first-lines" &
reader=$!
"$program" /s 2>"$E2E_TMP/log" &
run=$!
E2E_PIDS+=($run)
wait_for_exit "$reader" 10 || fail "the log's reader got nothing"
deadline=$((SECONDS + 10))
until [ "$("$probe" try)" = "keyboard=already-grabbed pointer=already-grabbed" ] && drawing; do
    ((SECONDS < deadline)) || fail "the run did not lock: $(cat "$E2E_TMP/first-lines")"
    sleep 0.1
done
sleep 1 # a second of frames, each one a line written into the pipe
kill -0 "$run" 2>/dev/null || fail "the broken log pipe ended the protected run"
[ "$("$probe" try)" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "the broken log pipe let go of the hold"
xdotool key space
# The prompt is up once it has the keyboard's focus.
deadline=$((SECONDS + 10))
until prompt=$(xdotool search --onlyvisible --name '^Password$' 2>/dev/null | head -1) &&
    [ -n "$prompt" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$prompt" ]; do
    ((SECONDS < deadline)) || fail "no prompt"
    sleep 0.05
done
xdotool type --delay 20 "$password"
xdotool key Return
wait_for_exit "$run" 10 || fail "the right password did not end the run"
[ "$EXIT_STATUS" -eq 0 ] || fail "the run ended with $EXIT_STATUS"
echo "ok"
