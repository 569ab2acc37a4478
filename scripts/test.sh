#!/usr/bin/env bash
# Installs the dependencies of the plug-in and of the tests, builds the plug-in, the tests and the
# benchmarks, and runs the whole test suite. Tests that open windows get a virtual X display; every
# test works in a scratch folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh test

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKORVENDEL_WERROR=ON
cmake --build "$build"

# The tests run one at a time: they share one virtual display, and a window that another test
# process puts up takes the keyboard focus away (the tool bar's name field, open menus).
cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" ctest --output-on-failure --no-tests=error "$@"
