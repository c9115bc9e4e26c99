#!/usr/bin/env bash
# A protected run of the demo as a user meets it: a key brings up the password prompt, which
# holds the keyboard and the pointer against every other client; a wrong password is refused,
# ten seconds bring the animation back, the right password ends the program, and nothing typed
# shows in the log. Then a run that starts while another client holds the keyboard.
set -u
program=$1
make_demo=$2
probe=$3
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

password='Secret1'
wrong='wrongpass'
lay_out_demo --password-stdin <<<"$password"
log="$E2E_TMP/run.log"
start_run "$log"

wait_for_line "$log" '"event":"grabbed","window":"frmRunWin"' 10 ||
    fail "the player did not take the keyboard and the pointer: $(grep -v frames "$log" | head)"
wait_for_line "$log" '^ssnuvok\.frames:' 10 || fail "no frame shown"
probed=$("$probe" try)
[ "$probed" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "another client could take input from the player: $probed"
# A second run started meanwhile ends at once, without a word.
timeout 5 "$program" /s 2>/dev/null || fail "a second run did not end at once ($?)"

xdotool key space
wait_for_line "$log" '"event":"grabbed","window":"frmGetPwd"' 10 || fail "no prompt held input"
kill -0 "$run" 2>/dev/null || fail "the key ended a protected run"
probed=$("$probe" try)
[ "$probed" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "another client could take input from the prompt: $probed"

xdotool type --delay 20 "$wrong"
xdotool key Return
wait_for_line "$log" '"text":"The password you entered was invalid, check your password and try again\."' 5 ||
    fail "no message for a wrong password"
screenshot "$E2E_TMP/prompt.png"
[ -n "${SSNUVOK_SCREENSHOT:-}" ] && cp "$E2E_TMP/prompt.png" "$SSNUVOK_SCREENSHOT"
red=$(convert "$E2E_TMP/prompt.png" -fx 'r>0.9 && g<0.1 && b<0.1' -format '%[fx:mean*w*h]' info:)
awk -v n="$red" 'BEGIN { exit !(n > 5000) }' || fail "the prompt's message does not show ($red red pixels)"

# Ten seconds after it opened, the prompt gives way to the animation again.
shown=$(grep -c '"event":"show","form":"frmRunWin"' "$log")
wait_for_line "$log" '"event":"unload","form":"frmGetPwd"' 12 || fail "the prompt stayed open"
wait_for_count "$log" '"event":"show","form":"frmRunWin"' $((shown + 1)) 5 ||
    fail "the player did not open again"
frames=$(grep -c 'ssnuvok.frames' "$log")
sleep 1
(($(grep -c 'ssnuvok.frames' "$log") > frames + 5)) || fail "the animation does not play again"
kill -0 "$run" 2>/dev/null || fail "the program ended without the password"

# Under the hold the pointer still reaches the program's own windows: two moves bring the
# prompt, and a click on "Ok" confirms.
pauses=$(grep -c '"event":"pause over"' "$log")
xdotool mousemove 200 150
wait_for_count "$log" '"event":"pause over"' $((pauses + 1)) 10 || fail "the first move cost no pause"
xdotool mousemove 420 330
wait_for_count "$log" '"event":"grabbed","window":"frmGetPwd"' 2 10 || fail "no second prompt"
xdotool type --delay 20 "$password"
prompt=$(xdotool search --name '^Password$' | head -1)
[ -n "$prompt" ] || fail "no window named Password"
eval "$(xdotool getwindowgeometry --shell "$prompt")"
# "Ok" sits at 945, 1485 twips in the window, 1095 x 375: its middle is 99, 111 pixels in.
xdotool mousemove $((X + 99)) $((Y + 111)) click 1
wait_for_exit "$run" 10 || fail "the right password and a click on Ok did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
grep -q '"event":"release"' "$log" || fail "the hold was not let go"
probed=$("$probe" try)
[ "$probed" = "keyboard=taken pointer=taken" ] || fail "input is still held after the run: $probed"
if grep -qF -e "$wrong" -e "$password" "$log"; then
    fail "typed text reached the log: $(grep -F -e "$wrong" -e "$password" "$log")"
fi

# Another client holds the keyboard when the run starts, as a menu left open does: the run says
# so at once and plays, brings up its prompt on two moves, but the prompt takes no text until the
# keyboard is the run's. When the menu lets go and keeps only the keyboard's focus, the run takes
# the keyboard at once: the password goes to the prompt, none of it to the menu, and a third
# client's grab fails.
"$probe" menu 4 >"$E2E_TMP/menu.out" &
menu=$!
E2E_PIDS+=($menu)
wait_for_line "$E2E_TMP/menu.out" 'keyboard=taken' 5 || fail "the probe could not take the keyboard"
log="$E2E_TMP/busy.log"
start_run "$log"
wait_for_line "$log" '"event":"not held","window":"[a-zA-Z]*","keyboard":"held by another client"' 5 ||
    fail "the refused hold was not logged: $(grep input "$log")"
wait_for_line "$log" '^ssnuvok\.frames:' 10 || fail "no frame while another client held the keyboard"
wait_for_mapped_window
xdotool mousemove 300 200
wait_for_line "$log" '"event":"pause over"' 10 || fail "the first move cost no pause"
xdotool mousemove 500 400
wait_for_line "$log" '"event":"typing","window":"frmGetPwd","allowed":false' 10 ||
    fail "the prompt took text while another client held the keyboard: $(grep -v frames "$log" | tail -5)"
wait_for_line "$E2E_TMP/menu.out" 'released' 10 || fail "the probe did not let go"
wait_for_line "$log" '"event":"typing","window":"frmGetPwd","allowed":true' 5 ||
    fail "the prompt did not take the keyboard when it was free: $(grep input "$log" | tail -5)"
grep -q '"event":"grabbed","window":"frmGetPwd"' "$log" || fail "the prompt holds no grab"
probed=$("$probe" try)
[ "$probed" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "a third client could take input from the prompt: $probed"
xdotool type --delay 20 "$password"
xdotool key Return
wait_for_exit "$run" 10 || fail "the right password did not end the run"
grep -q '^key ' "$E2E_TMP/menu.out" && fail "keys reached the other client: $(grep -c '^key ' "$E2E_TMP/menu.out")"
[ "$(grep -c '"event":"not held"' "$log")" -eq 1 ] ||
    fail "the refusal was not logged once: $(grep '"not held"' "$log")"

# The run holds the claim of the instance with its guard: with the guard killed, the run goes on
# alone, and a second run still ends at once.
log="$E2E_TMP/orphan.log"
start_run "$log"
wait_for_line "$log" '"event":"grabbed","window":"frmRunWin"' 10 || fail "the player held nothing"
child=$(sed -n 's/.*"event":"child started","pid":\([0-9]*\).*/\1/p' "$log" | head -1)
[ -n "$child" ] || fail "no guard: $(grep input "$log" | head -3)"
kill -KILL "$run"
wait_for_line "$log" '"event":"guard gone"' 5 || fail "the run did not see its guard go"
timeout 5 "$program" /s 2>/dev/null || fail "a second run did not end at once without the guard ($?)"
kill "$child"
echo "ok"
