#!/usr/bin/env bash
# Reads the built LV2 bundle through lilv, as LV2 hosts do, and checks that
# every entry of every switch and choice carries the value that selects it
# within the range the parameter declares: what a host sends when the user
# picks that entry from a menu.
#
# Usage: lv2_scale_points_test.sh READER BUNDLE
set -euo pipefail

reader=$1
bundle=$2

actual=$("$reader" "$bundle" urn:orvane:tonveil)

# parameter <tab> minimum <tab> maximum <tab> label <tab> value, sorted by
# parameter and value.
expected=$(printf '%s\n' \
    "urn:orvane:tonveil:Bypass	0	1	Off	0" \
    "urn:orvane:tonveil:Bypass	0	1	On	1" \
    "urn:orvane:tonveil:CustomEQBypass	0	1	Off	0" \
    "urn:orvane:tonveil:CustomEQBypass	0	1	On	1" \
    "urn:orvane:tonveil:Earpad	0	1	P40	0" \
    "urn:orvane:tonveil:Earpad	0	1	P60	1" \
    "urn:orvane:tonveil:PresetEQBypass	0	1	Off	0" \
    "urn:orvane:tonveil:PresetEQBypass	0	1	On	1" \
    "urn:orvane:tonveil:Speaker	0	2	R10	0" \
    "urn:orvane:tonveil:Speaker	0	2	R20	1" \
    "urn:orvane:tonveil:Speaker	0	2	R30	2" \
    "urn:orvane:tonveil:Timbre	0	1	Transparent	0" \
    "urn:orvane:tonveil:Timbre	0	1	Natural	1")

echo "$actual"

if [ "$actual" != "$expected" ]; then
    echo "FAIL: the scale points differ from the parameters' entries:" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
fi

echo "every scale point selects its entry"
