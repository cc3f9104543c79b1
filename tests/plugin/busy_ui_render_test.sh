#!/usr/bin/env bash
# An offline render on a host's worker thread, started while the host's main
# thread (the plug-in's message thread, since another instance's editor is
# open) computes without dispatching for longer than the plug-in waits for
# its message thread, must come out sample for sample as the same render
# beside a main thread that keeps dispatching: no silent block, no missing
# or doubled ramp. The host tool's --offline-while-ui-busy does both renders
# in one process and fails on any difference.
#
# Usage: busy_ui_render_test.sh HOST_TOOL BUNDLE BUSY_SECONDS
set -euo pipefail

host=$1
bundle=$2
busy=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }
command -v xvfb-run > /dev/null || { echo "xvfb-run is missing (scripts/setup.sh installs it)" >&2; exit 1; }
# The framework's LV2 hosting needs an absolute, normalised bundle path.
bundle=$(cd "$bundle" && pwd)

status=0
xvfb-run -a -s "-screen 0 1280x720x24" "$host" --plugin "$bundle" --offline-while-ui-busy "$busy" \
    --output "$work/busy.wav" > "$work/report.txt" 2>&1 || status=$?
cat "$work/report.txt"

if [ "$status" -ne 0 ]; then
    echo "FAIL: the render beside a busy main thread (exit code $status)" >&2
    exit 1
fi
grep -q '^compare the busy render is identical to the free one' "$work/report.txt" \
    || { echo "FAIL: no comparison in the report" >&2; exit 1; }
echo "the render beside a main thread busy for $busy s is identical to the free one"
