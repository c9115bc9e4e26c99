#!/usr/bin/env bash
# A protected run on a desktop as a user leaves it: a window manager, two monitors, a coloured
# root window and a window of documents open over it. From the first picture to the right
# password nothing of the desktop shows on either monitor, the prompt stands over black, in the
# moments between windows and after "Cancel" too; a window that another client brings on top is
# covered again, and one of the run's windows that another client unmaps comes back; the X
# server's own saver is off during the run and as it was after it, also after a SIGTERM.
set -u
program=$1
make_demo=$2
probe=$3
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 2560x1024x24
command -v openbox >/dev/null || fail "openbox is not installed"

xsetroot -solid '#ff00ff'
xrandr --setmonitor left 1280/340x1024/270+0+0 screen >/dev/null ||
    fail "monitors cannot be set on this X server"
xrandr --setmonitor right 1280/340x1024/270+1280+0 none >/dev/null
start_window_manager
xset s 600 300
saver() { xset q | sed -n 's/^ *timeout: *\([0-9]*\) *cycle: *\([0-9]*\).*/\1 \2/p'; }
[ "$(saver)" = "600 300" ] || fail "the server's saver could not be set: $(saver)"

# The user's documents: a green window over both monitors, which says how much of it shows.
desk="$E2E_TMP/desk.out"
"$probe" desk >"$desk" &
E2E_PIDS+=($!)
wait_for_line "$desk" "visibility unobscured" 5 || fail "the documents' window did not show: $(cat "$desk")"

password='Secret1'
lay_out_demo --password-stdin <<<"$password" >/dev/null
log="$E2E_TMP/run.log"
start_run "$log"
wait_for_line "$log" '"event":"grabbed","window":"frmRunWin"' 10 || fail "the player held nothing"
wait_for_line "$log" '^ssnuvok\.frames:' 10 || fail "no frame shown"
wait_for_line "$desk" 'visibility covered' 5 || fail "the documents were not covered: $(cat "$desk")"
shown=$(wc -l <"$desk")
[ "$(saver)" = "0 300" ] || fail "the server's saver is on during the run: $(saver)"

# Whether the documents showed at any moment since they were first covered.
still_covered() {
    tail -n +$((shown + 1)) "$desk" | grep -v 'visibility covered' | head -1 | grep -q . && return 1
    return 0
}
# How many pixels of a screenshot have the desktop's colours: the root, the documents, the pop-up.
bare_pixels() {
    local colour total=0 n
    for colour in '#ff00ff' '#00ff00' '#ffff00'; do
        n=$(pixels_of_colour "$1" "$colour")
        total=$((total + n))
    done
    echo "$total"
}
held() {
    [ "$("$probe" try)" = "keyboard=already-grabbed pointer=already-grabbed" ]
}

# A notification on top, raised once more: covered again each time.
popped=$("$probe" popup) || fail "a window on top stayed uncovered: $popped"
echo "pop-up covered again after $(echo $popped | tr '\n' ' ') ms" >&2
wait_for_line "$log" '"event":"on top"' 1 || fail "the lock did not come back on top"

# Another client unmaps the player: it comes back, with the hold.
for window in $(xdotool search --classname '^ssnuvok$'); do
    xdotool windowunmap "$window" 2>/dev/null
done
wait_for_line "$log" '"event":"mapped again"' 5 || fail "the unmapped player did not come back"
wait_for_count "$log" '"event":"grabbed","window":"frmRunWin"' 2 5 ||
    fail "the player's hold was not taken again: $(grep input "$log" | tail -3)"
held || fail "another client could take input after the player was unmapped"
still_covered || fail "the desktop showed when the player was unmapped: $(tail -3 "$desk")"

# The prompt, over black on both monitors.
xdotool key space
wait_for_line "$log" '"event":"grabbed","window":"frmGetPwd"' 10 || fail "no prompt"
screenshot "$E2E_TMP/prompt.png"
[ -n "${SSNUVOK_SCREENSHOT:-}" ] && cp "$E2E_TMP/prompt.png" "$SSNUVOK_SCREENSHOT"
bare=$(bare_pixels "$E2E_TMP/prompt.png")
[ "$bare" -eq 0 ] || fail "the desktop shows behind the prompt ($bare pixels)"
prompt=$(xdotool search --onlyvisible --name '^Password$' | head -1)
[ -n "$prompt" ] || fail "no window named Password"
eval "$(xdotool getwindowgeometry --shell "$prompt")"
((X >= 0 && X + WIDTH <= 1280)) || fail "the prompt is not on the primary monitor (x $X)"

