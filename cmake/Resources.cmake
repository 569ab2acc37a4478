# The editor's pictures and its fallback font, compiled into the plug-in.
#
# The PNG files in source/resources are drawn by our own generator (tools/imagegen) and committed;
# `cmake --build <dir> --target regenerate-images` redraws them in place, and a test checks that the
# generator still draws exactly the committed pixels.

# ---- The picture generator: JUCE graphics only, no display needed -----------------------------
juce_add_console_app(KorvendelImageGenerator PRODUCT_NAME "KorvendelImageGenerator")
target_sources(KorvendelImageGenerator PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tools/imagegen/ImageGenerator.cpp")
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/tools/imagegen/ImageGenerator.cpp")
target_include_directories(KorvendelImageGenerator SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
target_compile_definitions(KorvendelImageGenerator PRIVATE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_link_libraries(KorvendelImageGenerator PRIVATE juce::juce_graphics)

set(KORVENDEL_RESOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/source/resources")

add_custom_target(regenerate-images
    COMMAND KorvendelImageGenerator "${KORVENDEL_RESOURCE_DIR}/fonts" "${KORVENDEL_RESOURCE_DIR}"
    COMMENT "Drawing the editor's pictures into source/resources"
    VERBATIM)

# ---- Embedded data: namespace BinaryData, one symbol pair per file (e.g. digits-red32.png gives
# BinaryData::digitsred32_png and BinaryData::digitsred32_pngSize) ----------------------------------
set(KORVENDEL_PICTURES
    background.png gradgain64.png labelinput.png labeloutput.png labelstereofb.png
    labelshifterslink.png labelmono.png labelpingpong.png labelboth.png labellink.png
    labelrevlink.png labelpanlink.png
    knob96.png newknob64.png shadow96.png shadow64.png
    gradpitch96.png graddelay96.png gradlevel64.png gradpan64.png gradfeedback64.png
    gradhicut64.png gradlfo64.png
    labelpitch.png labeldelay.png labellevel.png labelpan.png labelfeedback.png labelhicut.png
    labellfo.png labelmicro.png labelmode.png labelflange.png labeloff.png
    rect_togglebutton.png levelmeter.png displayBackground.png digits-red32.png digits-red26.png
    toolbar.png korvendel_logo.png logo-192.png)

set(KORVENDEL_RESOURCE_FILES "")
foreach(picture ${KORVENDEL_PICTURES})
    list(APPEND KORVENDEL_RESOURCE_FILES "${KORVENDEL_RESOURCE_DIR}/${picture}")
endforeach()
list(APPEND KORVENDEL_RESOURCE_FILES
    "${KORVENDEL_RESOURCE_DIR}/fonts/Carlito-Regular.ttf"
    "${KORVENDEL_RESOURCE_DIR}/fonts/Carlito-Bold.ttf")

juce_add_binary_data(KorvendelResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${KORVENDEL_RESOURCE_FILES})

# JUCE 7.0.5 re-embeds only when its list of files changes, not when a file's content does: a
# changed picture re-runs the configure step, which rewrites that list, so the build embeds it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KORVENDEL_RESOURCE_FILES})

# Linked into the plug-in's shared object: position-independent, and its symbols stay inside.
set_target_properties(KorvendelResources PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

target_link_libraries(Korvendel PUBLIC KorvendelResources)
