/*
 * Rounds a dragged pitch to the nearest grid step. The slider calls snapValue, which hands its
 * drag state and fineMode to the static snapPitch.
 */
#include "widgets/PitchKnobSlider.h"

#include <cmath>

double PitchKnobSlider::snapPitch (double octaves, bool dragging, bool fine) noexcept
{
    if (! dragging || fine)
        return octaves;

    constexpr float step = 1.0f / 240.0f;
    // Dragging to 0.503 octave gives 120.72 steps, rounded to 121, which is 605 cents.
    return (double) step * std::round (octaves / (double) step);
}

double PitchKnobSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    return snapPitch (attemptedValue, dragMode != juce::Slider::notDragging, fineMode);
}
