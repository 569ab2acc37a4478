/*
 * Formats a signed pan position as text.
 */
#include "processor/PanUtils.h"

#include <cmath>

juce::String Utils::panToText (double pan)
{
    const auto percent = std::lround (pan * 100.0);

    // Tests the unrounded value, so 0.001 gives "0% R".
    if (pan == 0.0)
        return "Center";

    return juce::String (std::labs (percent)) + (pan > 0.0 ? "% R" : "% L");
}
