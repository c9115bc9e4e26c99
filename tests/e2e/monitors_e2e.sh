#!/usr/bin/env bash
# A run on a screen of two monitors: the player fills the primary one and the other is black, a
# monitor plugged in during the run turns black within a second, a move over the other monitor
# counts as activity; a protected run holds input against a second client and shows its prompt
# on the primary monitor.
set -u
program=$1
make_demo=$2
probe=$3
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 2560x1024x24

# The desktop in red, so that a bare monitor shows.
xsetroot -solid '#ff0000'
xrandr --setmonitor left 1280/340x1024/270+0+0 screen >/dev/null ||
    fail "monitors cannot be set on this X server"
xrandr --setmonitor right 1280/340x1024/270+1280+0 none >/dev/null

# The share of red pixels in a part of the screen.
red_share() {
    convert "$1" -crop "$2" +repage -fuzz 5% -fill white -opaque '#ff0000' -fill black \
        +opaque white -colorspace Gray -format '%[fx:mean]' info:
}
mean_of() {
    convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:
}

lay_out_demo
log="$E2E_TMP/run.log"
start_run "$log"
wait_for_line "$log" '^ssnuvok\.frames:' 10 || fail "no frame shown: $(head -5 "$log")"
wait_for_line "$log" '"event":"covers","form":"frmRunWin","count":1' 5 ||
    fail "the second monitor was not covered: $(grep covers "$log")"
sleep 1.2
screenshot "$E2E_TMP/two.png"
[ -n "${SSNUVOK_SCREENSHOT:-}" ] && cp "$E2E_TMP/two.png" "$SSNUVOK_SCREENSHOT"
left=$(mean_of "$E2E_TMP/two.png" 1280x1024+0+0)
awk -v m="$left" 'BEGIN { exit !(m > 0.05) }' || fail "the primary monitor is black (mean $left)"
right=$(mean_of "$E2E_TMP/two.png" 1280x1024+1280+0)
awk -v m="$right" 'BEGIN { exit !(m < 0.01) }' || fail "the second monitor is not black (mean $right)"

# Unplugged, the right half is bare again; a monitor plugged in is covered within a second.
xrandr --delmonitor right >/dev/null
wait_for_line "$log" '"event":"covers","form":"frmRunWin","count":0' 5 || fail "the cover stayed"
sleep 0.3
screenshot "$E2E_TMP/one.png"
bare=$(red_share "$E2E_TMP/one.png" 1280x1024+1280+0)
awk -v m="$bare" 'BEGIN { exit !(m > 0.9) }' || fail "the unplugged half is not bare ($bare red)"
covered=$(grep -c '"event":"covers","form":"frmRunWin","count":1' "$log")
xrandr --setmonitor plugged 1280/340x1024/270+1280+0 none >/dev/null
start=$(date +%s.%N)
wait_for_count "$log" '"event":"covers","form":"frmRunWin","count":1' $((covered + 1)) 5 ||
    fail "a monitor plugged in was not covered within a second"
took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')
awk -v t="$took" 'BEGIN { exit !(t < 1) }' || fail "covering took $took s"
screenshot "$E2E_TMP/plugged.png"
red=$(red_share "$E2E_TMP/plugged.png" 1280x1024+1280+0)
awk -v m="$red" 'BEGIN { exit !(m < 0.01) }' || fail "the plugged monitor still shows the desktop ($red red)"

# Moves over the other monitor are activity: the first is absorbed, the second ends the run.
pauses=$(grep -c '"event":"pause over"' "$log")
xdotool mousemove 1900 400
wait_for_count "$log" '"event":"pause over"' $((pauses + 1)) 10 || fail "the first move cost no pause"
kill -0 "$run" 2>/dev/null || fail "the first move ended the run"
xdotool mousemove 2000 600
wait_for_exit "$run" 10 || fail "moves over the second monitor did not end the run"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"

# Protected: the hold covers both monitors; the prompt opens on the primary one.
echo "Secret1" | "$make_demo" "$SSNUVOK_PREFIX" --password-stdin --replace >/dev/null ||
    fail "the protected demo could not be laid out"
log="$E2E_TMP/protected.log"
start_run "$log"
wait_for_line "$log" '"event":"grabbed","window":"frmRunWin"' 10 || fail "the player held nothing"
wait_for_line "$log" '"event":"covers","form":"frmRunWin","count":1' 5 || fail "no cover"
probed=$("$probe" try)
[ "$probed" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "another client could take input: $probed"
xdotool key space
wait_for_line "$log" '"event":"grabbed","window":"frmGetPwd"' 10 || fail "no prompt"
window=$(xdotool search --name '^Password$' | head -1)
[ -n "$window" ] || fail "the prompt's window cannot be found"
eval "$(xdotool getwindowgeometry --shell "$window")"
((X >= 0 && X + WIDTH <= 1280)) || fail "the prompt is not on the primary monitor (x $X, width $WIDTH)"
xdotool type --delay 20 "Secret1"
xdotool key Return
wait_for_exit "$run" 10 || fail "the right password did not end the run"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
echo "ok"
