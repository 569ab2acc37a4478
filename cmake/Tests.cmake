# Test programs (GoogleTest through CTest).
#
# KorvendelTests links the plug-in's own static library, so it tests the objects the plug-in runs.
# KorvendelHostTests carries its own JUCE with VST3 hosting and loads the built bundle like a host.
# Every test process works in a scratch folder of its own below the build tree (see TestMain.cpp).
find_package(GTest REQUIRED)
find_package(X11 REQUIRED)
include(GoogleTest)

set(KORVENDEL_TEST_ROOT "${CMAKE_BINARY_DIR}/test-scratch")

file(GLOB_RECURSE KORVENDEL_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.h")
set(KORVENDEL_TEST_COMMON
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/common/TestMain.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/common/TestEnvironment.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/common/TestEnvironment.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/common/XErrorHandler.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/common/XUserInput.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/common/XUserInput.h")

add_executable(KorvendelTests ${KORVENDEL_TEST_SOURCES} ${KORVENDEL_TEST_COMMON})
korvendel_own_warnings("${KORVENDEL_TEST_SOURCES};${KORVENDEL_TEST_COMMON}")
target_include_directories(KorvendelTests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
# FFTW's single-precision library (Debian's libfftw3-dev): the reference the splice transforms are
# compared with.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
# X11's test extension (XTest) clicks and types as a user's mouse and keyboard do.
target_link_libraries(KorvendelTests PRIVATE Korvendel GTest::gtest X11::X11 X11::Xtst PkgConfig::FFTW3F)
target_compile_definitions(KorvendelTests PRIVATE
    KORVENDEL_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    KORVENDEL_TEST_ROOT="${KORVENDEL_TEST_ROOT}")

gtest_discover_tests(KorvendelTests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KORVENDEL_TEST_ROOT=${KORVENDEL_TEST_ROOT}" TIMEOUT 300)

# ---- Host-level tests: load the built bundle through JUCE's own VST3 hosting -------------------
file(GLOB KORVENDEL_HOST_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/*.cpp")
juce_add_console_app(KorvendelHostTests PRODUCT_NAME "KorvendelHostTests")
target_sources(KorvendelHostTests PRIVATE ${KORVENDEL_HOST_TEST_SOURCES} ${KORVENDEL_TEST_COMMON})
korvendel_own_warnings("${KORVENDEL_HOST_TEST_SOURCES}")
# The tests and, for a few constants of ours (the number of parameters and of built-in presets),
# the source folder; the host tests link none of our code.
target_include_directories(KorvendelHostTests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}/source")
target_include_directories(KorvendelHostTests SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
target_link_libraries(KorvendelHostTests PRIVATE
    juce::juce_audio_processors
    GTest::gtest X11::X11 X11::Xtst)
target_compile_definitions(KorvendelHostTests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    KORVENDEL_TEST_ROOT="${KORVENDEL_TEST_ROOT}"
    KORVENDEL_ARDOUR_SCRIPTS="${CMAKE_CURRENT_SOURCE_DIR}/tests/host/ardour"
    KORVENDEL_VST3_BUNDLE="$<TARGET_GENEX_EVAL:Korvendel_VST3,$<TARGET_PROPERTY:Korvendel_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
add_dependencies(KorvendelHostTests Korvendel_VST3)

gtest_discover_tests(KorvendelHostTests
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "-Ardour.*"
    TEST_LIST KorvendelHostTests_JUCE
    PROPERTIES ENVIRONMENT "KORVENDEL_TEST_ROOT=${KORVENDEL_TEST_ROOT}" TIMEOUT 300)

# The Ardour tests run Ardour's headless Lua session tool (Debian's ardour package) as child
# processes (a scan, a save and a reopen, a minute at most each); a test takes some seconds.
gtest_discover_tests(KorvendelHostTests
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "Ardour.*"
    TEST_LIST KorvendelHostTests_Ardour
    PROPERTIES ENVIRONMENT "KORVENDEL_TEST_ROOT=${KORVENDEL_TEST_ROOT}" TIMEOUT 180)

# ---- The picture check runs our image generator into a scratch folder ---------------------------
if(TARGET KorvendelImageGenerator)
    add_dependencies(KorvendelTests KorvendelImageGenerator)
    target_compile_definitions(KorvendelTests PRIVATE
        KORVENDEL_IMAGE_GENERATOR="$<TARGET_FILE:KorvendelImageGenerator>")
endif()

# ---- The source folders include only folders of lower layers ------------------------------------
add_test(NAME SourceLayers.FoldersIncludeOnlyLowerLayers
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/source
            -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckLayers.cmake")
