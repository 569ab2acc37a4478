#include "parameters/ParameterReader.h"

#include <cmath>

namespace
{
float readNormalised (const juce::RangedAudioParameter& parameter)
{
    const auto v = parameter.getValue();
    return std::isnan (v) ? 0.0f : v;
}
} // namespace

void ParameterReader::bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    parameter = state.getParameter (parameterId);
    jassert (parameter != nullptr);

    normalised = previousNormalised = readNormalised (*parameter);
    readValue();
    keepPreviousValue();
}

void ParameterReader::takeChange (float v)
{
    previousNormalised = normalised;
    keepPreviousValue();
    normalised = v;
    changed = true;

    readValue();

    // One exchange takes the flag and clears it: a flag the other thread sets after this point
    // stays for the next change.
    bool suppressed = false;
    if (suppressCallback.exchange (false))
    {
        const auto expected = suppressedNormalised.load();
        suppressed = std::isnan (expected) || v == expected;
    }

    if (! suppressed && onChange)
        onChange();

    forceUpdate = false;
}

void ParameterReader::suppressNextChangeTo (float expectedNormalised)
{
    suppressedNormalised.store (expectedNormalised);
    suppressCallback.store (true);
}

float ParameterReader::convertNormalised() const
{
    const auto& range = parameter->getNormalisableRange();
    const auto clamped = juce::jlimit (0.0f, 1.0f, normalised);
    return range.snapToLegalValue (range.convertFrom0to1 (clamped));
}
