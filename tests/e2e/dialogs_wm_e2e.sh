#!/usr/bin/env bash
# The dialogs under a window manager (openbox) and at the keyboard, as a user meets them.
# "--help" and "--version" answer on standard output and open no window. In the setup dialog
# each option dialog ("Sound File", "Set Password", "Overlay Text") and each message box is a
# dialog of the window below it: of dialog type, transient for it, without maximise; minimising
# it minimises the pair and restoring the setup dialog brings both back; its close button closes
# it, and the setup dialog answers again. A screenshot at every Tab stop of the setup dialog shows
# a change inside the control that took the focus, and the speed bar's arrow keys move Playspeed
# the way they point.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24
start_window_manager

# 1. Help and version: printed, no window.
for asked in -h --help --version; do
    "$program" "$asked" >"$E2E_TMP/out" 2>"$E2E_TMP/help.log" || fail "$asked ended with $?"
    grep -qE '^(usage: ssnuvok |ssnuvok [0-9])' "$E2E_TMP/out" || fail "$asked printed: $(cat "$E2E_TMP/out")"
    ! grep -q '"event":"show"' "$E2E_TMP/help.log" || fail "$asked showed a window"
done
[ -z "$(xdotool search --classname ssnuvok 2>/dev/null)" ] || fail "--help left a window"
(cd "$E2E_TMP" && "$make_demo" --help >out) || fail "ssnuvok_make_demo --help ended with $?"
grep -q '^usage: ssnuvok_make_demo' "$E2E_TMP/out" && [ ! -e "$E2E_TMP/--help" ] ||
    fail "ssnuvok_make_demo --help made a machine"

lay_out_demo --slides
ini="$SSNUVOK_PREFIX/drive_c/windows/kelvo.ini"
LOG="$E2E_TMP/setup.log"
start_run "$LOG" /c
wait_for_line "$LOG" '"event":"show","form":"frmSetup"' 10 || fail "no setup dialog: $(cat "$LOG")"
SETUP=$(xdotool search --sync --onlyvisible --classname ssnuvok | head -1)
[ -n "$SETUP" ] || fail "no window of the program"

click_in() {
    xdotool mousemove --window "$1" "$2" "$3" click --repeat "${4:-1}" --delay 80 1
}
count() { grep -cE -- "$1" "$LOG"; }
state_of() { xprop -id "$1" WM_STATE 2>/dev/null | sed -nE 's/.*window state: (\w+).*/\1/p'; }
wait_state() {
    local deadline=$((SECONDS + 5))
    until [ "$(state_of "$1")" = "$2" ]; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}
# The help of a setup control shows in the status box again: the dialog answers.
answers() {
    local before
    before=$(count '"form":"frmSetup","text":"Save settings and end setup\."')
    xdotool mousemove --window "$SETUP" 30 390 mousemove --window "$SETUP" 48 392
    wait_for_count "$LOG" '"form":"frmSetup","text":"Save settings and end setup\."' $((before + 1)) 5
}

# The window of a form or message box once it shows, checked as a dialog of `owner`: minimised
# with it and brought back with it.
check_dialog() {
    local name=$1 owner=$2
    DIALOG=$(xdotool search --sync --onlyvisible --name "^$name\$" | head -1)
    [ -n "$DIALOG" ] || fail "no window named $name"
    xprop -id "$DIALOG" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
        fail "$name is no dialog: $(xprop -id "$DIALOG" _NET_WM_WINDOW_TYPE)"
    xprop -id "$DIALOG" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$owner")\$" ||
        fail "$name is not transient for its owner: $(xprop -id "$DIALOG" WM_TRANSIENT_FOR)"
    ! xprop -id "$DIALOG" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE ||
        fail "$name can be maximised: $(xprop -id "$DIALOG" _NET_WM_ALLOWED_ACTIONS)"
    xdotool windowminimize "$DIALOG"
    wait_state "$DIALOG" Iconic && wait_state "$SETUP" Iconic ||
        fail "minimising $name left $(state_of "$DIALOG") and the setup $(state_of "$SETUP")"
    xdotool windowactivate "$SETUP"
    wait_state "$SETUP" Normal && wait_state "$DIALOG" Normal ||
        fail "restoring the setup left $name $(state_of "$DIALOG")"
    xdotool windowactivate --sync "$DIALOG"
}

[ -z "$(xprop -id "$SETUP" WM_TRANSIENT_FOR | grep 'window id')" ] ||
    fail "the setup dialog belongs to another window"

# 2. "Select": the sound dialog, closed with its close button (Alt+F4 in openbox).
click_in "$SETUP" 249 294
wait_for_line "$LOG" '"event":"show","form":"frmSound"' 5 || fail "Select opened nothing"
check_dialog 'Sound File' "$SETUP"
xdotool key alt+F4
wait_for_line "$LOG" '"event":"unload","form":"frmSound"' 5 || fail "the close button left the sound dialog"
answers || fail "the setup dialog does not answer after the sound dialog"

