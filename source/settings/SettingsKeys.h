#pragma once

#include <juce_core/juce_core.h>

/** The keys of the plug-in's settings file, and how their values are read. */
namespace SettingsKeys
{
/** The editor's scale factor, as the text of a number. */
static const juce::String scale { "Scale" };
/** The base address of the online service; empty for the built-in one. Set by editing the file. */
static const juce::String serviceURL { "ServiceURL" };

/** The scale to use: the stored number, or 1.0 when the key is missing or its text is not a
    finite number above 0 (a text that is no number would otherwise read as scale 0). */
double readScale (const juce::PropertySet& settings);
} // namespace SettingsKeys
