#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The processor's own ten parameters: ids, the level text and the layout. */
namespace ProcessorParameters
{
namespace Ids
{
static constexpr const char* inLvl = "inLvl";
static constexpr const char* mono = "mono";
static constexpr const char* outLvl = "outLvl";
static constexpr const char* dryLvl = "dryLvl";
static constexpr const char* dryPan = "dryPan";
static constexpr const char* link = "link";
static constexpr const char* revLink = "revLink";
static constexpr const char* panLink = "panLink";
static constexpr const char* pingPong = "pingPong";
static constexpr const char* fbBoth = "fbBoth";
} // namespace Ids

/** How many parameters the processor declares: its own ten, then each of the two shifter modules'
    eleven. The host sees them in this order, followed by the wrapper's own. */
static constexpr int numProcessorParameters = 10;
static constexpr int numModuleParameters = 11;
static constexpr int numParameters = numProcessorParameters + 2 * numModuleParameters;

/** Every parameter id carries this version hint. */
static constexpr int versionHint = 1;

/** Level text: exactly -32 dB (silence) is "-INF", anything else has one decimal. */
juce::String dBValueToText (float value, int maximumLength);

/** The range of the pans: -1 (left) to 1 (right), continuous. */
juce::NormalisableRange<float> continuousPanRange();

/** Appends the ten processor parameters in their layout order. */
void addToLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout);
} // namespace ProcessorParameters
