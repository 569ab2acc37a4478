/*
 * Gives preset tests a clean folder and short access to a processor's parameters and saved state.
 * Parameter values pass through the parameter's own range, so tests work in plain units while the
 * processor holds values from 0 to 1.
 */
#pragma once

#include "presets/ProductFolders.h"
#include "processor/VellumarkAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace PresetTestSupport
{
/** Empties the user presets folder, so that each test starts with no user presets whatever ran
    before it in the same process. */
inline juce::File freshPresetsFolder()
{
    auto folder = Utils::getPresetsFolder();
    // The search is not recursive: it lists direct children only, and a subfolder goes with all
    // its contents.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        f.isDirectory() ? (void) f.deleteRecursively() : (void) f.deleteFile();
    return folder;
}

inline float plainValue (VellumarkAudioProcessor& processor, const juce::String& id)
{
    // The id must name an existing parameter, as the pointer is used without a check; the other
    // helpers here rely on the same.
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

inline void setPlainValue (VellumarkAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float defaultValue (VellumarkAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

inline juce::String stateText (VellumarkAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block.toString();
}

inline void setStateText (VellumarkAudioProcessor& processor, const juce::String& text)
{
    // The size is in bytes, not characters, and excludes the terminator: "é" counts as 2.
    processor.setStateInformation (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8()));
}
} // namespace PresetTestSupport
