# Built-in presets. tools/presets/FactoryPresets.json is the readable source; a small generator
# linked to juce_core turns it into binary value trees in a generated source of the Korvendel
# library (the table factoryPresetTable).
add_executable(KorvendelPresetGenerator "${CMAKE_CURRENT_SOURCE_DIR}/tools/presets/PresetGenerator.cpp")
korvendel_own_warnings("${CMAKE_CURRENT_SOURCE_DIR}/tools/presets/PresetGenerator.cpp")
target_include_directories(KorvendelPresetGenerator SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
# The table's declaration (and its length), which the generated source defines.
target_include_directories(KorvendelPresetGenerator PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/source")
target_link_libraries(KorvendelPresetGenerator PRIVATE juce::juce_core juce::juce_data_structures)
target_compile_definitions(KorvendelPresetGenerator PRIVATE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0)

set(KORVENDEL_PRESET_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/tools/presets/FactoryPresets.json")
set(KORVENDEL_PRESET_DATA "${CMAKE_CURRENT_BINARY_DIR}/generated/FactoryPresetData.cpp")

add_custom_command(
    OUTPUT "${KORVENDEL_PRESET_DATA}"
    COMMAND KorvendelPresetGenerator "${KORVENDEL_PRESET_SOURCE}" "${KORVENDEL_PRESET_DATA}"
    DEPENDS KorvendelPresetGenerator "${KORVENDEL_PRESET_SOURCE}"
    COMMENT "Generating the built-in presets"
    VERBATIM)

target_sources(Korvendel PRIVATE "${KORVENDEL_PRESET_DATA}")
