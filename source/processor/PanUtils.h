#pragma once

#include <juce_core/juce_core.h>

namespace Utils
{
/** The text of a pan knob: "Center" at exactly 0, else the percentage (halves rounded away from
    zero) followed by "% L" or "% R". */
juce::String panToText (double pan);
} // namespace Utils