# "Cancel" brings the player back over black, as the end of the prompt's ten seconds does.
xdotool key Escape
wait_for_count "$log" '"event":"show","form":"frmRunWin"' 2 5 || fail "Cancel did not bring the player"
wait_for_count "$log" '"event":"grabbed","window":"frmRunWin"' 3 5 || fail "the player held nothing"
xdotool key space
wait_for_count "$log" '"event":"grabbed","window":"frmGetPwd"' 2 10 || fail "no second prompt"
still_covered || fail "the desktop showed around Cancel: $(tail -3 "$desk")"

# Another client unmaps the prompt: it comes back with the hold, and still takes the password.
xdotool windowunmap "$(xdotool search --onlyvisible --name '^Password$' | head -1)"
wait_for_count "$log" '"event":"mapped again"' 2 5 || fail "the unmapped prompt did not come back"
wait_for_count "$log" '"event":"grabbed","window":"frmGetPwd"' 3 5 || fail "the prompt's hold was lost"
held || fail "another client could take input after the prompt was unmapped"
still_covered || fail "the desktop showed when the prompt was unmapped: $(tail -3 "$desk")"

# Another client unmaps the cover itself: it is mapped again at once.
xdotool windowunmap "$(xdotool search --name '^ssnuvok lock$' | head -1)"
wait_for_count "$log" '"event":"mapped again"' 3 5 || fail "the unmapped cover did not come back"
deadline=$((SECONDS + 5))
until tail -1 "$desk" | grep -q 'visibility covered'; do
    ((SECONDS < deadline)) || fail "the documents stay in sight: $(tail -3 "$desk")"
    sleep 0.05
done

# Another client moves the prompt, then a cover, into a window of its own and hides that one:
# each is put back onto the root at once, the prompt with its hold, and nothing of the desktop
# shows.
documents=$(sed -n 's/^window //p' "$desk" | head -1)
parent_of() { xwininfo -tree -id "$1" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
prompt=$(xdotool search --onlyvisible --name '^Password$' | head -1)
xdotool windowreparent "$prompt" "$documents"
wait_for_count "$log" '"event":"put back"' 1 5 || fail "the moved prompt was not put back"
[ "$(parent_of "$prompt")" = "$root" ] || fail "the prompt stays in the other client's window"
wait_for_count "$log" '"event":"grabbed","window":"frmGetPwd"' 4 5 || fail "the moved prompt's hold was lost"
cover=$(xdotool search --name '^ssnuvok lock$' | head -1)
xdotool windowreparent "$cover" "$documents" windowunmap "$documents"
wait_for_count "$log" '"event":"put back"' 2 5 || fail "the moved cover was not put back"
[ "$(parent_of "$cover")" = "$root" ] || fail "the cover stays in the other client's window"
screenshot "$E2E_TMP/moved.png"
bare=$(bare_pixels "$E2E_TMP/moved.png")
[ "$bare" -eq 0 ] || fail "the desktop shows after the cover was moved ($bare pixels)"
held || fail "another client could take input after the lock's windows were moved"
xdotool windowmap "$documents"

xdotool type --delay 20 "$password"
xdotool key Return
wait_for_exit "$run" 10 || fail "the right password did not end the run"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
deadline=$((SECONDS + 5))
until tail -1 "$desk" | grep -q 'visibility unobscured'; do
    ((SECONDS < deadline)) || fail "the documents did not come back: $(tail -3 "$desk")"
    sleep 0.05
done
[ "$(saver)" = "600 300" ] || fail "the server's saver was not put back: $(saver)"

# A run ended by a signal puts the server's saver back as well, and ends as the signal ends it.
log="$E2E_TMP/killed.log"
start_run "$log"
wait_for_line "$log" '"event":"grabbed","window":"frmRunWin"' 10 || fail "the player held nothing"
[ "$(saver)" = "0 300" ] || fail "the server's saver is on during the second run: $(saver)"
kill -TERM "$run"
wait_for_exit "$run" 10 || fail "SIGTERM did not end the run"
[ "$EXIT_STATUS" -eq 143 ] || fail "SIGTERM ended the run with $EXIT_STATUS"
[ "$(saver)" = "600 300" ] || fail "the server's saver was not put back after SIGTERM: $(saver)"
echo "ok"
