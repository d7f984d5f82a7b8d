#!/usr/bin/env bash
# Session round trip of the built plug-in in Debian's Ardour 7, headless (ardour7-lua): see
# tests/ardour/session_roundtrip.lua. Fails when Ardour is missing, does not find the plug-in, or
# any parameter value differs after the session is saved and loaded again.
#   scripts/ardour-test.sh [BUNDLE]     (default: the bundle in ${VORL_BUILD_DIR:-build})
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VORL_BUILD_DIR:-build}"
BUNDLE="$(realpath "${1:-$BUILD_DIR/VST3/Marrowfen Vorl.vst3}")"
SCANNER=/usr/lib/ardour7/ardour-vst3-scanner
SCRIPT="$PWD/tests/ardour/session_roundtrip.lua"

[ -d "$BUNDLE" ] || { echo "ardour-test: no VST3 bundle at $BUNDLE" >&2; exit 1; }
command -v ardour7-lua > /dev/null || { echo "ardour-test: ardour7-lua is missing (apt-get install ardour)" >&2; exit 1; }
[ -x "$SCANNER" ] || { echo "ardour-test: $SCANNER is missing" >&2; exit 1; }

# Ardour's configuration, plug-in cache and session live in a folder of their own.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
       XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The scanner writes the plug-in cache that Ardour reads; its exit status tells nothing, its
# output does.
SCAN_LOG="$WORK/scan.log"
LD_LIBRARY_PATH="/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    timeout 60 "$SCANNER" -f "$BUNDLE" > "$SCAN_LOG" 2>&1 || true
if ! grep -q "Found Plugin: Marrowfen Vorl" "$SCAN_LOG"; then
    echo "ardour-test: Ardour's VST3 scanner did not find the plug-in:" >&2
    cat "$SCAN_LOG" >&2
    exit 1
fi

# Globals for the session script, then the script itself.
RUNNER="$WORK/run.lua"
{
    printf 'vorl_session_dir = [==[%s]==]\n' "$WORK/session"
    printf 'vorl_bundle_dir = [==[%s]==]\n' "$(dirname "$BUNDLE")"
    printf 'dofile ([==[%s]==])\n' "$SCRIPT"
} > "$RUNNER"

LOG="$WORK/ardour.log"
status=0
timeout 120 ardour7-lua "$RUNNER" < /dev/null > "$LOG" 2>&1 || status=$?

grep "^VORL-ARDOUR" "$LOG" || true
if [ "$status" -ne 0 ] || ! grep -q "^VORL-ARDOUR PASS" "$LOG"; then
    echo "ardour-test: the session round trip failed (exit status $status); Ardour's output:" >&2
    tail -n 40 "$LOG" >&2
    exit 1
fi
