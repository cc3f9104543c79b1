#!/usr/bin/env bash
# Loads a built plug-in bundle through the headless host tool, as a host
# would, and checks what a host relies on: one "Bypass" parameter, mono and
# stereo layouts, the audio changed as the parameters ask, the master bypass
# (and in LV2 the host's enable port) passing audio through bit for bit, the
# choices selected by the values the bundle gives their entries, and the
# state carried into a new instance.
#
# Usage: host_test.sh HOST_TOOL BUNDLE [REFERENCE_VST3_BUNDLE]
# With an LV2 bundle, the VST3 bundle (if given) is the reference that each
# choice entry's audio is compared with.
set -euo pipefail

host=$1
bundle=$2
reference=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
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
        # port; besides it, the twelve parameters, "Bypass" once, which
        # stays the plug-in's own switch.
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

    # The master bypass passes everything through bit for bit, on every
    # block, and is still on afterwards. In LV2 the plug-in's "Bypass" and
    # the host's enable port (which the framework's hosting shows as a
    # parameter of the same name) are two switches, set here by identifier;
    # each passes the audio through on its own.
    sox -n -r 48000 -c "$channels" -b 32 -e floating-point "$work/noise-$layout.wav" synth 1 pinknoise vol 0.5
    case "$bundle" in
        *.lv2) switches=("des:urn:orvane:tonveil:Bypass=on" "sym:enabled=on") ;;
        *) switches=("Bypass=on") ;;
    esac
    for switch in "${switches[@]}"; do
        "$host" --plugin "$bundle" "--$layout" --input "$work/noise-$layout.wav" --output "$work/through.wav" \
            "$switch" gain=-6 Sub=6 > "$work/through.txt" || { fail "$layout: processing with $switch failed"; continue; }
        difference=$(python3 "$here/wav_difference.py" "$work/noise-$layout.wav" "$work/through.wav") \
            || { fail "$layout $switch: output not comparable with the input"; continue; }
        echo "bypass  $layout $switch: output ${difference#* } to the input"
        [ "${difference#* }" = identical ] || fail "$layout $switch: output differs from the input by up to ${difference% *}"
        grep -qiE "^holds +Bypass = on$" "$work/through.txt" \
            || fail "$layout $switch: did not stay on ($(grep -E "^holds +Bypass " "$work/through.txt"))"
    done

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

# Every choice entry chosen by the value the bundle gives it, as hosts that
# offer the entries as a menu do: the plug-in reports the entry back, and the
# audio is that of the same entry chosen through the reference VST3 bundle.
# Speaker R10 and R20 sound different (so a wrong entry is heard), as do the
# two entries of Earpad and of Timbre.
case "$bundle" in
    *.lv2)
        if [ -n "$reference" ]; then
            reference=$(cd "$reference" && pwd)
            sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/choice-in.wav" synth 1 pinknoise vol 0.5
            run_choice() { # BUNDLE OUTPUT SETTING...
                local plugin=$1 output=$2
                shift 2
                "$host" --plugin "$plugin" --stereo --input "$work/choice-in.wav" --output "$output" \
                    CustomEQBypass=on "$@"
            }
            distinct() { # A.wav B.wav: fail unless they differ audibly
                local d
                d=$(python3 "$here/wav_difference.py" "$1" "$2" 0.1)
                awk -v d="${d% *}" 'BEGIN { exit !(d > 1e-3) }' || fail "$(basename "$1") and $(basename "$2") sound alike"
            }
            for setting in Speaker=R10 Speaker=R20 Speaker=R30 Earpad=P40 Earpad=P60 Timbre=Transparent Timbre=Natural; do
                name=${setting%%=*}
                entry=${setting#*=}
                run_choice "$bundle" "$work/lv2-$name-$entry.wav" "$setting" > "$work/lv2-$setting.txt" \
                    || { fail "LV2 $setting failed"; continue; }
                run_choice "$reference" "$work/vst3-$name-$entry.wav" "$setting" > "$work/vst3-$setting.txt" \
                    || { fail "VST3 $setting failed"; continue; }
                grep -qE "^holds +$name = $entry$" "$work/lv2-$setting.txt" \
                    || fail "LV2 $setting: the plug-in holds $(grep -E "^holds +$name " "$work/lv2-$setting.txt")"
                difference=$(python3 "$here/wav_difference.py" "$work/lv2-$name-$entry.wav" "$work/vst3-$name-$entry.wav" 0.1) \
                    || { fail "LV2 $setting: output not comparable"; continue; }
                echo "choice  $setting: LV2 and VST3 differ by up to ${difference% *}"
                awk -v d="${difference% *}" 'BEGIN { exit !(d <= 1e-5) }' \
                    || fail "LV2 $setting sounds different from VST3 $setting (by up to ${difference% *})"
            done
            distinct "$work/vst3-Speaker-R10.wav" "$work/vst3-Speaker-R20.wav"
            distinct "$work/vst3-Speaker-R20.wav" "$work/vst3-Speaker-R30.wav"
            distinct "$work/vst3-Earpad-P40.wav" "$work/vst3-Earpad-P60.wav"
            distinct "$work/vst3-Timbre-Transparent.wav" "$work/vst3-Timbre-Natural.wav"
        else
            fail "no reference VST3 bundle given for the LV2 choice checks"
        fi ;;
esac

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
