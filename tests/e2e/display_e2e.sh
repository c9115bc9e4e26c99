#!/usr/bin/env bash
# The program as a host's display mode: it draws the demo into a window that another client
# made, scaled down into a small one, takes no input and holds nothing (with protection on too),
# writes its messages to standard error instead of showing boxes, and ends on SIGTERM at once or
# when its host's window goes. Two displays on one X display play the sounds once; a display of
# another screen's root draws on that screen.
set -u
program=$1
make_demo=$2
probe=$3
host_window=$4
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1280x1024x24

lay_out_demo

# Makes a host window; sets HOST to its id.
hosts=0
make_host() {
    local file="$E2E_TMP/host$((++hosts)).id"
    "$host_window" "$@" >"$file" &
    E2E_PIDS+=($!)
    local deadline=$((SECONDS + 5))
    until [ -s "$file" ] || ((SECONDS > deadline)); do sleep 0.05; done
    HOST=$(cat "$file")
    [ -n "$HOST" ] || fail "no host window"
}

# The share of a part of the screen that is neither black nor the host's own grey.
drawn_share() {
    convert "$1" -crop "$2" +repage -fuzz 2% -fill black -opaque '#808080' -colorspace Gray \
        -threshold 4% -format '%[fx:mean]' info:
}

# Ends a display with SIGTERM; fails unless it is gone within 100 ms.
terminate() {
    local pid=$1 start end
    start=$(date +%s%N)
    kill -TERM "$pid"
    while kill -0 "$pid" 2>/dev/null; do
        (($(date +%s%N) - start > 2000000000)) && fail "SIGTERM did not end the display"
        sleep 0.005
    done
    end=$(date +%s%N)
    wait "$pid"
    local status=$?
    (((end - start) / 1000000 <= 100)) || fail "SIGTERM took $(((end - start) / 1000000)) ms"
    [ "$status" -eq 0 ] || fail "the display ended with $status"
}

# A preview: the old switch and a small window, drawn scaled down.
make_host 320 240 40 40
log="$E2E_TMP/preview.log"
"$program" /p "$HOST" 2>"$log" &
run=$!
E2E_PIDS+=($run)
wait_for_line "$log" '"event":"host","window":"'"$HOST"'","width":320,"height":240' 10 ||
    fail "the preview did not take its window: $(head -5 "$log")"
wait_for_count "$log" '^ssnuvok\.frames:' 20 10 || fail "no frames in the preview"
sleep 1
screenshot "$E2E_TMP/preview.png"
share=$(drawn_share "$E2E_TMP/preview.png" 320x240+40+40)
awk -v s="$share" 'BEGIN { exit !(s > 0.5) }' || fail "the preview shows nothing ($share drawn)"
outside=$(drawn_share "$E2E_TMP/preview.png" 600x600+600+300)
awk -v s="$outside" 'BEGIN { exit !(s < 0.01) }' || fail "the display drew outside its host"

# Input is the host's: keys and moves change nothing, and nothing is held.
xdotool mousemove 100 100 sleep 0.2 mousemove 200 200 key space
sleep 1
kill -0 "$run" 2>/dev/null || fail "input ended the display"
probed=$("$probe" try)
[ "$probed" = "keyboard=taken pointer=taken" ] || fail "the display held input: $probed"
grep -q 'ssnuvok.input' "$log" && fail "the display took a hold: $(grep ssnuvok.input "$log")"
terminate "$run"

# The variable of a desktop's screen saver names a window as large as a monitor.
make_host 1280 1024 0 0
log="$E2E_TMP/full.log"
XSCREENSAVER_WINDOW=$((HOST)) "$program" 2>"$log" &
run=$!
E2E_PIDS+=($run)
wait_for_line "$log" '"event":"host","window":"'"$HOST"'","width":1280,"height":1024,"scale":1\.0' 10 ||
    fail "the display did not take the variable's window: $(head -5 "$log")"
wait_for_count "$log" '^ssnuvok\.frames:' 20 10 || fail "no frames in the host's window"
sleep 1
screenshot "$E2E_TMP/full.png"
share=$(drawn_share "$E2E_TMP/full.png" 1280x1024+0+0)
awk -v s="$share" 'BEGIN { exit !(s > 0.5) }' || fail "the window shows nothing ($share drawn)"
terminate "$run"

