#!/usr/bin/env bash
# Installs what is missing, configures, builds everything and runs the tests.
# Usage: scripts/test.sh [extra cmake arguments]
#   BUILD_DIR   build folder (default: build)
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${BUILD_DIR:-build}

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" --parallel "$(nproc)"

cd "$build_dir"
DISPLAY=:none ctest --output-on-failure --parallel "$(nproc)"
