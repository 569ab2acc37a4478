#pragma once

#include "parameters/ParameterChangeFlags.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The framework's switch parameter, which also raises its bit in a reader table's change flags
    whenever its value is set (see FlaggedFloatParameter). */
class FlaggedBoolParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    /** Sets the value in the parameter's units and tells the host, as the framework's class does. */
    FlaggedBoolParameter& operator= (bool newValue)
    {
        juce::AudioParameterBool::operator= (newValue);
        return *this;
    }

    /** Where the parameter raises its bit; attached by the reader table that polls it. */
    ParameterChangeFlags::Link changeLink;

protected:
    void valueChanged (bool newValue) override;
};
