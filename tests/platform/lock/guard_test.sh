#!/usr/bin/env bash
# The guard with a stand-in for the run (a shell that ends as it is told): a run that crashes and
# one that ends without the password are started again, two quick ends in a row bring the blank
# mode, and only the run's "unlocked" lets the guard go, with its exit status 0. The grabs stay the
# guard's throughout. SIGTERM ends the guard, its run and the lock, as the signal ends a process.
set -u
guard=$1
probe=$2
here=$(dirname "$0")
. "$here/../../e2e/xvfb_session.sh"
start_xvfb 640x480x24
xset s 600 300
saver() { xset q | sed -n 's/^ *timeout: *\([0-9]*\) *cycle: *\([0-9]*\).*/\1 \2/p'; }

# The n-th start of the stand-in: 1 crashes, 2 ends with 0 but no password, 3 waits for the test,
# then tells the guard that the password was right.
export STARTS="$E2E_TMP/starts" GO="$E2E_TMP/go" MODES="$E2E_TMP/modes"
stand_in='
echo x >>"$STARTS"
echo "${SSNUVOK_GUARD_MODE:-run} ${SSNUVOK_GUARD:+channel}" >>"$MODES"
case $(wc -l <"$STARTS") in
1) kill -SEGV $$ ;;
2) exit 0 ;;
esac
until [ -e "$GO" ]; do sleep 0.05; done
printf unlocked >&"$SSNUVOK_GUARD"
exit 0
'
log="$E2E_TMP/guard.log"
"$guard" /bin/sh sh -c "$stand_in" 2>"$log" &
pid=$!
E2E_PIDS+=($pid)

wait_for_line "$log" '"event":"child started","pid":[0-9]+,"mode":"blank"' 10 ||
    fail "two quick ends did not bring the blank mode: $(cat "$log")"
for reason in 'signal SIGSEGV' 'exit code 0 without the password'; do
    grep -q "\"event\":\"child ended\",\"pid\":[0-9]*,\"reason\":\"$reason\"" "$log" ||
        fail "no end for '$reason': $(cat "$log")"
done
[ "$(grep -c '"event":"restart"' "$log")" -eq 2 ] || fail "not two restarts: $(cat "$log")"
[ "$(cat "$MODES" | tr '\n' ' ')" = "run channel run channel blank channel " ] ||
    fail "the runs were told: $(cat "$MODES")"
[ "$("$probe" try)" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "the guard let go of input between runs"
[ "$(saver)" = "0 300" ] || fail "the server's saver is on under the guard: $(saver)"
kill -0 "$pid" || fail "the guard ended before the password"
touch "$GO"
wait_for_exit "$pid" 10 || fail "the password did not end the guard"
[ "$EXIT_STATUS" -eq 0 ] || fail "the guard ended with $EXIT_STATUS"
grep -q '"event":"guard end","reason":"password"' "$log" || fail "no end: $(cat "$log")"
[ "$("$probe" try)" = "keyboard=taken pointer=taken" ] || fail "input is still held"
[ "$(saver)" = "600 300" ] || fail "the server's saver was not put back: $(saver)"

# A run that cannot be started at all is tried again, a second apart once blank, under the lock.
log="$E2E_TMP/missing.log"
"$guard" "$E2E_TMP/no-such-program" ssnuvok /s 2>"$log" &
pid=$!
E2E_PIDS+=($pid)
wait_for_count "$log" '"event":"child not started"' 4 10 || fail "no tries: $(cat "$log")"
grep -q '"event":"restart","mode":"blank"' "$log" || fail "not blank: $(cat "$log")"
held_by_guard=$("$probe" try)
[ "$held_by_guard" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "the guard of a run that cannot start let go of input: $held_by_guard"
kill -TERM "$pid"
wait_for_exit "$pid" 10 || fail "SIGTERM did not end the guard of a run that cannot start"

# SIGTERM to the guard: the run ends too, and the guard ends as SIGTERM ends a process.
log="$E2E_TMP/term.log"
"$guard" /bin/sh sh -c 'echo $$ >"$1"; exec sleep 600' sh "$E2E_TMP/run.pid" 2>"$log" &
pid=$!
E2E_PIDS+=($pid)
wait_for_line "$log" '"event":"child started"' 10 || fail "no run: $(cat "$log")"
until [ -s "$E2E_TMP/run.pid" ]; do sleep 0.05; done
kill -HUP "$pid"
kill -PIPE "$pid"
kill -0 "$pid" || fail "SIGHUP or SIGPIPE ended the guard"
kill -TERM "$pid"
wait_for_exit "$pid" 10 || fail "SIGTERM did not end the guard"
[ "$EXIT_STATUS" -eq 143 ] || fail "SIGTERM ended the guard with $EXIT_STATUS"
kill -0 "$(cat "$E2E_TMP/run.pid")" 2>/dev/null && fail "the run outlived its guard"
[ "$("$probe" try)" = "keyboard=taken pointer=taken" ] || fail "input is still held after SIGTERM"
[ "$(saver)" = "600 300" ] || fail "the server's saver was not put back after SIGTERM: $(saver)"
echo ok
