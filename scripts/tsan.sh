#!/usr/bin/env bash
# Builds the threading stress tests in build-tsan/ (clang-14 with ThreadSanitizer; see
# cmake/VorlSanitizers.cmake) and runs them for a bounded time. The processor's: the audio thread
# processes blocks with the host tempo changing from block to block, while the message thread
# loads programs and presets, undoes, redoes, randomises, sets Vary and ticks and paints the
# modulator preview, and a host thread saves and restores the state. The VST3 module's, built the
# same way, in the SDK host without a run loop: the module's own thread calls the host's handler
# while the host's UI thread keeps calling and its audio thread processes. Fails on any data race,
# lock-order inversion or failed check.
#
#   STRESS_SECONDS        seconds to run the processor's test (default 30)
#   HOST_STRESS_SECONDS   seconds to run the VST3 module's in the SDK host (default 20)
#   VORL_JOBS             build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VORL_TSAN_BUILD_DIR:-build-tsan}"
STRESS_SECONDS="${STRESS_SECONDS:-30}"
HOST_STRESS_SECONDS="${HOST_STRESS_SECONDS:-20}"
JOBS="${VORL_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORL_TSAN=ON -DVORL_BUILD_TESTS=OFF -DVORL_BUILD_BENCH=OFF > "$BUILD_DIR.configure.log" 2>&1 \
    || { cat "$BUILD_DIR.configure.log"; exit 1; }
cmake --build "$BUILD_DIR" --target vorl_stress vorl_host_stress -j "$JOBS"

# Races inside JUCE that are known to be benign would be listed in tests/stress/tsan.supp (none
# are needed today); never suppress this project's own code.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
[ -f tests/stress/tsan.supp ] && TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/stress/tsan.supp"
export TSAN_OPTIONS

"$BUILD_DIR/stress/vorl_stress" "$STRESS_SECONDS"
"$BUILD_DIR/stress/vorl_host_stress" "$HOST_STRESS_SECONDS"
echo "thread stress: 2 passed, 0 failed"
