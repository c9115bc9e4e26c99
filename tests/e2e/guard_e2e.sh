#!/usr/bin/env bash
# A protected run under its guard, on two monitors over a coloured desktop. The process that
# plays crashing, aborting, killed or cut off from the X server leaves both monitors covered and
# the keyboard and the pointer held, and a new run comes up on the screen; a run that dies at
# every start gives way to a black screen whose prompt still takes the password. A client that
# grabs in a loop from the guard's first hold through restarts, the prompt and a wrong password
# never gets the keyboard or the pointer. The guard is the process started, and it loads no
# media, toolkit, sound or crypto library; SIGTERM to it ends the lock and the run.
set -u
program=$1
make_demo=$2
probe=$3
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 2560x1024x24
# Under AddressSanitizer a SIGSEGV would become its report and an abort: it stays a plain crash.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"

# A colour the demo never shows, so that any pixel of it is the desktop.
desktop='#30a0f0'
xsetroot -solid "$desktop"
xrandr --setmonitor left 1280/340x1024/270+0+0 screen >/dev/null ||
    fail "monitors cannot be set on this X server"
xrandr --setmonitor right 1280/340x1024/270+1280+0 none >/dev/null

password='Secret1'
wrong='wrongpass'
lay_out_demo --password-stdin <<<"$password" >/dev/null

held() {
    [ "$("$probe" try)" = "keyboard=already-grabbed pointer=already-grabbed" ]
}
# The n-th line of the log that matches a pattern, waiting for it.
nth_line() {
    wait_for_count "$log" "$1" "$2" 10 || return 1
    grep -E -- "$1" "$log" | sed -n "$2p"
}
pid_in() { grep -oE '"pid":[0-9]+' <<<"$1" | cut -d: -f2; }
# The process of the n-th run the guard started, in a mode; fails when it did not come.
child_pid() {
    local line
    line=$(nth_line '"event":"child started"' "$1") ||
        fail "run $1 was not started: $(grep -v frames "$log" | tail -5)"
    grep -qF "\"mode\":\"$2\"" <<<"$line" || fail "run $1 was not started in mode $2: $line"
    pid_in "$line"
}
# Screenshots of the whole screen kept for a later look, raw (xwd is quick). xwd fails when a
# window goes while it reads the screen, as the run's do when it dies: it tries again at once.
shots=()
shoot() {
    local file="$E2E_TMP/shot.${#shots[@]}.xwd" tries=0
    until xwd -root -silent >"$file" 2>"$E2E_TMP/xwd.err"; do
        ((++tries < 10)) || fail "no screenshot: $(cat "$E2E_TMP/xwd.err")"
    done
    shots+=("$file")
}
# Waits until the n-th run shows on the primary monitor: its first picture is logged, and the
# monitor is no longer the covers' black.
wait_for_run_on_screen() {
    local mark
    mark=$(grep -nE '"event":"child started"' "$log" | sed -n "$1p" | cut -d: -f1)
    wait_for_line_after "$log" "$mark" '^ssnuvok\.frames:' 10 || fail "run $1 showed no picture"
    local deadline=$((SECONDS + 5)) mean
    while ((SECONDS < deadline)); do
        shoot
        mean=$(convert "xwd:${shots[-1]}" -crop 1280x1024+0+0 +repage -colorspace Gray \
            -format '%[fx:mean]' info:)
        awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }' && return 0
    done
    fail "run $1 does not show on the screen: the primary monitor stays black"
}
# No screenshot taken since the last look shows a pixel of the desktop.
no_desktop_since_last_look() {
    local shot bare
    for shot in "${shots[@]}"; do
        bare=$(pixels_of_colour "xwd:$shot" "$desktop")
        [[ "$bare" =~ ^[0-9]+$ ]] || fail "a screenshot could not be read"
        if [ "$bare" -ne 0 ]; then
            [ -n "${SSNUVOK_SCREENSHOT:-}" ] && convert "xwd:$shot" "png:$SSNUVOK_SCREENSHOT"
            fail "$1: the desktop shows ($bare pixels)"
        fi
        rm -f "$shot"
    done
    shots=()
}

log="$E2E_TMP/run.log"
start_run "$log"
wait_for_line "$log" '"event":"guard held"' 10 || fail "the guard held nothing: $(head -5 "$log")"
loop="$E2E_TMP/loop.out"
"$probe" loop >"$loop" &
looper=$!
E2E_PIDS+=($looper)
wait_for_line "$loop" '^looping' 5 || fail "the grabbing client did not start"

guard=$(readlink "/proc/$run/exe")
[ "${guard##*/}" = ssnuvok-guard ] || fail "the protected run is not under its guard: $guard"
grep -qF "\"event\":\"guard\",\"pid\":$run" "$log" || fail "the guard did not log its covers"
heavy='/lib(av|sw|Qt|pulse|sodium)[^/]*\.so'
linked=$(ldd "$guard" | grep -oE "$heavy")
[ -z "$linked" ] || fail "the guard links $(echo $linked)"

