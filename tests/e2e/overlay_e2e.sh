#!/usr/bin/env bash
# The overlay text as a user sets it: in the setup dialog pick pictures, tick the overlay, "Set
# Text", type a message, choose a font and a colour in the desktop's choosers, centre it, "OK",
# "OK": kelvo.ini holds exactly that, and a run writes the message over the picture in its
# colour, in the middle of the picture.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

lay_out_demo
mkdir -p "$SSNUVOK_PREFIX/drive_c/pics"
convert -size 320x240 xc:navy "BMP3:$SSNUVOK_PREFIX/drive_c/pics/navy.bmp" ||
    fail "convert could not make a picture"
ini="$SSNUVOK_PREFIX/drive_c/windows/kelvo.ini"
log="$E2E_TMP/setup.log"

start_run "$log" /c
wait_for_line "$log" '"event":"show","form":"frmSetup"' 10 || fail "no dialog: $(cat "$log")"
setup=$(xdotool search --sync --onlyvisible --classname ssnuvok | head -1)

# A click at a pixel of a window's client area; "2" as the fourth argument double-clicks.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click --repeat "${4:-1}" --delay 80 1
}
seen() { wait_for_line "$log" "$1" "${2:-10}"; }
# Waits until a window has the keyboard, so that keys typed next reach it.
has_keyboard() {
    local deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        sleep 0.05
    done
    return 1
}

# Places in pixels, from the dialogs' layouts in twips.
click_at "$setup" 100 63                 # "Image Display (*.BMP;*.WMF)"
click_at "$setup" 60 118 2               # c:\ (the dialog opened in C:\DEMO)
click_at "$setup" 60 154 2               # c:\ demo pics windows: pics
click_at "$setup" 200 115                # navy.bmp
# The demo shows every picture of a folder.
seen '"text":"1 images selected."' || fail "the file click did not show: $(grep label "$log")"
click_at "$setup" 85 257                 # "  Text Overlay"
click_at "$setup" 251 255                # "Set Text"
seen '"event":"show","form":"frmOverlay"' || fail "Set Text opened nothing: $(tail -3 "$log")"
seen '"event":"shown","file":"C:\\\\pics\\\\navy.bmp"' || fail "the sample shows no picture"
overlay=$(xdotool search --sync --onlyvisible --name '^Overlay Text$' | head -1)
has_keyboard "$overlay" || fail "the overlay dialog did not get the keyboard"

# The message box has the keyboard; the sample follows every key.
xdotool type --delay 40 "Hello overlay"
seen '"form":"frmOverlay","text":"Hello overlay"' || fail "the sample did not follow the typing"
xdotool mousemove --window "$overlay" 81 24
seen '"form":"frmSetup","text":"Selects font style and size for overlay text\.' ||
    fail "no hover help in the setup dialog's status box"

# The font chooser, by keyboard: a family, then the size list beside it, then Enter.
click_at "$overlay" 81 24                # "Font"
chooser=$(xdotool search --sync --onlyvisible --name '^Font$' | head -1)
has_keyboard "$chooser" || fail "the font chooser did not get the keyboard"
xdotool type --delay 30 "Liberation Serif"
xdotool key Tab
xdotool type --delay 30 "36"
xdotool key Return
seen '"kind":"font","result":"chosen"' || fail "the font chooser did not take a font"
# The colour chooser: its HTML field.
click_at "$overlay" 132 24               # "Color"
chooser=$(xdotool search --sync --onlyvisible --name '^Color$' | head -1)
has_keyboard "$chooser" || fail "the colour chooser did not get the keyboard"
click_at "$chooser" 420 346
xdotool key ctrl+a
xdotool type "#00ff00"
xdotool key Return
seen '"kind":"color","result":"chosen"' || fail "the colour chooser did not take a colour"
screenshot "$E2E_TMP/dialog.png"
[ -n "${SSNUVOK_SCREENSHOT:-}" ] && cp "$E2E_TMP/dialog.png" "$SSNUVOK_SCREENSHOT"
green=$(convert "$E2E_TMP/dialog.png" -fx 'g>0.9 && r<0.2 && b<0.2' -format '%[fx:mean*w*h]' info:)
awk -v n="$green" 'BEGIN { exit !(n > 100) }' || fail "the sample text is not green ($green pixels)"

click_at "$overlay" 242 24               # "Center"
click_at "$overlay" 209 339              # "OK"
seen '"event":"unload","form":"frmOverlay"' || fail "OK did not close the overlay dialog"
click_at "$setup" 48 392                 # the setup dialog's "OK"
wait_for_exit "$run" 10 || fail "OK did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
for line in UseOverlay=True 'OverlayText=Hello overlay' 'OverlayFont=Liberation Serif' \
    OverlayColor=65280 OverlayTextSize=36 CenterText=True ShowAll=True GFile=navy.bmp; do
    grep -qxF "$line"$'\r' "$ini" || fail "kelvo.ini lacks $line: $(grep Overlay "$ini")"
done

# A run: the picture in the middle of the screen, the message over it, green, in its middle.
log="$E2E_TMP/run.log"
start_run "$log"
seen '"event":"shown","file":"C:\\\\pics\\\\navy.bmp"' || fail "the picture did not show: $(head "$log")"
seen '"form":"frmShow","text":"Hello overlay"' || fail "the run has no overlay text"
sleep 0.3
screenshot "$E2E_TMP/run.png"
green=$(convert "$E2E_TMP/run.png" -fx 'g>0.9 && r<0.2 && b<0.2' -format '%[fx:mean*w*h]' info:)
awk -v n="$green" 'BEGIN { exit !(n > 300) }' || fail "the message does not show green ($green pixels)"
box=$(convert "$E2E_TMP/run.png" -fx 'g>0.9 && r<0.2 && b<0.2' -trim -format '%w %h %X %Y' info:)
read -r w h x y <<<"${box//+/}"
awk -v w="$w" -v h="$h" -v x="$x" -v y="$y" \
    'BEGIN { cx = x + w / 2; cy = y + h / 2; exit !(cx > 497 && cx < 527 && cy > 369 && cy < 399) }' ||
    fail "the message is not in the middle of the picture ($box)"
if grep -q 'ssnuvok.msgbox' "$E2E_TMP"/*.log; then
    fail "a message came up: $(grep -h msgbox "$E2E_TMP"/*.log)"
fi
xdotool key space
wait_for_exit "$run" 10 || fail "a key press did not end the run"
echo "ok"
