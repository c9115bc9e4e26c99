#!/usr/bin/env bash
# A video's sound track as a user hears it: played into a sound server of the test's own (a null
# sink, whose monitor is recorded), its first second is heard whole, from its first sample on,
# with no piece left out, however late the server takes the new stream.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

lay_out_demo --video
settings="$SSNUVOK_PREFIX/drive_c/windows/kelvo.ini"
sed -i 's/^UseSound=True/UseSound=False/' "$settings" # no chime over the track
grep -q '^UseSound=False' "$settings" || fail "the demo's settings have no UseSound"
video=$(find "$SSNUVOK_PREFIX/drive_c" -iname lava.avi)
[ -f "$video" ] || fail "the demo has no video"
# The demo's video with a rising tone for its sound, whose pitch tells the time.
tone=$(python3 -c "import sys; sys.path.insert(0, '$here'); import heard_tone; print(heard_tone.FFMPEG_SOURCE)")
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=s=320x240:r=25:d=6" -f lavfi -i "$tone:d=6" \
    -c:v mpeg4 -c:a pcm_s16le -ac 2 -f avi "$video" || fail "ffmpeg could not make the video"

mkdir "$E2E_TMP/pulse"
PULSE_RUNTIME_PATH="$E2E_TMP/pulse" HOME="$E2E_TMP/pulse" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disallow-exit -L module-null-sink \
    -L "module-native-protocol-unix socket=$E2E_TMP/pulse/native auth-anonymous=1" \
    >"$E2E_TMP/pulse.log" 2>&1 &
E2E_PIDS+=($!)
deadline=$((SECONDS + 10))
while [ ! -S "$E2E_TMP/pulse/native" ]; do
    ((SECONDS < deadline)) || fail "the sound server did not start: $(cat "$E2E_TMP/pulse.log")"
    sleep 0.05
done
export PULSE_SERVER="unix:$E2E_TMP/pulse/native"
parec -d null.monitor --rate=44100 --channels=1 --format=s16le --raw --latency-msec=20 \
    "$E2E_TMP/heard.raw" &
recorder=$!
E2E_PIDS+=($recorder)

start_run "$E2E_TMP/run.log"
wait_for_line "$E2E_TMP/run.log" '^ssnuvok\.media: \{"event":"open",.*"audio":"pcm_s16le"' 10 ||
    fail "the video was not opened with its sound: $(head -5 "$E2E_TMP/run.log")"
# Three seconds of the track in step with the pictures: the first is in the recording.
wait_for_line "$E2E_TMP/run.log" '^ssnuvok\.frames: \{.*"frame":75,.*"audio":' 20 ||
    fail "the pictures did not come with the sound: $(grep -c frames "$E2E_TMP/run.log") pictures"
kill "$recorder"
wait "$recorder" 2>/dev/null
said=$(python3 "$here/heard_tone.py" check "$E2E_TMP/heard.raw" 1.0 150) ||
    fail "the first second of the sound track was not heard whole: $said"

xdotool key space
wait_for_exit "$run" 10 || fail "a key press did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
echo "ok: $said"