# Each way of dying, in a run that has played long enough not to count as a quick death: a
# crash, an abort, a kill, and xkill on the run's window (the server cuts its connection).
runs=1
for way in SIGSEGV SIGABRT SIGKILL xkill; do
    child=$(child_pid "$runs" run)
    wait_for_run_on_screen "$runs"
    until age=$(ps -o etimes= -p "$child") && ((age >= 6)); do
        [ -n "$age" ] || fail "run $runs ended by itself: $(grep -v frames "$log" | tail -3)"
        sleep 0.1
    done
    no_desktop_since_last_look "run $runs before $way"
    if [ "$way" = xkill ]; then
        window=$(xdotool search --pid "$child" | head -1)
        [ -n "$window" ] || fail "run $runs has no window to xkill"
        xkill -id "$window" >/dev/null
    else
        kill -"$way" "$child"
    fi
    start=$(date +%s%N)
    while (($(date +%s%N) - start < 600000000)); do
        shoot
    done
    held || fail "another client could take input after $way to the run"
    ended=$(nth_line '"event":"child ended"' "$runs") || fail "the guard did not see $way"
    [ "$(pid_in "$ended")" = "$child" ] || fail "the wrong run ended: $ended"
    [ "$way" = xkill ] || grep -qF "\"reason\":\"signal $way\"" <<<"$ended" ||
        fail "$way ended it as: $ended"
    restart=$(nth_line '"event":"restart"' "$runs") || fail "no restart after $way"
    grep -qF '"mode":"run"' <<<"$restart" || fail "the run after $way is not played: $restart"
    runs=$((runs + 1))
    child_pid "$runs" run >/dev/null
    wait_for_run_on_screen "$runs"
    no_desktop_since_last_look "after $way"
    held || fail "another client could take input from the run after $way"
done

loaded=$(grep -oE "$heavy" "/proc/$run/maps" | sort -u)
[ -z "$loaded" ] || fail "the guard has loaded $(echo $loaded)"

# The prompt, a wrong password, "Cancel": the grabbing client has still got nothing.
xdotool key space
wait_for_line "$log" '"event":"grabbed","window":"frmGetPwd"' 10 || fail "no prompt"
xdotool type --delay 20 "$wrong"
xdotool key Return
wait_for_line "$log" '"text":"The password you entered was invalid' 5 ||
    fail "no message for a wrong password: $(grep -v frames "$log" | tail -5)"
kill -TERM "$looper"
wait "$looper"
taken=$(grep -E 'taken|^tries' "$loop")
grep -qE '^tries [0-9]+ keyboard=0 pointer=0$' "$loop" ||
    fail "a client grabbing in a loop got input: $(echo $taken)"
echo "a client grabbing in a loop: $(tail -1 "$loop")" >&2

# The right password at a fresh prompt ends the program; then input is free.
mark=$(line_count "$log")
xdotool key Escape
wait_for_line_after "$log" "$mark" '"event":"grabbed","window":"frmRunWin"' 5 ||
    fail "Cancel did not bring the player back"
xdotool key space
wait_for_count "$log" '"event":"grabbed","window":"frmGetPwd"' 2 10 || fail "no second prompt"
xdotool type --delay 20 "$password"
xdotool key Return
wait_for_exit "$run" 10 || fail "the right password did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program ended with $EXIT_STATUS"
grep -q '"event":"unlocked"' "$log" || fail "the guard did not log the unlock"
grep -q '"event":"guard end","reason":"password"' "$log" || fail "the guard did not say why it ended"
probed=$("$probe" try)
[ "$probed" = "keyboard=taken pointer=taken" ] || fail "input is still held after the run: $probed"

# A run that dies as soon as it starts, every time: after two quick deaths the guard starts one
# that plays nothing; the screen stays covered and black, a key brings the prompt, the password
# ends the program.
log="$E2E_TMP/crashing.log"
start_run "$log"
for runs in 1 2; do
    kill -SEGV "$(child_pid "$runs" run)"
done
child_pid 3 blank >/dev/null
wait_for_line "$log" '"event":"blank"' 10 || fail "the blank mode showed nothing"
shoot
mean=$(convert "xwd:${shots[-1]}" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m < 0.01) }' || fail "the blank mode is not black (mean $mean)"
no_desktop_since_last_look "in the blank mode"
held || fail "another client could take input in the blank mode"
xdotool key space
wait_for_line "$log" '"event":"grabbed","window":"frmGetPwd"' 10 ||
    fail "a key brought no prompt in the blank mode: $(grep -v frames "$log" | tail -5)"
shoot
no_desktop_since_last_look "behind the prompt of the blank mode"
xdotool type --delay 20 "$password"
xdotool key Return
wait_for_exit "$run" 10 || fail "the right password did not end the blank mode"
[ "$EXIT_STATUS" -eq 0 ] || fail "the blank mode ended with $EXIT_STATUS"

# SIGTERM to the guard ends the lock, and its run with it.
log="$E2E_TMP/ended.log"
start_run "$log"
child=$(child_pid 1 run)
wait_for_run_on_screen 1
no_desktop_since_last_look "the run to be ended"
kill -TERM "$run"
wait_for_exit "$run" 10 || fail "SIGTERM did not end the guard"
grep -q '"event":"guard end","reason":"SIGTERM"' "$log" || fail "the guard did not say why it ended"
gone() {
    local state
    state=$(ps -o stat= -p "$1") || return 0
    [[ "$state" == Z* ]]
}
deadline=$((SECONDS + 5))
until gone "$child"; do
    ((SECONDS < deadline)) || fail "the run outlived its guard"
    sleep 0.05
done
probed=$("$probe" try)
[ "$probed" = "keyboard=taken pointer=taken" ] || fail "input is still held after SIGTERM: $probed"
echo "ok"
