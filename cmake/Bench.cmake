# Benchmark programs: built with the plug-in, never run by ctest. Measure in a Release build:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVENDEL_TESTS=OFF -DKORVENDEL_BENCH=ON
#   cmake --build build/release --target KorvendelBench ShifterModuleBench
#   build/release/KorvendelBench [--core N] [--no-avx512] [--quick]
# SoundTouch (Debian's libsoundtouch-dev, installed by scripts/setup-deps.sh test) is the yardstick the
# processor benchmark measures itself against; only the benchmarks link it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)

set(KORVENDEL_BENCH_TOOLS "${CMAKE_CURRENT_SOURCE_DIR}/bench/BenchTools.cpp")
if(KORVENDEL_NO_AVX512)
    # So that the programs name the kernels the search was built with.
    set_source_files_properties(${KORVENDEL_BENCH_TOOLS} PROPERTIES COMPILE_DEFINITIONS KORVENDEL_NO_AVX512=1)
endif()

# The whole processor: its cost against SoundTouch's, the worst block of every setting, the first blocks
# after events and the quiet feedback tail.
add_executable(KorvendelBench "${CMAKE_CURRENT_SOURCE_DIR}/bench/ProcessorBench.cpp" ${KORVENDEL_BENCH_TOOLS})
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/bench/ProcessorBench.cpp;${KORVENDEL_BENCH_TOOLS}")
target_link_libraries(KorvendelBench PRIVATE Korvendel PkgConfig::SOUNDTOUCH)

# The shifter modules on their own: the worst block at 192 kHz and extreme sample rates, and the
# splice search alone.
add_executable(ShifterModuleBench "${CMAKE_CURRENT_SOURCE_DIR}/bench/ShifterModuleBench.cpp" ${KORVENDEL_BENCH_TOOLS})
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/bench/ShifterModuleBench.cpp")
target_link_libraries(ShifterModuleBench PRIVATE Korvendel)

# Bit-for-bit comparison of two builds over a table of settings (see the program's header):
#   cmake --build build/release --target KorvendelRenderTable && build/release/KorvendelRenderTable out.raw
add_executable(KorvendelRenderTable "${CMAKE_CURRENT_SOURCE_DIR}/bench/RenderTable.cpp")
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/bench/RenderTable.cpp")
target_link_libraries(KorvendelRenderTable PRIVATE Korvendel)

# One cold block on its own, for a cache simulator (see the program's header):
#   build/release/KorvendelColdProbe up-chord program --runs 7
add_executable(KorvendelColdProbe "${CMAKE_CURRENT_SOURCE_DIR}/bench/ColdBlockProbe.cpp" ${KORVENDEL_BENCH_TOOLS})
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/bench/ColdBlockProbe.cpp")
target_link_libraries(KorvendelColdProbe PRIVATE Korvendel)

# Bound at load as the plug-in is (-z now), so that no timed block pays for a symbol's first call.
foreach(program KorvendelBench ShifterModuleBench KorvendelRenderTable KorvendelColdProbe)
    target_link_options(${program} PRIVATE "LINKER:-z,now")
endforeach()
