#!/usr/bin/env bash
# Installs what is missing, configures, builds everything, fuzzes the state
# reader for a bounded time and runs the tests.
# Usage: scripts/test.sh [extra cmake arguments]
#   BUILD_DIR     build folder (default: build)
#   FUZZ_SECONDS  fuzzing time (default 60; 0 skips the fuzzer)
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${BUILD_DIR:-build}

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" --parallel "$(nproc)"

# The fuzzer runs first so that the test summary closes the output.
if [ "${FUZZ_SECONDS:-60}" != "0" ]; then
    bash "$root/scripts/fuzz.sh"
fi

cd "$build_dir"
DISPLAY=:none ctest --output-on-failure --parallel "$(nproc)"
