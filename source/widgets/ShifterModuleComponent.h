#pragma once

#include "widgets/PitchDisplay.h"
#include "widgets/RotaryKnobContainer.h"
#include "widgets/ToggleSwitchButtonContainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

/** The panel of one pitch-shifter module: seven knobs, four switches, their labels and the pitch
    display, tied to the module's parameters by id. Its own logic is the display rule (which also
    switches the pitch knob's fine mode with micro-pitch) and blanking the display while muted. */
class ShifterModuleComponent : public juce::Component,
                               private juce::Slider::Listener,
                               private juce::Button::Listener
{
public:
    static constexpr int panelWidth = 506;
    static constexpr int panelHeight = 326;

    ShifterModuleComponent (juce::AudioProcessorValueTreeState& state, int moduleNumber);
    ~ShifterModuleComponent() override;

    /** What the pitch display shows for a pitch in octaves: ratio and rounded cents. With micro-pitch
        the knob's range means ±50 cents instead of ±1 octave. */
    struct PitchReadout
    {
        float ratio;
        int cents;
    };
    static PitchReadout pitchReadout (float octaves, bool microPitch) noexcept;

    /** Bubble texts of the hi-cut, LFO-rate and wet-pan knobs. */
    static juce::String hicutValueToText (double hertz);
    static juce::String lfoValueToText (double hertz);
    static juce::String wetPanValueToText (double pan);

    /** Recomputes the pitch display from the pitch knob and the micro-pitch switch. */
    void updatePitchDisplay();

    void paint (juce::Graphics& g) override;
    void resized() override;

    RotaryKnobContainer<PitchKnobSlider> pitchKnob;
    RotaryKnobContainer<DelayKnobSlider> delayKnob;
    RotaryKnobContainer<RotaryKnobSlider> wetLevelKnob;
    RotaryKnobContainer<RotaryKnobSlider> wetPanKnob;
    RotaryKnobContainer<RotaryKnobSlider> feedbackKnob;
    RotaryKnobContainer<RotaryKnobSlider> hicutKnob;
    RotaryKnobContainer<RotaryKnobSlider> lfoKnob;
    ToggleSwitchButtonContainer microPitchSwitch;
    ToggleSwitchButtonContainer vintageSwitch;
    ToggleSwitchButtonContainer flangeSwitch;

    /** PITCH, DELAY, LEVEL, PAN, FEEDBACK, HI-CUT, LFO. */
    enum LabelIndex { pitchLabel, delayLabel, levelLabel, panLabel, feedbackLabel, hicutLabel, lfoLabel, numLabels };
    std::array<juce::ImageComponent, numLabels> labelImages;

    PitchDisplay pitchDisplay;
    ToggleSwitchButtonContainer offSwitch;

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void onMuteStateChange();
    void layOut();

    // Declared after the controls: created after them, destroyed before them.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 7> sliderAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 4> buttonAttachments;

    // Refreshes the pitch knob's bubble when the micro-pitch mode changes.
    std::unique_ptr<juce::ParameterAttachment> microPitchTextAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShifterModuleComponent)
};
