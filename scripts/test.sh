#!/usr/bin/env bash
# Runs every test: builds once (installing what is missing), runs the fuzz targets and the
# threading stress test in their sanitizer builds, CTest over the whole suite, then a session
# round trip of the plug-in in Ardour.
#   VORL_SKIP_SANITIZERS=1   skip the fuzz and ThreadSanitizer runs (a quick local run)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

BUILD_DIR="${VORL_BUILD_DIR:-build}"
JOBS="${VORL_JOBS:-$(nproc)}"

# Tests never touch the real home folder (the compiler cache stays where it is).
if command -v ccache > /dev/null; then
    CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
    export CCACHE_DIR
fi
SANDBOX="$(mktemp -d)"
trap 'rm -rf "$SANDBOX"' EXIT
export HOME="$SANDBOX/home" XDG_CONFIG_HOME="$SANDBOX/config" XDG_DATA_HOME="$SANDBOX/data" \
       XDG_CACHE_HOME="$SANDBOX/cache" XDG_DOCUMENTS_DIR="$SANDBOX/home/Documents"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

if [ "${VORL_SKIP_SANITIZERS:-0}" != "1" ]; then
    scripts/fuzz.sh
    scripts/tsan.sh
fi

# The kit and editor tests open windows: the whole suite runs on a private virtual display.
scripts/xvfb-run.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

# A real host: a session round trip in Ardour, headless. JUCE connects to DISPLAY, or to :0 when
# none is set, so the run gets a private display that lives as long as it does.
scripts/xvfb-run.sh scripts/ardour-test.sh
