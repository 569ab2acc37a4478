#pragma once

#include <juce_core/juce_core.h>

namespace Utils
{
/** The text of a pan knob: "Center" at exactly 0, else the percentage (halves rounded away from
    zero) followed by "% L" or "% R". */
juce::String panToText (double pan);

/** The pan law: unity on both sides at the centre, 2^0.75 on one side and silence on the other at
    the ends. With a = (pan + 1) / 2, left = sqrt (1 - a)^1.5 × 2^0.75, right = sqrt (a)^1.5 × 2^0.75. */
void panToGains (const float& pan, float& left, float& right);
} // namespace Utils
