#!/usr/bin/env bash
# A protected run whose animations have gone: the report comes up while the keyboard and the
# pointer stay held, the run goes on to the prompt, "Cancel" brings the player and its report
# back, and only the password ends the program.
set -u
program=$1
make_demo=$2
probe=$3
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

password='Secret1'
lay_out_demo --password-stdin <<<"$password"
rm -f "$SSNUVOK_PREFIX"/drive_c/demo/*.fl?
log="$E2E_TMP/run.log"
start_run "$log"

report='"icon":"exclamation","text":"Then selected file has been moved, is corrupted'
# Waits until the report's box shows and has the keyboard; the log line comes before it does.
wait_for_box() {
    local deadline=$((SECONDS + 10)) box
    while ((SECONDS < deadline)); do
        box=$(xdotool search --onlyvisible --name '^SCRNSAVE:NUVOK$' 2>/dev/null | head -1)
        [ -n "$box" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ] && return 0
        sleep 0.05
    done
    return 1
}
wait_for_line "$log" "$report" 10 || fail "no report: $(head -5 "$log")"
probed=$("$probe" try)
[ "$probed" = "keyboard=already-grabbed pointer=already-grabbed" ] ||
    fail "another client could take input while the report showed: $probed"
wait_for_box || fail "the report's box did not get the keyboard"
xdotool key Return
wait_for_line "$log" '"event":"grabbed","window":"frmGetPwd"' 10 ||
    fail "the run did not go on to the prompt: $(grep -v frames "$log" | tail -5)"
kill -0 "$run" 2>/dev/null || fail "the failure ended a protected run"

xdotool key Escape
wait_for_count "$log" "$report" 2 10 || fail "Cancel did not bring the player and its report back"
wait_for_box || fail "the second report's box did not get the keyboard"
xdotool key Return
wait_for_count "$log" '"event":"grabbed","window":"frmGetPwd"' 2 10 || fail "no second prompt"
xdotool type --delay 20 "$password"
xdotool key Return
wait_for_exit "$run" 10 || fail "the right password did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
probed=$("$probe" try)
[ "$probed" = "keyboard=taken pointer=taken" ] || fail "input is still held after the run: $probed"
echo "ok"
