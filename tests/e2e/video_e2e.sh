#!/usr/bin/env bash
# The built-in video demo as a user runs it: the video plays at twice its size in the middle of
# the screen and moves, its pictures keep coming in step with its sound, a key press ends it.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

lay_out_demo --video
start_run "$E2E_TMP/run.log"

wait_for_line "$E2E_TMP/run.log" '^ssnuvok\.frames: \{"t":[0-9.]+,"frame":0,"file":"C:\\\\DEMO\\\\lava\.avi"' 10 ||
    fail "no picture shown: $(head -5 "$E2E_TMP/run.log")"
grep -q '^ssnuvok\.media: {"event":"open",.*"kind":"avi","width":320,"height":240,.*"codec":"mpeg4","audio":"pcm_s16le"}' \
    "$E2E_TMP/run.log" || fail "the video was not opened as it is: $(grep media "$E2E_TMP/run.log")"
if grep -q 'ssnuvok.msgbox' "$E2E_TMP/run.log"; then
    fail "a message came up: $(grep msgbox "$E2E_TMP/run.log")"
fi

# Two pictures a second apart: not black, not the same, and the video in the middle at 640 x 480.
sleep 1
screenshot "$E2E_TMP/first.png"
sleep 1
screenshot "$E2E_TMP/second.png"
[ -n "${SSNUVOK_SCREENSHOT:-}" ] && cp "$E2E_TMP/second.png" "$SSNUVOK_SCREENSHOT"
mean=$(convert "$E2E_TMP/first.png" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }' || fail "the screen is black (mean $mean)"
changed=$(compare -metric AE "$E2E_TMP/first.png" "$E2E_TMP/second.png" null: 2>&1 || true)
awk -v c="${changed%% *}" 'BEGIN { exit !(c > 1000) }' || fail "the picture does not move ($changed pixels changed)"
read -r w h x y < <(convert "$E2E_TMP/first.png" -fuzz 2% -trim -format '%w %h %X %Y' info:)
awk -v w="$w" -v h="$h" -v x="$x" -v y="$y" \
    'BEGIN { exit !(w >= 636 && w <= 640 && h >= 476 && h <= 480 && x >= 192 && x <= 194 && y >= 144 && y <= 146) }' ||
    fail "the video is not 640 x 480 in the middle: ${w}x${h}$x$y"

# Playing goes on in time, and each picture comes with the sound of its moment.
before=$(grep -c 'ssnuvok.frames' "$E2E_TMP/run.log")
sleep 0.5
after=$(grep -c 'ssnuvok.frames' "$E2E_TMP/run.log")
((after > before + 8)) || fail "pictures stopped coming ($before, then $after)"
python3 - "$E2E_TMP/run.log" <<'PY' || fail "the pictures do not keep to the sound"
import json, statistics, sys
apart = []
for line in open(sys.argv[1]):
    if line.startswith("ssnuvok.frames:"):
        f = json.loads(line.split(":", 1)[1])
        if "audio" in f:
            apart.append(abs(f["frame"] / 25 - f["audio"]))
sys.exit(0 if len(apart) > 20 and statistics.median(apart) < 0.02 else 1)
PY

xdotool key space
wait_for_exit "$run" 10 || fail "a key press did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
echo "ok"
