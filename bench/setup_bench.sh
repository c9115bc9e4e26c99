#!/usr/bin/env bash
# The setup dialog's figures: the time from start to the dialog on the screen, on a private Xvfb
# with the demo machine (target under 200 ms), and filling its file list from a folder of 10,000
# files (target under 100 ms).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d /tmp/ssnuvok-setup-bench.XXXXXX)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
read -r -t 10 number <&"$displayfd"
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb SSNUVOK_PREFIX="$work/prefix"
unset WAYLAND_DISPLAY QT_LOGGING_RULES
"$build/demo/ssnuvok_make_demo" "$SSNUVOK_PREFIX"
"$build/bench/setup_start" "$build/startup/ssnuvok" 3 >/dev/null # warm the file cache
"$build/bench/setup_start" "$build/startup/ssnuvok" 30
if [ -x "$build/bench/setup_bench" ]; then
    "$build/bench/setup_bench"
fi