# A failure is written, not shown, and the display waits for its end.
rm -f "$SSNUVOK_PREFIX"/drive_c/windows/*
"$program" --window-id "$HOST" >"$E2E_TMP/fail.out" 2>"$E2E_TMP/fail.log" &
run=$!
E2E_PIDS+=($run)
wait_for_line "$E2E_TMP/fail.log" '^ssnuvok: SCRNSAVE:NUVOK: ' 10 ||
    fail "no message on standard error: $(cat "$E2E_TMP/fail.log")"
sleep 0.5
xdotool search --name '^SCRNSAVE:NUVOK$' >/dev/null && fail "a message box came up"
kill -0 "$run" 2>/dev/null || fail "the display ended by itself"
terminate "$run"

"$program" --window-id nonsense 2>"$E2E_TMP/bad.log"
[ $? -eq 2 ] || fail "a window id that is no number was taken"

# With protection on in the settings the host still does the locking: nothing is held.
lay_out_demo --password-stdin --replace <<<"Secret1" >/dev/null
make_host 1280 1024 0 0
log="$E2E_TMP/protected.log"
XSCREENSAVER_WINDOW=$HOST "$program" 2>"$log" &
run=$!
E2E_PIDS+=($run)
wait_for_count "$log" '^ssnuvok\.frames:' 20 10 || fail "no frames with protection on"
probed=$("$probe" try)
[ "$probed" = "keyboard=taken pointer=taken" ] || fail "a protected display held input: $probed"
grep -q 'ssnuvok.input' "$log" && fail "a protected display took a hold: $(grep ssnuvok.input "$log")"

# The host's window goes, and the display with it, within a second.
start=$(date +%s%N)
kill "${E2E_PIDS[-2]}"
wait_for_exit "$run" 5 || fail "the display drew on after its window had gone"
took=$((($(date +%s%N) - start) / 1000000))
((took < 1000)) || fail "the display ended $took ms after its window"
echo "the display ended $took ms after its host's window" >&2

# Two monitors under a desktop's saver: one process each, and the sounds are heard once.
pulse="$E2E_TMP/pulse"
mkdir -p "$pulse"
PULSE_RUNTIME_PATH="$pulse" HOME="$pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disallow-exit -L module-null-sink \
    -L "module-native-protocol-unix socket=$pulse/native auth-anonymous=1" >/dev/null 2>&1 &
E2E_PIDS+=($!)
deadline=$((SECONDS + 10))
until [ -S "$pulse/native" ]; do
    ((SECONDS < deadline)) || fail "no sound server for the test"
    sleep 0.05
done
export PULSE_SERVER="unix:$pulse/native"
make_host 640 1024 0 0
left=$HOST
make_host 640 1024 640 0
right=$HOST
XSCREENSAVER_WINDOW=$left "$program" 2>"$E2E_TMP/left.log" &
E2E_PIDS+=($!)
XSCREENSAVER_WINDOW=$right "$program" 2>"$E2E_TMP/right.log" &
E2E_PIDS+=($!)
wait_for_count "$E2E_TMP/left.log" '^ssnuvok\.sound: \{"path"' 2 20 || fail "no sound on the left"
wait_for_count "$E2E_TMP/right.log" '^ssnuvok\.sound: \{"path"' 2 20 || fail "no sound on the right"
heard=$(cat "$E2E_TMP/left.log" "$E2E_TMP/right.log" | grep -c '"claimed":true')
[ "$heard" -eq 1 ] || fail "$heard of two displays claimed the sound"
for side in left right; do
    if grep -q '"claimed":true' "$E2E_TMP/$side.log"; then
        grep -q '"result":"played"' "$E2E_TMP/$side.log" || fail "the $side display's sounds were not heard"
    else
        grep -q '"result":"played"' "$E2E_TMP/$side.log" && fail "the $side display played a sound too"
    fi
done
unset PULSE_SERVER

# A display of two screens: given the second screen's root, the content is drawn there.
start_xvfb 800x600x24 1024x768x24
root=$(xwininfo -root -display "$DISPLAY.1" | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
[ -n "$root" ] || fail "the second screen has no root window"
log="$E2E_TMP/second.log"
start_run "$log" --window-id "$root"
wait_for_count "$log" '^ssnuvok\.frames:' 20 10 || fail "no frames on the second screen: $(head -5 "$log")"
sleep 1
xwd -root -silent -display "$DISPLAY.1" | convert xwd:- "png:$E2E_TMP/second.png"
xwd -root -silent -display "$DISPLAY.0" | convert xwd:- "png:$E2E_TMP/first.png"
drawn=$(convert "$E2E_TMP/second.png" -colorspace Gray -threshold 4% -format '%[fx:mean]' info:)
awk -v s="$drawn" 'BEGIN { exit !(s > 0.02) }' || fail "the second screen shows nothing ($drawn drawn)"
first=$(convert "$E2E_TMP/first.png" -colorspace Gray -threshold 4% -format '%[fx:mean]' info:)
awk -v s="$first" 'BEGIN { exit !(s < 0.001) }' || fail "the content went to the first screen ($first drawn)"
terminate "$run"
echo "ok"
