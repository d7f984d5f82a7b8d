#!/usr/bin/env bash
# Runs a command with private virtual X displays, as on a desktop: Xvfb keeps its atoms
# (-noreset), and the window-manager atoms that a desktop's window manager would have created
# are interned before the command starts (JUCE 7.0.5 looks them up without creating them).
#   scripts/xvfb-run.sh COMMAND [ARGS...]
# A command given --gtest_list_tests runs as it is, without displays.
# DISPLAY is one server; VORL_SCREEN_DISPLAY is a second one, where the test suites that read
# the screen and drive the pointer open their windows, away from the windows of other suites.
# With DISPLAY already set and VORL_USE_DISPLAY=1, the command runs on that display instead.
# VORL_XVFB_SCREEN sets the screen (default 1920x1200x24; an editor at 2.5x wants 2200x1500x24).
# VORL_WINDOW_MANAGER=openbox runs that window manager on DISPLAY, for tests of keyboard focus
# as a desktop gives it (a window manager focuses the window that is clicked).
set -euo pipefail

# Listing a test binary's tests needs no display: CTest's test discovery runs the binary so, and
# must not wait for servers and a window manager to start on a busy machine.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

if [ "${VORL_USE_DISPLAY:-0}" = "1" ] && [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

command -v Xvfb > /dev/null || { echo "xvfb-run.sh: Xvfb is missing (scripts/install-deps.sh)" >&2; exit 1; }

xvfb_pids=()
trap 'for pid in "${xvfb_pids[@]}"; do kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; done' EXIT

# Starts an Xvfb on a display number nobody uses (Xvfb picks it itself and writes it to a file,
# so suites started side by side never race for one), waits until it answers, interns the atoms
# and sets `started` to the display's name.
start_display() {
    local display="" numfile
    numfile="$(mktemp)"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${VORL_XVFB_SCREEN:-1920x1200x24}" \
        3> "$numfile" > /dev/null 2>&1 &
    xvfb_pids+=($!)
    for _ in $(seq 1 200); do
        [ -s "$numfile" ] && display=":$(head -n 1 "$numfile" | tr -d '[:space:]')" && break
        sleep 0.05
    done
    rm -f "$numfile"
    [ -n "$display" ] || { echo "xvfb-run.sh: Xvfb did not start" >&2; exit 1; }
    for _ in $(seq 1 100); do
        DISPLAY="$display" xprop -root > /dev/null 2>&1 && break
        sleep 0.05
    done

    # Setting an ATOM-typed property interns the atom it names.
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
                _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
        DISPLAY="$display" xprop -root -f VORL_WM_ATOM 32a -set VORL_WM_ATOM "$atom"
    done
    DISPLAY="$display" xprop -root -remove VORL_WM_ATOM
    started="$display"
}

start_display
export DISPLAY="$started"
start_display
export VORL_SCREEN_DISPLAY="$started"

if [ -n "${VORL_WINDOW_MANAGER:-}" ]; then
    command -v "$VORL_WINDOW_MANAGER" > /dev/null \
        || { echo "xvfb-run.sh: $VORL_WINDOW_MANAGER is missing (scripts/install-deps.sh)" >&2; exit 1; }
    "$VORL_WINDOW_MANAGER" > /dev/null 2>&1 &
    xvfb_pids=("$!" "${xvfb_pids[@]}")
    # Running once it has taken the root window's substructure (it sets _NET_SUPPORTING_WM_CHECK).
    for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
        sleep 0.05
    done
fi

status=0
"$@" || status=$?
exit "$status"
