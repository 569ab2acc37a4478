#include "parameters/ParameterReader.h"

#include <cmath>
#include <typeinfo>

void ParameterReader::bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    parameter = state.getParameter (parameterId);
    jassert (parameter != nullptr);

    // Only the framework's own float parameter is known to report the conversion of its stored
    // value; any other type is polled through getValue.
    floatParameter = typeid (*parameter) == typeid (juce::AudioParameterFloat)
                         ? static_cast<const juce::AudioParameterFloat*> (parameter)
                         : nullptr;

    if (floatParameter != nullptr)
    {
        const float stored = floatParameter->get();
        storedBits = bitsOf (stored);
        normalised = readableNormalised (floatParameter->convertTo0to1 (stored));
    }
    else
    {
        normalised = readableNormalised (parameter->getValue());
    }
    previousNormalised = normalised;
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
