#!/usr/bin/env bash
# Builds the unit tests with a sanitizer and runs them (all, or those a GoogleTest filter names).
#   bash scripts/sanitize.sh thread  'ToolBarTest.*Thread*:ToolBarTest.ToolBarsComeAndGo*'
#   bash scripts/sanitize.sh address 'ToolBar*'
# Not part of CI: a sanitizer build of JUCE takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-thread}
filter=${2:-*}
case "$kind" in
    thread) flags="-fsanitize=thread" ;;
    address) flags="-fsanitize=address,undefined -fno-omit-frame-pointer" ;;
    *) echo "usage: $0 thread|address [gtest filter]" >&2; exit 2 ;;
esac

build=build/${kind}-sanitizer
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVENDEL_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1 $flags" -DCMAKE_C_FLAGS_DEBUG="-g -O1 $flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
cmake --build "$build" --target KorvendelTests -j "${JOBS:-6}"

mkdir -p "$build/test-scratch"
export KORVENDEL_TEST_ROOT="$PWD/$build/test-scratch"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1 halt_on_error=1}"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$build/KorvendelTests" --gtest_filter="$filter"
