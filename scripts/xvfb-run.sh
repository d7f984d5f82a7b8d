#!/usr/bin/env bash
# Runs a command with a private virtual X display, as on a desktop: Xvfb keeps its atoms
# (-noreset), and the window-manager atoms that a desktop's window manager would have created
# are interned before the command starts (JUCE 7.0.5 looks them up without creating them).
#   scripts/xvfb-run.sh COMMAND [ARGS...]
# With DISPLAY already set and VORL_USE_DISPLAY=1, the command runs on that display instead.
# VORL_XVFB_SCREEN sets the screen (default 1920x1200x24; an editor at 2.5x wants 2200x1500x24).
set -euo pipefail

if [ "${VORL_USE_DISPLAY:-0}" = "1" ] && [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

command -v Xvfb > /dev/null || { echo "xvfb-run.sh: Xvfb is missing (scripts/install-deps.sh)" >&2; exit 1; }

# A display number nobody uses.
for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
[ -n "${display:-}" ] || { echo "xvfb-run.sh: no free display" >&2; exit 1; }

Xvfb "$display" -noreset -nolisten tcp -screen 0 "${VORL_XVFB_SCREEN:-1920x1200x24}" > /dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true' EXIT

export DISPLAY="$display"
for _ in $(seq 1 100); do
    xprop -root > /dev/null 2>&1 && break
    sleep 0.05
done

# Setting an ATOM-typed property interns the atom it names.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
    xprop -root -f VORL_WM_ATOM 32a -set VORL_WM_ATOM "$atom"
done
xprop -root -remove VORL_WM_ATOM

status=0
"$@" || status=$?
exit "$status"
