/*
 * Maps the delay knob's travel to milliseconds and back over three straight segments, and rounds
 * dragged values. The slider overrides pass the current maximum to static functions that hold the
 * arithmetic. Both directions share the same boundary constants, and a change to one formula needs
 * the matching change in the other to keep them inverse.
 */
#include "widgets/DelayKnobSlider.h"

#include <cmath>

namespace
{
// The segment boundaries of the knob's travel, as single-precision constants.
constexpr double firstEnd = (double) 0.3f;
constexpr double middleSpan = (double) 0.4f;
constexpr double secondEnd = (double) 0.7f;
constexpr double lastSpan = (double) 0.3f;
} // namespace

DelayKnobSlider::DelayKnobSlider()
{
    setTextValueSuffix (" ms");
}

double DelayKnobSlider::delayToProportion (double v, double maximum) noexcept
{
    if (v < 50.0)
        return v * firstEnd / 50.0;

    if (v < 500.0)
        return (v - 50.0) * middleSpan / 450.0 + firstEnd;

    // A maximum at or below 500 ms leaves no last segment: everything from 500 ms is the end.
    if (maximum <= 500.0)
        return 1.0;

    // With a maximum of 2000, 1250 ms gives 750 * 0.3 / 1500 + 0.7, about 0.85.
    return (v - 500.0) * lastSpan / (maximum - 500.0) + secondEnd;
}

double DelayKnobSlider::proportionToDelay (double p, double maximum) noexcept
{
    if (p < firstEnd)
        return p * 50.0 / firstEnd;

    if (p < secondEnd)
        return (p - firstEnd) * 450.0 / middleSpan + 50.0;

    // With a maximum of 500 the first factor is 0, so this whole segment reads 500 ms.
    return (maximum - 500.0) * (p - secondEnd) / lastSpan + 500.0;
}

double DelayKnobSlider::snapDelay (double v, bool dragging) noexcept
{
    if (! dragging)
        return v;

    if (v < 50.0)
        return std::round (v);

    // Rounds to the nearest multiple of 5: 52 becomes 50 and 53 becomes 55.
    if (v < 500.0)
        return 5.0 * std::round (v / 5.0);

    return 10.0 * std::round (v / 10.0);
}

double DelayKnobSlider::proportionOfLengthToValue (double proportion)
{
    return proportionToDelay (proportion, getMaximum());
}

double DelayKnobSlider::valueToProportionOfLength (double value)
{
    return delayToProportion (value, getMaximum());
}

double DelayKnobSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    return snapDelay (attemptedValue, dragMode != juce::Slider::notDragging);
}
