#include "utilities/PanUtils.h"

#include <cmath>

juce::String Utils::panToText (double pan)
{
    const auto percent = std::lround (pan * 100.0);

    if (pan == 0.0)
        return "Center";

    return juce::String (std::labs (percent)) + (pan > 0.0 ? "% R" : "% L");
}

void Utils::panToGains (const float& pan, float& left, float& right)
{
    // 2^0.75 cut at twelve decimals: the centre gives 1 within float precision.
    constexpr double scale = 1.681792830507;
    // Limited to the pan range, so that no value off the range gives a square root of a negative.
    const float a = juce::jlimit (0.0f, 1.0f, (pan + 1.0f) * 0.5f);

    left = static_cast<float> (std::pow (std::sqrt (static_cast<double> (1.0f - a)), 1.5) * scale);
    right = static_cast<float> (std::pow (static_cast<double> (std::sqrt (a)), 1.5) * scale);
}
