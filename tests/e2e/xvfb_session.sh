# Shared by the end-to-end tests: a private X server, a machine with the demo, the program's run
# and helpers to wait on its log. Source it; it sets DISPLAY and cleans up on exit. The scripts
# name the program under test $program and the demo maker $make_demo.

set -u
E2E_TMP=$(mktemp -d /tmp/ssnuvok-e2e.XXXXXX)
E2E_PIDS=()

e2e_cleanup() {
    # Only what is still this script's own: the number of one that ended long ago may have been
    # given to another process since, maybe another test's.
    for pid in "${E2E_PIDS[@]}"; do
        [ "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" = "$$" ] && kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null || true
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts Xvfb on a free display, with a screen of each geometry given (one by default).
# -noreset: the server keeps its state (the pointer) when its last client leaves.
start_xvfb() {
    local screens=() n=0 geometry
    for geometry in "${@:-1024x768x24}"; do
        screens+=(-screen $((n++)) "$geometry")
    done
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -noreset -nolisten tcp "${screens[@]}" \
        >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    local number=""
    read -r -t 10 number <&"$displayfd" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$number"
    export QT_QPA_PLATFORM=xcb
    export QT_LOGGING_RULES="ssnuvok.*=true"
    unset WAYLAND_DISPLAY
}

# Starts openbox on the display with its own default configuration (not the user's) and waits
# until it manages the screen.
start_window_manager() {
    # Openbox runs its start-up command once it manages the screen; it names itself on the root
    # before that.
    openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml \
        --startup "touch $E2E_TMP/openbox.ready" >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    local deadline=$((SECONDS + 10))
    until [ -e "$E2E_TMP/openbox.ready" ]; do
        ((SECONDS < deadline)) || fail "openbox did not start: $(cat "$E2E_TMP/openbox.log")"
        sleep 0.05
    done
}

# Lays the demo out in a new machine of the test's own, with the demo maker's options given
# (its standard input is the caller's, for --password-stdin: give it with <<<, as a pipe would
# run this in a subshell), and points the program at it.
lay_out_demo() {
    export SSNUVOK_PREFIX="$E2E_TMP/prefix"
    "$make_demo" "$SSNUVOK_PREFIX" "$@" || fail "the demo could not be laid out"
}

# Starts the program in the background with the arguments given (/s when none), its standard
# error into a log file; sets run to its process id.
start_run() {
    local log=$1
    shift
    (($# > 0)) || set -- /s
    "$program" "$@" 2>"$log" &
    run=$!
    E2E_PIDS+=($run)
}

# Waits until a window of the program is mapped on the server: before that, the pointer's moves
# go to the window below, whatever the program has logged of its pictures.
wait_for_mapped_window() {
    timeout "${1:-10}" xdotool search --sync --onlyvisible --classname ssnuvok >/dev/null ||
        fail "no window of the program was mapped"
}

# Waits until a file holds a line matching a pattern (grep -E), up to a number of seconds.
wait_for_line() {
    local file=$1 pattern=$2 seconds=${3:-10}
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        grep -qE -- "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# Waits until a file holds at least a number of lines matching a pattern (grep -E).
wait_for_count() {
    local file=$1 pattern=$2 count=$3 seconds=${4:-10}
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        (($(grep -cE -- "$pattern" "$file" 2>/dev/null) >= count)) && return 0
        sleep 0.05
    done
    return 1
}

# Waits for a process to end, up to a number of seconds; sets EXIT_STATUS to its status.
wait_for_exit() {
    local pid=$1 seconds=${2:-10}
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            EXIT_STATUS=$?
            return 0
        fi
        sleep 0.05
    done
    return 1
}

screenshot() {
    xwd -root -silent | convert xwd:- "png:$1"
}

# The number of the last line of a file (0 when it is empty or missing): a mark for
# wait_for_line_after.
line_count() {
    if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi
}

# Waits until a line after the first FROM lines of a file matches a pattern (grep -E).
wait_for_line_after() {
    local file=$1 from=$2 pattern=$3 seconds=${4:-10}
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        tail -n +$((from + 1)) "$file" 2>/dev/null | grep -qE -- "$pattern" && return 0
        sleep 0.05
    done
    return 1
}

# How many pixels of a picture (any format ImageMagick reads) have a colour, within 5%.
pixels_of_colour() {
    convert "$1" -precision 16 -fuzz 5% -fill black +opaque "$2" -fill white -opaque "$2" \
        -colorspace Gray -format '%[fx:int(mean*w*h+0.5)]' info:
}
