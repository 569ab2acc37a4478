#!/usr/bin/env bash
# Installs what building the plug-in needs, builds Korvendel (Release) and installs Korvendel.vst3
# into ~/.vst3. The test tools (GoogleTest, Xvfb, Ardour) are left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh build

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVENDEL_TESTS=OFF -DKORVENDEL_BENCH=OFF
cmake --build "$build" --target Korvendel_VST3

bundle="$build/Korvendel_artefacts/Release/VST3/Korvendel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Korvendel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Korvendel.vst3"
