# KorvendelScreenshot: opens the editor in a real window on the X display and saves a picture of it.
# scripts/screenshot.sh runs it under Xvfb to make docs/editor.png; the test run checks that it works.
find_package(X11 REQUIRED)

set(KORVENDEL_SCREENSHOT_SOURCES
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/screenshot/EditorScreenshot.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/screenshot/WindowCapture.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/screenshot/WindowCapture.h")

add_executable(KorvendelScreenshot ${KORVENDEL_SCREENSHOT_SOURCES})
korvendel_own_warnings("${KORVENDEL_SCREENSHOT_SOURCES}")
target_link_libraries(KorvendelScreenshot PRIVATE Korvendel X11::X11)

if(KORVENDEL_TESTS)
    add_test(NAME EditorScreenshot.ShowsTheWholeDrawnEditor
             COMMAND KorvendelScreenshot "${CMAKE_BINARY_DIR}/test-scratch/screenshot/editor.png")
    # Its scratch home goes below the tests' scratch folder, not into the real temp folder.
    set_tests_properties(EditorScreenshot.ShowsTheWholeDrawnEditor PROPERTIES
        TIMEOUT 120
        ENVIRONMENT "TMPDIR=${CMAKE_BINARY_DIR}/test-scratch/screenshot")
endif()
