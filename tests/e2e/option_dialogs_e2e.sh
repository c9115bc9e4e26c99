#!/usr/bin/env bash
# The setup dialog's option dialogs as a user goes through them: "Select" picks a sound made by
# ffmpeg and "TEST" plays it to its end while the setup dialog below takes no click; "Set" sets a
# first password, protection is ticked, "OK". A run then asks for that password and only it ends
# the run. A second setup changes the password after the old one has been typed (a wrong one is
# refused first), and the next run takes only the new one. No typed text reaches the log or the
# settings file.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

lay_out_demo
mkdir -p "$SSNUVOK_PREFIX/drive_c/sounds"
ffmpeg -loglevel error -f lavfi -i 'sine=frequency=880:duration=0.4' -c:a adpcm_ima_wav \
    "$SSNUVOK_PREFIX/drive_c/sounds/bell.wav" || fail "ffmpeg could not make a sound"
ini="$SSNUVOK_PREFIX/drive_c/windows/kelvo.ini"
first='Secret1'
second='Newer22'

# Starts the program with its arguments; sets LOG and RUN.
start() {
    LOG="$E2E_TMP/$1.log"
    shift
    "$program" "$@" 2>"$LOG" &
    RUN=$!
    E2E_PIDS+=($RUN)
}

open_setup() {
    start "$1" /c
    wait_for_line "$LOG" '"event":"show","form":"frmSetup"' 10 || fail "no setup dialog: $(cat "$LOG")"
    SETUP=$(xdotool search --sync --onlyvisible --classname ssnuvok | head -1)
    [ -n "$SETUP" ] || fail "no window of the program"
}

# A click at a pixel of a window's client area; "2" as the fourth argument double-clicks.
click_in() {
    xdotool mousemove --window "$1" "$2" "$3" click --repeat "${4:-1}" --delay 80 1
}

# The window of a dialog, by its caption, once it shows.
dialog() {
    wait_for_line "$LOG" "\"event\":\"show\",\"form\":\"$1\"" 10 || fail "$1 did not open: $(grep -v frames "$LOG" | tail -3)"
    DIALOG=$(xdotool search --sync --onlyvisible --name "^$2\$" | head -1)
    [ -n "$DIALOG" ] || fail "no window named $2"
}

count() { grep -cE -- "$1" "$LOG"; }

# 1. "Select": another folder, a file, "TEST", "OK".
open_setup first
click_in "$SETUP" 249 294                 # "Select", WAV playback being on in the demo
dialog frmSound 'Sound File'
# Dir1 at 18, 15 pixels, rows with folder icons of 18 pixels; File1 at 186, 15, rows of 13.
click_in "$DIALOG" 58 25 2                # c:\ (it opened in C:\DEMO)
click_in "$DIALOG" 58 61 2                # c:\ demo sounds windows: sounds
click_in "$DIALOG" 220 22                 # bell.wav
wait_for_line "$LOG" '"form":"frmSound","text":"Sound: bell.wav"' 5 ||
    fail "the file click did not show: $(grep label "$LOG" | tail -3)"
click_in "$DIALOG" 233 228                # "TEST"
wait_for_line "$LOG" '^ssnuvok\.sound: \{"path":"C:\\\\sounds\\\\bell\.wav","result":"(played|silent)"' 5 ||
    fail "TEST played nothing: $(grep sound "$LOG")"
ms=$(sed -nE 's/^ssnuvok\.sound: .*bell\.wav.*"ms":([0-9]+).*/\1/p' "$LOG" | tail -1)
((ms >= 380)) || fail "TEST returned after ${ms} ms of a 400 ms sound"
click_in "$SETUP" 255 392                 # the setup dialog's "Cancel", below the open dialog
xdotool mousemove --window "$DIALOG" 233 228
wait_for_line "$LOG" '"form":"frmSetup","text":"Play the selected sound file\."' 5 ||
    fail "no hover help from the sound dialog"
kill -0 "$RUN" 2>/dev/null || fail "a click reached the setup dialog under the sound dialog"
click_in "$DIALOG" 97 228                 # "OK"
wait_for_line "$LOG" '"event":"unload","form":"frmSound"' 5 || fail "OK did not close the sound dialog"