# 3. "Set" (with protection ticked): the password dialog; a message box over it is its dialog.
click_in "$SETUP" 60 347
wait_for_line "$LOG" '"text":"Enables Password Protection\."' 5 || true
click_in "$SETUP" 115 348
wait_for_line "$LOG" '"event":"show","form":"frmSetPwd"' 5 || fail "Set opened nothing"
check_dialog 'Set Password' "$SETUP"
PASSWORD=$DIALOG
xdotool type --delay 20 one
xdotool key Tab
xdotool type --delay 20 two
xdotool key Return
wait_for_line "$LOG" '"text":"The retype value does not match' 5 || fail "no message for the retype"
check_dialog 'SCRNSAVE:NUVOK' "$PASSWORD"
xdotool key Return
xdotool windowactivate --sync "$PASSWORD"
xdotool key alt+F4
wait_for_line "$LOG" '"event":"unload","form":"frmSetPwd"' 5 || fail "the close button left the password dialog"
answers || fail "the setup dialog does not answer after the password dialog"

# 4. "Set Text": the overlay text dialog.
click_in "$SETUP" 251 255
wait_for_line "$LOG" '"event":"show","form":"frmOverlay"' 5 || fail "Set Text opened nothing"
check_dialog 'Overlay Text' "$SETUP"
xdotool key alt+F4
wait_for_line "$LOG" '"event":"unload","form":"frmOverlay"' 5 || fail "the close button left the overlay dialog"
answers || fail "the setup dialog does not answer after the overlay dialog"

# 5. The about box of the status box: a dialog of the setup dialog.
boxes=$(count '^ssnuvok\.msgbox: ')
click_in "$SETUP" 150 440 2
wait_for_count "$LOG" '^ssnuvok\.msgbox: \{"title":"SCRNSAVE:NUVOK"' $((boxes + 1)) 5 || fail "no about box"
check_dialog 'SCRNSAVE:NUVOK' "$SETUP"
xdotool key Return
answers || fail "the setup dialog does not answer after the about box"

# 6. Every Tab stop of the pictures' set, from the type list: the place of the control in the
# dialog (pixels from its layout in twips) changes in the screenshot when the focus arrives.
click_in "$SETUP" 100 $((30 + 7 + 13 * 2))  # "Image Display", the type list takes the focus
stops=(
    "Dir1 18 108 142 107" "HScroll2 162 342 121 16" "ChkPwdEnabled 22 339 76 16"
    "cmdSetPwd 92 339 46 18" "cmdOK 18 381 60 22" "CmdShow 120 381 60 23"
    "CmdCancel 225 381 61 22" "cmdSetSound 219 285 60 19" "Check3D4 123 285 71 19"
    "Check3D6 30 230 178 16" "Check3D5 30 249 111 16" "cmdSetText 222 246 58 19"
    "Drive1 18 87 142 21" "File1 162 108 118 106" "Check3D7 144 249 73 16" "List1 18 30 262 41"
)
shot() { xwd -id "$SETUP" -silent | convert xwd:- "png:$1"; }
differs() { # before after x y w h
    local a="$E2E_TMP/a.png" b="$E2E_TMP/b.png"
    convert "$1" -crop "$5x$6+$3+$4" +repage "$a" && convert "$2" -crop "$5x$6+$3+$4" +repage "$b" &&
        [ "$(compare -metric AE "$a" "$b" null: 2>&1)" != 0 ]
}
shot "$E2E_TMP/before.png"
for stop in "${stops[@]}"; do
    read -r name x y w h <<<"$stop"
    xdotool key Tab
    deadline=$((SECONDS + 5))
    until shot "$E2E_TMP/after.png" && differs "$E2E_TMP/before.png" "$E2E_TMP/after.png" "$x" "$y" "$w" "$h"; do
        ((SECONDS < deadline)) || fail "Tab to $name shows no focus in it"
        sleep 0.05
    done
    mv "$E2E_TMP/after.png" "$E2E_TMP/before.png"
done

# 7. The speed bar at the keyboard: Right raises Playspeed, Left lowers it, each by one.
speed=$(tr -d '\r' <"$ini" | sed -n 's/^Playspeed=//p')
xdotool key Tab Tab # Dir1, HScroll2
xdotool key Right Right Right Left
wait_for_line "$LOG" "\"form\":\"frmSetup\",\"text\":\"$((speed + 2))\"" 5 ||
    fail "Right, Right, Right, Left from $speed: $(grep -E '"text":"[0-9]+"' "$LOG" | tail -4)"
click_in "$SETUP" 48 392 # "OK"
wait_for_exit "$run" 10 || fail "OK did not end the setup"
grep -q $'^Playspeed='$((speed + 2))$'\r$' "$ini" || fail "stored $(grep Playspeed "$ini")"
grep -q $'^PlayLength=\r$' "$ini" || fail "a closed password dialog set a password"
echo "ok"
