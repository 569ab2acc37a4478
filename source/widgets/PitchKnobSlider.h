#pragma once

#include "widgets/RotaryKnobSlider.h"

/** The pitch knob: while dragged it snaps the pitch (in octaves) to steps of 1/240 octave, that is
    5 cents, unless fine mode (micro-pitch) is on. */
class PitchKnobSlider : public RotaryKnobSlider
{
public:
    PitchKnobSlider() = default;

    /** The dragged value on the 5-cent grid, or unchanged when not dragging or in fine mode. */
    static double snapPitch (double octaves, bool dragging, bool fine) noexcept;

    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    /** Written by the panel from its micro-pitch switch. */
    bool fineMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchKnobSlider)
};
