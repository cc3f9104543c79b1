#!/usr/bin/env bash
# Sets up the machine, builds the plug-in in Release, installs the VST3 and
# LV2 bundles into ~/.vst3 and ~/.lv2, and runs the installed VST3 through the
# headless host tool on a generated test signal, printing input and output
# levels: once with the default settings, once with the R20 speaker unit, once
# in mono, and once through the LV2 bundle. With a display, the Standalone
# starts as well.
#
# Usage: scripts/run.sh            (set NO_STANDALONE=1 to skip the Standalone)
#   BUILD_DIR   build folder (default: build)
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${BUILD_DIR:-build}

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "$(nproc)"

artefacts="$build_dir/Tonveil_artefacts/Release"
vst3_bundle="$artefacts/VST3/Halvo Tonveil.vst3"
lv2_bundle="$artefacts/LV2/Halvo Tonveil.lv2"
standalone="$artefacts/Standalone/Halvo Tonveil"
host="$build_dir/tools/host/tonveil_host_artefacts/Release/tonveil_host"

for path in "$vst3_bundle" "$lv2_bundle" "$host"; do
    if [ ! -e "$path" ]; then
        echo "run: $path was not built" >&2
        exit 1
    fi
done

# Replace, never merge, so no file of an older build stays behind.
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Halvo Tonveil.vst3" "$HOME/.lv2/Halvo Tonveil.lv2"
cp -R "$vst3_bundle" "$HOME/.vst3/"
cp -R "$lv2_bundle" "$HOME/.lv2/"
echo "run: installed $HOME/.vst3/Halvo Tonveil.vst3 and $HOME/.lv2/Halvo Tonveil.lv2"

out_dir="$build_dir/run-output"
mkdir -p "$out_dir"

echo
echo "== Default settings (R10, P40, Transparent), VST3 =="
"$host" --plugin "$HOME/.vst3/Halvo Tonveil.vst3" --output "$out_dir/default.wav"

echo
echo "== Speaker R20, Sub +3 dB, VST3 =="
"$host" --plugin "$HOME/.vst3/Halvo Tonveil.vst3" --output "$out_dir/r20.wav" Speaker=R20 Sub=3

echo
echo "== Mono, pink noise, Timbre Natural, gain -6 dB, state carried into a new instance, VST3 =="
"$host" --plugin "$HOME/.vst3/Halvo Tonveil.vst3" --mono --signal noise --roundtrip --output "$out_dir/mono.wav" \
    Timbre=Natural gain=-6

# The framework's LV2 build has fixed stereo ports, so the LV2 pass is stereo.
echo
echo "== Default settings, LV2 =="
"$host" --plugin "$HOME/.lv2/Halvo Tonveil.lv2" --output "$out_dir/lv2.wav"

# The editor as the user sees it, drawn without a display.
snapshot="$build_dir/tools/snapshot/tonveil_snapshot"
if [ -x "$snapshot" ]; then
    echo
    echo "== The editor (R20, Sub +3 dB) =="
    DISPLAY="${DISPLAY:-:none}" "$snapshot" "$out_dir/editor.png" 1060 Speaker=1 Sub=3
fi

if [ -n "${DISPLAY:-}" ] && [ "${DISPLAY}" != ":none" ] && [ -z "${NO_STANDALONE:-}" ] && [ -x "$standalone" ]; then
    echo
    echo "run: starting the Standalone ($standalone)"
    "$standalone" &
fi
