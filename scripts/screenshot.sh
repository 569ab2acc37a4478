#!/usr/bin/env bash
# Regenerates docs/editor.png: builds the screenshot tool, which opens the editor in a real window
# on a virtual X display (Xvfb) at scale 1 and saves a picture of that window. No display needed.
#   bash scripts/screenshot.sh [out.png]
set -euo pipefail
cd "$(dirname "$0")/.."

# The test build's dependencies, Xvfb among them.
bash scripts/setup-deps.sh test

# The same build folder and settings as scripts/test.sh, so the two share one build.
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKORVENDEL_WERROR=ON
cmake --build "$build" --target KorvendelScreenshot

out=${1:-docs/editor.png}
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$build/KorvendelScreenshot" "$out"