# 2. Protection on, "Set": a first password, typed twice; "OK".
click_in "$SETUP" 60 347                  # Password Protect "Enabled"
click_in "$SETUP" 115 348                 # "Set"
dialog frmSetPwd 'Set Password'
xdotool type --delay 20 "$first"
xdotool key Tab
xdotool type --delay 20 "$first"
xdotool key Return
wait_for_line "$LOG" '"event":"unload","form":"frmSetPwd"' 5 || fail "the first password was not taken"
# Making the digest kept the program busy: a click meanwhile would be dropped.
wait_for_line "$LOG" '"event":"busy"' 5 || fail "no digest was made"
click_in "$SETUP" 48 392                  # "OK"
wait_for_exit "$RUN" 10 || fail "OK did not end the setup"
[ "$EXIT_STATUS" -eq 0 ] || fail "the setup ended with $EXIT_STATUS"
grep -q $'^PwdEnabled=-1\r$' "$ini" || fail "protection is not on: $(grep PwdEnabled "$ini")"
grep -q $'^PlayLength=\$argon2id\$' "$ini" || fail "no digest stored: $(grep PlayLength "$ini")"
grep -q $'^SoundPath=C:\\\\sounds\r$' "$ini" && grep -q $'^SoundName=bell.wav\r$' "$ini" ||
    fail "the sound was not stored: $(grep Sound "$ini")"

# A protected run: a key brings the prompt; a wrong password is refused, the right one ends it.
run_protected() {
    local wrong=$1 right=$2
    start "run-$right" /s
    wait_for_line "$LOG" '"event":"grabbed","window":"frmRunWin"' 10 || fail "the run did not start"
    xdotool key space
    wait_for_line "$LOG" '"event":"grabbed","window":"frmGetPwd"' 10 || fail "no prompt"
    xdotool type --delay 20 "$wrong"
    xdotool key Return
    wait_for_line "$LOG" '"text":"The password you entered was invalid' 5 || fail "$wrong was not refused"
    kill -0 "$RUN" 2>/dev/null || fail "a wrong password ended the run"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 20 "$right"
    xdotool key Return
    wait_for_exit "$RUN" 10 || fail "$right did not end the run"
    [ "$EXIT_STATUS" -eq 0 ] || fail "the run ended with $EXIT_STATUS"
}
run_protected wrongpw "$first"

# 3. A second setup: "Set" asks for the old password first.
open_setup second
click_in "$SETUP" 115 348                 # "Set", enabled with protection on
dialog frmSetPwd 'Set Password'
# Each check ends with a "busy" line once the keys pressed meanwhile have been dropped.
busy=$(count '"event":"busy"')
xdotool type --delay 20 wrongpw
xdotool key Tab
wait_for_line "$LOG" '"title":"Change Password","icon":"stop","text":"That is not correct\.' 5 ||
    fail "a wrong old password was taken"
busy=$((busy + 1))
wait_for_count "$LOG" '"event":"busy"' $busy 5 || fail "the check did not end"
xdotool key Return                        # the message's OK; the old box has the focus again
xdotool type --delay 20 "$first"
xdotool key Tab
wait_for_count "$LOG" '"event":"busy"' $((busy + 1)) 5 || fail "the old password was not checked"
(($(count 'That is not correct') == 1)) || fail "the right old password was refused"
xdotool type --delay 20 "$second"
xdotool key Tab
xdotool type --delay 20 "$second"
xdotool key Return
wait_for_line "$LOG" '"event":"unload","form":"frmSetPwd"' 5 || fail "the new password was not taken"
wait_for_count "$LOG" '"event":"busy"' $((busy + 2)) 5 || fail "no digest was made"
click_in "$SETUP" 48 392
wait_for_exit "$RUN" 10 || fail "OK did not end the second setup"
run_protected "$first" "$second"

if grep -qF -e "$first" -e "$second" -e wrongpw "$E2E_TMP"/*.log "$ini"; then
    fail "typed text was written down: $(grep -lF -e "$first" -e "$second" "$E2E_TMP"/*.log "$ini")"
fi
echo "ok"
