#pragma once

#include "widgets/RotaryKnobContainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The small panel of the dry signal path: pan and level knobs with their labels, tied to
    "dryPan" and "dryLvl". It always lays itself out at the same fixed size. */
class DryModuleComponent : public juce::Component
{
public:
    explicit DryModuleComponent (juce::AudioProcessorValueTreeState& state);
    ~DryModuleComponent() override;

    /** The pan knob's bubble text: "Center" at exactly 0, else the percentage and side. */
    static juce::String dryPanValueToText (double pan);

    void paint (juce::Graphics& g) override;

    /** Lays the panel out and gives it its fixed size, keeping its position. */
    void resized() override;

    RotaryKnobContainer<RotaryKnobSlider> levelKnob;
    RotaryKnobContainer<RotaryKnobSlider> panKnob;
    juce::ImageComponent levelLabel;
    juce::ImageComponent panLabel;

private:
    juce::AudioProcessorValueTreeState::SliderAttachment levelAttachment;
    juce::AudioProcessorValueTreeState::SliderAttachment panAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryModuleComponent)
};
