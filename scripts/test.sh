#!/usr/bin/env bash
# Runs every test: builds once (installing what is missing), then CTest over the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

BUILD_DIR="${VORL_BUILD_DIR:-build}"
JOBS="${VORL_JOBS:-$(nproc)}"

# Tests never touch the real home folder.
SANDBOX="$(mktemp -d)"
trap 'rm -rf "$SANDBOX"' EXIT
export HOME="$SANDBOX/home" XDG_CONFIG_HOME="$SANDBOX/config" XDG_DATA_HOME="$SANDBOX/data" \
       XDG_CACHE_HOME="$SANDBOX/cache" XDG_DOCUMENTS_DIR="$SANDBOX/home/Documents"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
