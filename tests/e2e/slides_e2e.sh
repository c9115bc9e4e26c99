#!/usr/bin/env bash
# The slide show of the built-in demo as a user runs it: pictures come up full screen on black
# with their overlay text, change at the set pace, and a key press ends the program. Then a
# protected run holds the keyboard and the pointer against every other client.
set -u
program=$1
make_demo=$2
probe=$3
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

lay_out_demo --slides
log="$E2E_TMP/run.log"
start_run "$log"

wait_for_line "$log" '"event":"shown","file":"C:\\\\slides\\\\chart.wmf"' 10 ||
    fail "the first picture did not show: $(grep -v frames "$log" | head)"
if grep -q 'ssnuvok.msgbox' "$log"; then
    fail "a message came up: $(grep msgbox "$log")"
fi
# How many pixels of the middle of a screenshot, where the show writes its text, have a colour.
text_pixels() {
    convert "$1" -gravity center -crop 800x160+0+0 +repage -fuzz "$3" -fill white -opaque "$2" \
        -fill black +opaque white -colorspace Gray -format '%[fx:mean*w*h]' info:
}

# Screenshots until a picture's text shows in its colour, or the next picture comes (a busy
# machine may draw the text a moment after its picture); sets TEXT to the count of its pixels.
text_shows() {
    local png=$1 colour=$2 next=$3
    TEXT=0
    until awk -v n="$TEXT" 'BEGIN { exit !(n > 100) }'; do
        grep -q "\"event\":\"open\",\"file\":\"C:\\\\\\\\slides\\\\\\\\$next\"" "$log" && break
        screenshot "$png"
        TEXT=$(text_pixels "$png" "$colour" 4%)
    done
}

# The first overlay is written in white over the plain band across the chart's middle.
text_shows "$E2E_TMP/first.png" '#ffffff' dusk.bmp
mean=$(convert "$E2E_TMP/first.png" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.03) }' || fail "the screen is black (mean $mean)"
awk -v n="$TEXT" 'BEGIN { exit !(n > 100) }' || fail "the overlay text does not show ($TEXT pixels)"

# Two seconds a picture (speed 10): the next one comes, its text in pale gold over the dusk.
wait_for_line "$log" '"event":"shown","file":"C:\\\\slides\\\\dusk.bmp"' 8 || fail "no second picture"
text_shows "$E2E_TMP/second.png" '#ffe7a0' house.wmf
[ -n "${SSNUVOK_SCREENSHOT:-}" ] && cp "$E2E_TMP/second.png" "$SSNUVOK_SCREENSHOT"
changed=$(compare -metric AE "$E2E_TMP/first.png" "$E2E_TMP/second.png" null: 2>&1 || true)
awk -v c="${changed%% *}" 'BEGIN { exit !(c > 10000) }' || fail "the picture did not change ($changed pixels)"
awk -v n="$TEXT" 'BEGIN { exit !(n > 100) }' || fail "the second overlay does not show ($TEXT pixels)"
first=$(grep -m1 '"shown","file":"C:\\\\slides\\\\chart.wmf"' "$log" | sed -E 's/.*"t":([0-9.]+).*/\1/')
second=$(grep -m1 '"shown","file":"C:\\\\slides\\\\dusk.bmp"' "$log" | sed -E 's/.*"t":([0-9.]+).*/\1/')
awk -v a="$first" -v b="$second" 'BEGIN { d = b - a; exit !(d > 1.5 && d < 3.5) }' ||
    fail "the slides are not two seconds apart ($first, $second)"
grep -qF '"path":"C:\\DEMO\\chime.wav"' "$log" || fail "no chime at the slides"

xdotool key space
wait_for_exit "$run" 10 || fail "a key press did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"

# Protected: the show holds input; a key brings the prompt.
echo 'Secret1' | "$make_demo" "$SSNUVOK_PREFIX" --slides --password-stdin --replace || fail "no protected demo"
log="$E2E_TMP/protected.log"
start_run "$log"
wait_for_line "$log" '"event":"grabbed","window":"frmShow"' 10 || fail "the show did not hold input"
probed=$("$probe" try)
[ "$probed" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "another client could take input from the show: $probed"
xdotool key space
wait_for_line "$log" '"event":"grabbed","window":"frmGetPwd"' 10 || fail "no prompt"
xdotool type --delay 20 'Secret1'
xdotool key Return
wait_for_exit "$run" 10 || fail "the right password did not end the program"
echo "ok"
