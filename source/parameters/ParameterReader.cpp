#include "parameters/ParameterReader.h"

#include "parameters/FlaggedBoolParameter.h"
#include "parameters/FlaggedFloatParameter.h"

#include <cmath>
#include <typeinfo>

void ParameterReader::bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    parameter = state.getParameter (parameterId);
    jassert (parameter != nullptr);

    // Only the framework's own float parameter (or the flagged one, which converts as it does) is
    // known to report the conversion of its stored value; any other type is polled through getValue.
    const auto& type = typeid (*parameter);
    floatParameter = type == typeid (juce::AudioParameterFloat) || type == typeid (FlaggedFloatParameter)
                         ? static_cast<const juce::AudioParameterFloat*> (parameter)
                         : nullptr;

    changeLink = nullptr;
    if (auto* flaggedFloat = dynamic_cast<FlaggedFloatParameter*> (parameter))
        changeLink = &flaggedFloat->changeLink;
    else if (auto* flaggedBool = dynamic_cast<FlaggedBoolParameter*> (parameter))
        changeLink = &flaggedBool->changeLink;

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

void ParameterReader::forceNextUpdate()
{
    forceUpdate = true;
    if (changeLink != nullptr)
        changeLink->raise();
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
