#pragma once

#include "widgets/RotaryKnobSlider.h"

/** The delay knob: 0 to 50 ms take the first 30 % of its travel, 50 to 500 ms the next 40 % and
    500 ms to the maximum the last 30 %; while dragged it snaps to 1, 5 or 10 ms by segment. */
class DelayKnobSlider : public RotaryKnobSlider
{
public:
    DelayKnobSlider();

    /** The knob's travel (0 to 1) for a delay in ms, given the knob's maximum delay. */
    static double delayToProportion (double delayMs, double maximumMs) noexcept;

    /** The delay in ms for a proportion of the knob's travel, given the knob's maximum delay. */
    static double proportionToDelay (double proportion, double maximumMs) noexcept;

    /** The dragged delay on its segment's grid, or unchanged when not dragging. */
    static double snapDelay (double delayMs, bool dragging) noexcept;

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayKnobSlider)
};
