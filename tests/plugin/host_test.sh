#!/usr/bin/env bash
# Loads a built plug-in bundle through the headless host tool, as a host
# would, and checks what a host relies on: one "Bypass" parameter, mono and
# stereo layouts, the audio changed as the parameters ask, the master bypass
# passing audio through, and the state carried into a new instance.
#
# Usage: host_test.sh HOST_TOOL BUNDLE
set -euo pipefail

host=$1
bundle=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }
# The framework's LV2 hosting needs an absolute, normalised bundle path.
bundle=$(cd "$bundle" && pwd)

"$host" --plugin "$bundle" --list > "$work/list.txt"
cat "$work/list.txt"
count=$(grep -cE '^ +[0-9]+  ' "$work/list.txt" || true)
bypasses=$(grep -cE '^ +[0-9]+  Bypass +id ' "$work/list.txt" || true)

case "$bundle" in
    *.lv2)
        # LV2 gives every plug-in the host's own bypass as its "enabled"
        # port, which the framework's client ties to the plug-in's bypass
        # parameter; besides it, the twelve parameters, "Bypass" once.
        ours=$(grep -cE '^ +[0-9]+  Bypass +id des:.*:Bypass ' "$work/list.txt" || true)
        [ "$count" -eq 13 ] || fail "expected the enabled port and 12 parameters, found $count"
        [ "$ours" -eq 1 ] || fail "expected exactly one \"Bypass\" parameter of the plug-in, found $ours"
        grep -qE 'id sym:enabled ' "$work/list.txt" || fail "no enabled port"
        # The framework's LV2 client has fixed stereo ports.
        layouts="stereo" ;;
    *)
        # The wrapper publishes the plug-in's own "Bypass" as the host's
        # bypass and adds none of its own.
        [ "$count" -eq 12 ] || fail "expected 12 parameters, found $count"
        [ "$bypasses" -eq 1 ] || fail "expected exactly one \"Bypass\" parameter, found $bypasses"
        layouts="mono stereo" ;;
esac

# rms in dBFS of channel $2 of label $1 ("input"/"output") in host output $3
level() { awk -v label="$1" -v ch="ch$2" '$1 == label && $2 == ch { print $4 }' "$3"; }

# expect_gain FILE CHANNEL DB: output level minus input level is DB within 0.2 dB
expect_gain() {
    local in out
    in=$(level input "$2" "$1")
    out=$(level output "$2" "$1")
    if [ -z "$in" ] || [ -z "$out" ]; then fail "$1: no levels for channel $2"; return; fi
    awk -v i="$in" -v o="$out" -v d="$3" 'BEGIN { x = o - i - d; exit !(x < 0.2 && x > -0.2) }' \
        || fail "$1 ch$2: output $out dBFS for input $in dBFS, expected a change of $3 dB"
}

for layout in $layouts; do
    channels=1; [ "$layout" = stereo ] && channels=2
    common=(--plugin "$bundle" "--$layout" --signal sine --frequency 1000 --seconds 1 --output "$work/out.wav")

    # Both equalisers out of the way: only the output gain acts.
    "$host" "${common[@]}" PresetEQBypass=on CustomEQBypass=on gain=-6 > "$work/gain-$layout.txt" \
        || fail "$layout: processing with gain -6 failed"
    cat "$work/gain-$layout.txt"
    grep -q "layout  $layout" "$work/gain-$layout.txt" || fail "$layout: the host did not run the $layout layout"
    for ((ch = 1; ch <= channels; ++ch)); do expect_gain "$work/gain-$layout.txt" "$ch" -6; done

    # A macro gain at its band's centre, the rest bypassed.
    "$host" "${common[@]}" --frequency 2500 PresetEQBypass=on UpperMid=6 > "$work/mid-$layout.txt" \
        || fail "$layout: processing with Upper Mid +6 failed"
    for ((ch = 1; ch <= channels; ++ch)); do expect_gain "$work/mid-$layout.txt" "$ch" 6; done

    # The master bypass passes everything through unchanged.
    "$host" "${common[@]}" Bypass=on gain=-6 Sub=6 > "$work/bypass-$layout.txt" \
        || fail "$layout: processing with Bypass on failed"
    for ((ch = 1; ch <= channels; ++ch)); do expect_gain "$work/bypass-$layout.txt" "$ch" 0; done

    # State carried into a fresh instance through the host's state calls.
    # The framework's LV2 hosting reports a restored instance's parameter
    # values only once the plug-in has sent them back from a processed
    # block, so the tool's immediate comparison cannot judge LV2; the
    # round trip is checked on VST3.
    case "$bundle" in *.lv2) continue ;; esac
    "$host" "${common[@]}" --roundtrip Speaker=R30 Earpad=P60 Timbre=Natural Sub=3 gain=-2.5 PresetEQBypass=on \
        > "$work/state-$layout.txt" || fail "$layout: state round trip failed"
    cat "$work/state-$layout.txt"
done

# The plug-in's own editor, opened by the host in a real (virtual) X server
# as it is when the user shows the plug-in: a fresh instance's editor is
# 742 x 420.
if command -v xvfb-run > /dev/null; then
    xvfb-run -a -s "-screen 0 1280x720x24" "$host" --plugin "$bundle" --seconds 0.1 --output "$work/editor.wav" --editor \
        > "$work/editor.txt" 2>&1 || fail "opening the editor failed"
    grep -E '^editor ' "$work/editor.txt" || true
    grep -qE '^editor  742 x 420$' "$work/editor.txt" || fail "the editor did not open at 742 x 420"
else
    fail "xvfb-run is missing (scripts/setup.sh installs it)"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all host checks passed for $bundle"
