#pragma once

#include <juce_core/juce_core.h>

// Program-wide names. Declared with internal linkage: every including source file holds its own
// copies, built when the module is loaded.

static constexpr const char* productName = "Korvendel";
static constexpr const char* makerName = "Mervo engineering";
static constexpr const char* versionString = "1.0.2";

/** The names under which the parameter state, the saved plug-in state and the user preset files
    keep their entries. "PARAM", "id" and "value" are also the framework's own parameter-state names. */
namespace StateIds
{
static const juce::Identifier presetName { "presetName" };
static const juce::Identifier userPreset { "userPreset" };
static const juce::Identifier modifiedPreset { "modifiedPreset" };
static const juce::Identifier PARAM { "PARAM" };
static const juce::Identifier value { "value" };
static const juce::Identifier id { "id" };
} // namespace StateIds
