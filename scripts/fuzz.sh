#!/usr/bin/env bash
# Builds the state-reader fuzzer with clang (address + undefined + libFuzzer)
# and runs it for a bounded time.
#   FUZZ_SECONDS  how long to fuzz (default 60)
#   FUZZ_BUILD_DIR  build folder (default build-fuzz)
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTONVEIL_FUZZ=ON -DTONVEIL_BUILD_TESTS=OFF -DTONVEIL_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --target tonveil_state_fuzzer --parallel "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/corpus" "$work/artifacts"
cp "$root"/tests/fuzz/corpus/* "$work/corpus/" 2>/dev/null || true

# The processor reads and creates its default-settings file under HOME.
HOME="$work/home" DISPLAY=:none \
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build_dir/tests/fuzz/tonveil_state_fuzzer" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
        "$work/corpus"

echo "fuzz: $seconds s without findings"
