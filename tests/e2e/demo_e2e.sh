#!/usr/bin/env bash
# The built-in demo as a user runs it: the animation fills the screen and moves, a key press
# (after a click) ends the program; in a second run, moving the mouse twice ends it.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

lay_out_demo
start_run "$E2E_TMP/run.log"

wait_for_line "$E2E_TMP/run.log" '^ssnuvok\.frames: \{"t":[0-9.]+,"frame":0,"file":"C:' 10 ||
    fail "no frame shown: $(head -5 "$E2E_TMP/run.log")"
if grep -q 'ssnuvok.msgbox' "$E2E_TMP/run.log"; then
    fail "a message came up: $(grep msgbox "$E2E_TMP/run.log")"
fi

# Past the fade in, two pictures a second apart: not black, and not the same.
sleep 1.2
screenshot "$E2E_TMP/first.png"
sleep 1
screenshot "$E2E_TMP/second.png"
[ -n "${SSNUVOK_SCREENSHOT:-}" ] && cp "$E2E_TMP/second.png" "$SSNUVOK_SCREENSHOT"
mean=$(convert "$E2E_TMP/first.png" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }' || fail "the screen is black (mean $mean)"
changed=$(compare -metric AE "$E2E_TMP/first.png" "$E2E_TMP/second.png" null: 2>&1 || true)
awk -v c="${changed%% *}" 'BEGIN { exit !(c > 1000) }' || fail "the picture does not move ($changed pixels changed)"

# Playing goes on in time: frames keep coming.
before=$(grep -c 'ssnuvok.frames' "$E2E_TMP/run.log")
wait_for_count "$E2E_TMP/run.log" 'ssnuvok.frames' $((before + 4)) 5 ||
    fail "frames stopped coming ($before, then $(grep -c 'ssnuvok.frames' "$E2E_TMP/run.log"))"

# A click where the pointer stands takes nothing from the keys, also once the pause that its
# pointer report may cost is over.
xdotool click 1
sleep 1.5
xdotool key space
wait_for_exit "$run" 10 || fail "a key press after a click did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"

# The first move only costs a pause of a second; the next one ends the run.
start_run "$E2E_TMP/second.log"
wait_for_line "$E2E_TMP/second.log" '^ssnuvok\.frames:' 10 || fail "no frame in the second run"
wait_for_mapped_window
xdotool mousemove 200 150
wait_for_line "$E2E_TMP/second.log" '"event":"pause over"' 10 || fail "the first move cost no pause"
kill -0 "$run" 2>/dev/null || fail "the first move ended the run"
xdotool mousemove 420 330
wait_for_exit "$run" 10 || fail "the second move did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
echo "ok"
