#!/usr/bin/env bash
# The setup dialog as a user goes through it: pick the picture type, a folder and a file, tick
# options, move the speed bar, "OK": kelvo.ini holds exactly that. A second run left with
# "Cancel" leaves the file byte for byte. "Show" plays the animation over the dialog, a key
# brings the dialog back, unchanged and answering.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

lay_out_demo
mkdir -p "$SSNUVOK_PREFIX/drive_c/pics"
for colour in red green blue; do
    convert -size 64x48 "xc:$colour" "BMP3:$SSNUVOK_PREFIX/drive_c/pics/$colour.bmp" ||
        fail "convert could not make a picture"
done
ini="$SSNUVOK_PREFIX/drive_c/windows/kelvo.ini"
cp "$ini" "$E2E_TMP/demo.ini"

# Opens the dialog; sets LOG and WINDOW, and the dialog's place on the screen.
open_setup() {
    LOG="$E2E_TMP/$1.log"
    "$program" /c 2>"$LOG" &
    RUN=$!
    E2E_PIDS+=($RUN)
    wait_for_line "$LOG" '"event":"show","form":"frmSetup"' 10 || fail "no dialog: $(cat "$LOG")"
    WINDOW=$(xdotool search --sync --onlyvisible --classname ssnuvok | head -1)
    [ -n "$WINDOW" ] || fail "no window of the program"
}

# A click at a pixel of the dialog's client area; "2" as the third argument double-clicks.
click_at() {
    xdotool mousemove --window "$WINDOW" "$1" "$2" click --repeat "${3:-1}" --delay 80 1
}

label_shown() {
    wait_for_line "$LOG" "\"event\":\"label\",\"form\":\"frmSetup\",\"text\":\"$1\"" "${2:-5}"
}

# Places in pixels, from the dialog's layout in twips: each list's rows, the check boxes and
# buttons inside their frames.
list_row() { echo $((30 + 7 + 13 * $1)); }  # List1, rows of 13 pixels
dir_row() { echo $((108 + 10 + 18 * $1)); } # Dir1, rows with folder icons
file_row() { echo $((108 + 7 + 13 * $1)); } # File1

# 1. Pictures, a folder and a file, only that one, no sound, speed 18, "OK".
open_setup ok
click_at 100 "$(list_row 2)"             # "Image Display (*.BMP;*.WMF)"
# The program takes the input in order: each double click has opened its folder before the next.
click_at 60 "$(dir_row 0)" 2             # c:\ (the dialog opened in C:\DEMO)
click_at 60 "$(dir_row 2)" 2             # c:\ demo pics windows: pics
click_at 200 "$(file_row 1)"             # green.bmp
# The demo shows every picture of a folder.
label_shown '3 images selected.' || fail "the file click did not show: $(grep label "$LOG")"
click_at 60 238                          # "   Show all files in directory"
label_shown 'Image: green.bmp' || fail "clearing show all did not show the one picture"
click_at 140 294                         # WAV Playback "Enabled", ticked in the demo
for _ in 1 2 3; do click_at 275 350; done # the speed bar's right arrow, from 15
label_shown '18' || fail "the speed bar did not move: $(grep label "$LOG")"
xdotool mousemove --window "$WINDOW" 100 "$(list_row 1)"
label_shown 'Selects the animation type to show.*' || fail "no hover help"
click_at 48 392                          # "OK"
wait_for_exit "$RUN" 10 || fail "OK did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
sed -e 's/^GFile=.*/GFile=green.bmp\r/' -e 's/^GFileDir=.*/GFileDir=C:\\pics\r/' \
    -e 's/^ShowAll=.*/ShowAll=False\r/' -e 's/^Playspeed=.*/Playspeed=18\r/' \
    -e 's/^Animtype=.*/Animtype=Bitmap\r/' -e 's/^UseSound=.*/UseSound=False\r/' \
    "$E2E_TMP/demo.ini" >"$E2E_TMP/expected.ini"
cmp -s "$ini" "$E2E_TMP/expected.ini" ||
    fail "kelvo.ini holds other than was picked: $(diff "$E2E_TMP/expected.ini" "$ini")"
cp "$ini" "$E2E_TMP/saved.ini"

# 2. Changes, then "Cancel": nothing is written.
open_setup cancel
label_shown 'Image: green.bmp ?' || fail "the saved settings did not come back"
click_at 100 "$(list_row 0)"
click_at 140 294
click_at 275 350
label_shown '19' || fail "the speed bar did not move"
click_at 255 392                         # "Cancel"
wait_for_exit "$RUN" 10 || fail "Cancel did not end the program"
cmp -s "$ini" "$E2E_TMP/saved.ini" || fail "Cancel changed kelvo.ini: $(diff "$E2E_TMP/saved.ini" "$ini")"

# 3. "Show" with the animations, unsaved: the animation plays over the dialog; a key ends it.
open_setup show
click_at 100 "$(list_row 0)"             # animations: back to C:\DEMO, aurora.flc
click_at 150 392                         # "Show"
wait_for_line "$LOG" '^ssnuvok\.frames: \{"t":[0-9.]+,"frame":5,"file":"C:\\\\DEMO\\\\aurora.flc"' 10 ||
    fail "Show played nothing: $(grep -v frames "$LOG" | tail -5)"
screenshot "$E2E_TMP/show.png"
[ -n "${SSNUVOK_SCREENSHOT:-}" ] && cp "$E2E_TMP/show.png" "$SSNUVOK_SCREENSHOT"
mean=$(convert "$E2E_TMP/show.png" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }' || fail "the screen is black during Show (mean $mean)"
xdotool key space
wait_for_line "$LOG" '"event":"unload","form":"frmRunWin"' 10 || fail "a key did not end the preview"
xdotool search --onlyvisible --classname ssnuvok >/dev/null || fail "the dialog is gone"
xdotool mousemove --window "$WINDOW" 255 392
label_shown 'End setup without saving settings.' || fail "the dialog does not answer after Show"
click_at 255 392
wait_for_exit "$RUN" 10 || fail "Cancel after Show did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
cmp -s "$ini" "$E2E_TMP/saved.ini" || fail "Show or Cancel wrote kelvo.ini"
if grep -q 'ssnuvok.msgbox' "$E2E_TMP"/*.log; then
    fail "a message came up: $(grep -h msgbox "$E2E_TMP"/*.log)"
fi
echo "ok"
