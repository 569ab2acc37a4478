#pragma once

#include "parameters/ParameterChangeFlags.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The framework's float parameter, which also raises its bit in a reader table's change flags
    whenever its value is set: every setter (the host's, the notifying one, a restore) stores the
    value through setValue, which reports it here right after the store. */
class FlaggedFloatParameter : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

    /** Sets the value in the parameter's units and tells the host, as the framework's class does. */
    FlaggedFloatParameter& operator= (float newValue)
    {
        juce::AudioParameterFloat::operator= (newValue);
        return *this;
    }

    /** Where the parameter raises its bit; attached by the reader table that polls it. */
    ParameterChangeFlags::Link changeLink;

protected:
    void valueChanged (float newValue) override;
};
