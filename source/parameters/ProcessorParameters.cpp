/*
 * Builds the processor's ten parameters and appends them to the layout. Both factory helpers
 * create the flagged types, so setting a parameter raises its bit once a reader table is attached.
 */
#include "parameters/ProcessorParameters.h"

#include "parameters/FlaggedBoolParameter.h"
#include "parameters/FlaggedFloatParameter.h"

namespace ProcessorParameters
{
juce::String dBValueToText (float value, int)
{
    // Exact comparison is enough: -32 is the lower end of the dry level's range, and snapping
    // returns that end itself. One step up, -31.9 shows as a number.
    if (value == -32.0f)
        return "-INF";

    return juce::String (static_cast<double> (value), 1);
}

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeLevel (const char* id, const char* name, float minimum,
                                                      float maximum)
{
    // Steps of 0.1 dB with a linear skew. The default is 0 dB, so minimum and maximum must enclose
    // 0; for the dry level it is the top of the range.
    return std::make_unique<FlaggedFloatParameter> (
        juce::ParameterID { id, versionHint }, name, juce::NormalisableRange<float> (minimum, maximum, 0.1f, 1.0f),
        0.0f, juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (dBValueToText));
}

std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, const char* name)
{
    return std::make_unique<FlaggedBoolParameter> (juce::ParameterID { id, versionHint }, name, false);
}
} // namespace

// An interval of 0 turns snapping off, so 0.123 stays 0.123.
juce::NormalisableRange<float> continuousPanRange()
{
    // Spelled out: JUCE's (minimum, maximum, default) constructor would give the range a 0.01 step.
    return { -1.0f, 1.0f, 0.0f, 1.0f };
}

// The number of parameters added here must agree with numProcessorParameters, from which
// numParameters is computed.
void addToLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    layout.add (makeLevel (Ids::inLvl, "Input Level", -12.0f, 12.0f));
    layout.add (makeSwitch (Ids::mono, "Mono"));
    layout.add (makeLevel (Ids::outLvl, "Output Level", -12.0f, 12.0f));
    layout.add (makeLevel (Ids::dryLvl, "Dry", -32.0f, 0.0f));
    layout.add (std::make_unique<FlaggedFloatParameter> (juce::ParameterID { Ids::dryPan, versionHint }, "Dry Pan",
                                                         continuousPanRange(), 0.0f));
    layout.add (makeSwitch (Ids::link, "Link"));
    layout.add (makeSwitch (Ids::revLink, "RevLink"));
    layout.add (makeSwitch (Ids::panLink, "PanLink"));
    layout.add (makeSwitch (Ids::pingPong, "PingPong"));
    layout.add (makeSwitch (Ids::fbBoth, "Feedback Both"));
}
} // namespace ProcessorParameters
