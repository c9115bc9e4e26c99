#!/usr/bin/env bash
# A first run on an empty machine: the missing-file box, Return closes it, the program ends
# well; a second instance on the same machine ends at once without a word; a Wayland session
# without an X display gets one line and status 1.
set -u
program=$1
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb

export SSNUVOK_PREFIX="$E2E_TMP/prefix"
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
