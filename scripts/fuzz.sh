#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ (clang-14 with libFuzzer and the address and
# undefined-behaviour sanitizers; see cmake/VorlSanitizers.cmake) and runs each target for a
# bounded time, both at once. Fails on any crash, hang, leak, memory blow-up or sanitizer report.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_MAX_LEN   largest input in bytes (default 65536)
#   VORL_JOBS      build jobs (default: all cores)
#
# Seeds: states of real instances (fresh, every program with Vary, seeded Randomise, the
# variants the readers accept), made by the targets' --make-seeds step, plus the inputs kept in
# tests/fuzz/regressions/. Findings land in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VORL_FUZZ_BUILD_DIR:-build-fuzz}"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
FUZZ_MAX_LEN="${FUZZ_MAX_LEN:-65536}"
JOBS="${VORL_JOBS:-$(nproc)}"
TARGETS=(host_state user_preset)

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORL_FUZZ=ON -DVORL_BUILD_TESTS=OFF -DVORL_BUILD_BENCH=OFF > "$BUILD_DIR.configure.log" 2>&1 \
    || { cat "$BUILD_DIR.configure.log"; exit 1; }
cmake --build "$BUILD_DIR" --target "${TARGETS[@]/#/fuzz_}" -j "$JOBS"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

rm -rf "$BUILD_DIR/artifacts"
mkdir -p "$BUILD_DIR/artifacts"

pids=()
for target in "${TARGETS[@]}"; do
    corpus="$BUILD_DIR/corpus/$target"
    rm -rf "$corpus"
    "$BUILD_DIR/fuzz/fuzz_$target" --make-seeds="$corpus"
    mkdir -p "tests/fuzz/regressions/$target"
    "$BUILD_DIR/fuzz/fuzz_$target" \
        -max_total_time="$FUZZ_SECONDS" -max_len="$FUZZ_MAX_LEN" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -timeout=25 -dict=tests/fuzz/state.dict -print_final_stats=1 \
        -artifact_prefix="$BUILD_DIR/artifacts/$target-" \
        "$corpus" "tests/fuzz/regressions/$target" > "$BUILD_DIR/fuzz-$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!TARGETS[@]}"; do
    target="${TARGETS[$i]}"
    if wait "${pids[$i]}"; then
        echo "fuzz_$target: $(grep -E '^Done [0-9]+ runs' "$BUILD_DIR/fuzz-$target.log" | tail -1)"
    else
        status=1
        echo "fuzz_$target FAILED; log $BUILD_DIR/fuzz-$target.log, inputs in $BUILD_DIR/artifacts/:"
        tail -n 60 "$BUILD_DIR/fuzz-$target.log"
    fi
done

if [ "$status" -eq 0 ] && [ -n "$(ls -A "$BUILD_DIR/artifacts")" ]; then
    echo "fuzzing left inputs in $BUILD_DIR/artifacts/"
    status=1
fi
[ "$status" -eq 0 ] && echo "fuzzing: ${#TARGETS[@]} passed, 0 failed"
exit "$status"
