#!/usr/bin/env bash
# A first start on a brand-new machine plays the demo, in the setup's "Show" too, with no message;
# a machine laid out before without settings gets the missing-file box, Return closes it, the
# program ends well; a second instance on the same machine ends at once without a word; a
# Wayland session without an X display gets one line and status 1.
set -u
program=$1
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb

no_box() {
    if grep -q 'ssnuvok.msgbox' "$1"; then
        fail "a message came up: $(grep msgbox "$1")"
    fi
}

# Brand new: the demo maker beside the program lays its demo into the machine, and a run plays it.
export SSNUVOK_PREFIX="$E2E_TMP/new"
start_run "$E2E_TMP/new.log"
wait_for_line "$E2E_TMP/new.log" '^ssnuvok\.frames: \{"t":[0-9.]+,"frame":5,"file":"C:\\\\DEMO\\\\aurora.flc"' 15 ||
    fail "a new machine did not play the demo: $(grep -v frames "$E2E_TMP/new.log" | head)"
no_box "$E2E_TMP/new.log"
xdotool key space
wait_for_exit "$run" 10 || fail "a key did not end the first run"
[ "$EXIT_STATUS" -eq 0 ] || fail "the first run ended with $EXIT_STATUS"

# Brand new, and the setup first: no message, and "Show" plays the demo.
export SSNUVOK_PREFIX="$E2E_TMP/new-setup"
log="$E2E_TMP/new-setup.log"
start_run "$log" /c
wait_for_line "$log" '"event":"show","form":"frmSetup"' 15 || fail "no setup on a new machine: $(cat "$log")"
no_box "$log"
window=$(xdotool search --sync --onlyvisible --classname ssnuvok | head -1)
xdotool mousemove --window "$window" 150 392 click 1 # "Show"
wait_for_line "$log" '^ssnuvok\.frames: \{"t":[0-9.]+,"frame":5,"file":"C:\\\\DEMO\\\\aurora.flc"' 10 ||
    fail "Show played nothing on a new machine: $(grep -v frames "$log" | tail -5)"
xdotool key space
wait_for_line "$log" '"event":"unload","form":"frmRunWin"' 10 || fail "a key did not end the preview"
xdotool mousemove --window "$window" 255 392 click 1 # "Cancel"
wait_for_exit "$run" 10 || fail "Cancel did not end the setup"
no_box "$log"

# Laid out before, by hand or by an older start, without settings: the missing-file box.
export SSNUVOK_PREFIX="$E2E_TMP/prefix"
mkdir -p "$SSNUVOK_PREFIX/drive_c"
"$program" /s 2>"$E2E_TMP/first.log" &
first=$!
E2E_PIDS+=($first)

expected='ssnuvok.msgbox: {"title":"SCRNSAVE:NUVOK","icon":"exclamation","text":"Then selected file has been moved, or no longer exists.  Please select a new animation in the screensaver setup."}'
wait_for_line "$E2E_TMP/first.log" 'ssnuvok.msgbox' 10 || fail "no message box: $(cat "$E2E_TMP/first.log")"
grep -qxF -- "$expected" "$E2E_TMP/first.log" || fail "wrong box: $(grep msgbox "$E2E_TMP/first.log")"

# The box is on the screen, in its middle.
window=$(xdotool search --sync --name '^SCRNSAVE:NUVOK$' | head -1)
[ -n "$window" ] || fail "no window titled SCRNSAVE:NUVOK"

start=$SECONDS
"$program" /s 2>"$E2E_TMP/second.log"
status=$?
[ "$status" -eq 0 ] || fail "second instance ended with $status"
((SECONDS - start <= 3)) || fail "second instance took $((SECONDS - start)) s"
if grep -q 'ssnuvok\.' "$E2E_TMP/second.log"; then
    fail "second instance showed something: $(cat "$E2E_TMP/second.log")"
fi

[ -n "${SSNUVOK_SCREENSHOT:-}" ] && screenshot "$SSNUVOK_SCREENSHOT"
xdotool key Return
wait_for_exit "$first" 10 || fail "Return did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
[ ! -e "$SSNUVOK_PREFIX/drive_c/windows/kelvo.ini" ] || fail "a run wrote the settings file"
said=$(env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-0 "$program" /s 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "without an X display the program ended with $status"
[ "$said" = "ssnuvok: needs an X11 display: this Wayland session has no DISPLAY (start XWayland, or an X11 session)" ] ||
    fail "without an X display it said: $said"
echo "ok"
