# Benchmark programs: built with the plug-in, never run by ctest. Measure in a Release build:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVENDEL_TESTS=OFF
#   cmake --build build/release --target KorvendelBench && build/release/KorvendelBench
add_executable(KorvendelBench "${CMAKE_CURRENT_SOURCE_DIR}/bench/ProcessorBench.cpp")
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/bench/ProcessorBench.cpp")
target_link_libraries(KorvendelBench PRIVATE Korvendel)

# The shifter modules on their own, with the worst block at 192 kHz and extreme sample rates:
#   cmake --build build/release --target ShifterModuleBench && build/release/ShifterModuleBench
add_executable(ShifterModuleBench "${CMAKE_CURRENT_SOURCE_DIR}/bench/ShifterModuleBench.cpp")
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/bench/ShifterModuleBench.cpp")
target_link_libraries(ShifterModuleBench PRIVATE Korvendel)

# Bit-for-bit comparison of two builds over a table of settings (see the program's header):
#   cmake --build build/release --target KorvendelRenderTable && build/release/KorvendelRenderTable out.raw
add_executable(KorvendelRenderTable "${CMAKE_CURRENT_SOURCE_DIR}/bench/RenderTable.cpp")
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/bench/RenderTable.cpp")
target_link_libraries(KorvendelRenderTable PRIVATE Korvendel)
