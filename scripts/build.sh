#!/usr/bin/env bash
# Configures and builds everything (plug-in, tests, benchmarks, tools) once, in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VORL_BUILD_DIR:-build}"
JOBS="${VORL_JOBS:-$(nproc)}"

# ccache hits across clones in other folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS"
