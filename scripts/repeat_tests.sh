#!/usr/bin/env bash
# Runs the built test suite over and over, as scripts/test.sh runs it (ctest,
# as many at once as there are CPUs), and tallies which tests failed, so that
# a test that fails one run in twenty shows up. Builds nothing.
# Usage: scripts/repeat_tests.sh [runs]           (default 10 runs)
#   BUILD_DIR   build folder (default: build)
#   BUSY        busy processes kept running beside the suite (default 0), one
#               per CPU being a loaded machine
#   LOG_DIR     where each run's output is kept (default: a new temporary one)
# Prints, per run, its failing tests, then each failing test with its count;
# within the OnScreen lane, also the failing Google Test names. Exits 1 when
# any run failed.
set -uo pipefail

cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
runs=${1:-10}
busy=${BUSY:-0}
log_dir=${LOG_DIR:-$(mktemp -d /tmp/repeat_tests.XXXXXX)}
mkdir -p "$log_dir"

busy_pids=()
stop_busy() {
    for pid in "${busy_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    wait "${busy_pids[@]}" 2>/dev/null
}
trap stop_busy EXIT

for _ in $(seq "$busy"); do
    (while :; do :; done) &
    busy_pids+=("$!")
done

failed_runs=0

for run in $(seq "$runs"); do
    log="$log_dir/run$run.log"
    (cd "$build_dir" && DISPLAY=:none ctest --output-on-failure --parallel "$(nproc)" >"$log" 2>&1)

    # ctest lists the failing tests after "The following tests FAILED:".
    failing=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' \
        | sed -E 's/^\s+[0-9]+ - ([^ ]+).*/\1/')
    inner=$(grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | grep -v ' listed below' \
        | sed -E 's/^\[  FAILED  \] ([^ ,]+).*/\1/' | sort -u)

    if [ -n "$failing" ]; then
        failed_runs=$((failed_runs + 1))
        echo "run $run: FAILED $(echo $failing)"
        echo "$failing" >>"$log_dir/failing.txt"
        [ -n "$inner" ] && echo "$inner" | sed 's/^/    gtest: /' && echo "$inner" >>"$log_dir/inner.txt"
    else
        echo "run $run: passed ($(grep -E 'Total Test time' "$log" | sed -E 's/.*= *//'))"
    fi
done

echo "== $failed_runs of $runs runs failed (busy processes: $busy; logs in $log_dir)"

if [ -s "$log_dir/failing.txt" ]; then
    echo "== failing ctest names:"
    sort "$log_dir/failing.txt" | uniq -c | sort -rn
fi

if [ -s "$log_dir/inner.txt" ]; then
    echo "== failing Google Test names:"
    sort "$log_dir/inner.txt" | uniq -c | sort -rn
fi

[ "$failed_runs" -eq 0 ]
