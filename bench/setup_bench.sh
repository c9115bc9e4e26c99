#!/usr/bin/env bash
# The setup dialog's figures: the time from start to the dialog on the screen, on a private Xvfb
# with the demo machine (target under 200 ms); the same with the pictures' folder holding 10,000
# files against one holding three, in turns, median of 9 each (target: within 1.25 x); and
# filling its file list from a folder of 10,000 files (target under 100 ms).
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

# Two machines alike but for the folder the dialog opens on: pictures and other files, as a
# folder that has grown over the years holds them.
for count in 3 10000; do
    prefix="$work/prefix-$count"
    cp -a "$SSNUVOK_PREFIX" "$prefix"
    mkdir -p "$prefix/drive_c/pictures"
    (cd "$prefix/drive_c/pictures" &&
        seq 0 $((count - 1)) | awk '{ print "Picture " $1 ($1 % 4 ? ".bmp" : ".txt") }' |
        xargs -d '\n' touch --)
    sed -i -e 's/^Animtype=.*/Animtype=Bitmap\r/' -e 's/^GFileDir=.*/GFileDir=C:\\pictures\r/' \
        -e 's/^GFile=.*/GFile=picture 1.bmp\r/' "$prefix/drive_c/windows/kelvo.ini"
done
sleep 3 # a folder as a user has it, not one made this very moment
start_ms() {
    SSNUVOK_PREFIX="$work/prefix-$1" "$build/bench/setup_start" "$build/startup/ssnuvok" 1 |
        sed -E 's/.*median ([0-9.]+) ms.*/\1/'
}
start_ms 3 >/dev/null
start_ms 10000 >/dev/null
few=() many=()
for _ in $(seq 9); do
    few+=("$(start_ms 3)")
    many+=("$(start_ms 10000)")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 5p; }
awk -v few="$(median "${few[@]}")" -v many="$(median "${many[@]}")" 'BEGIN {
    printf "setup dialog on the screen, pictures folder of 10,000 files against one of three, " \
        "median of 9 in turns: %.1f ms against %.1f ms, %.2f x (target: within 1.25 x)\n",
        many, few, many / few }'
if [ -x "$build/bench/setup_bench" ]; then
    "$build/bench/setup_bench"
fi
