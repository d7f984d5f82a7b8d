#!/usr/bin/env bash
# A newcomer's first command: installs what is missing, builds the plug-in, installs it into
# ~/.vst3 and renders a demo signal through it with the project's own VST3 test host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

BUILD_DIR="${VORL_BUILD_DIR:-build}"
BUNDLE="Marrowfen Vorl.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$BUNDLE"
cp -r "$BUILD_DIR/VST3/$BUNDLE" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/$BUNDLE"

mkdir -p out
"$BUILD_DIR/tools/vorl-host" info "$HOME/.vst3/$BUNDLE" > out/demo-info.txt
head -n 20 out/demo-info.txt
echo "(full listing in out/demo-info.txt)"
"$BUILD_DIR/tools/vorl-host" render "$HOME/.vst3/$BUNDLE" \
    --signal sweep --seconds 8 --rate 48000 --block 512 \
    --program 2 --bpm 120 --playing \
    --output out/demo-slow-orbit.wav
echo "Wrote out/demo-slow-orbit.wav"

# A picture of the product editor with audio running through "Gated Shimmer" (program 5), as the
# test host shows it on a private virtual display.
scripts/xvfb-run.sh "$BUILD_DIR/tools/vorl-host" snapshot "$HOME/.vst3/$BUNDLE" \
    --scale 1 --program 5 --seconds 3 --output out/editor-gated-shimmer.png
echo "Wrote out/editor-gated-shimmer.png"
