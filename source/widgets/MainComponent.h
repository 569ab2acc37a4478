#pragma once

#include "widgets/DryModuleComponent.h"
#include "widgets/LevelMeter.h"
#include "widgets/RotaryKnobContainer.h"
#include "widgets/ShifterModuleComponent.h"
#include "widgets/ToggleSwitchButtonContainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

/** The control surface below the tool bar: the panel picture, the input and output level knobs
    with their meters, the mono switch, the dry panel, the two shifter panels and the row of
    stereo-feedback and link switches. It reaches the processor only through attachments. */
class MainComponent : public juce::Component
{
public:
    static constexpr int panelWidth = 1574;

    explicit MainComponent (juce::AudioProcessorValueTreeState& state);
    ~MainComponent() override;

    /** Shows new meter levels (dB) and repaints both meters. */
    void setLevels (float inputLeft, float inputRight, float outputLeft, float outputRight);

    void paint (juce::Graphics& g) override;
    void resized() override;

    DryModuleComponent* getDryModule() const noexcept { return dryModule.get(); }
    ShifterModuleComponent* getShifterModule (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, (int) shifterModules.size()) ? shifterModules[(size_t) index].get() : nullptr;
    }

    RotaryKnobContainer<RotaryKnobSlider> inputLevelKnob;
    RotaryKnobContainer<RotaryKnobSlider> outputLevelKnob;
    juce::ImageComponent backgroundImage;
    juce::ImageComponent inputLabel;
    juce::ImageComponent outputLabel;
    juce::ImageComponent shiftersLinkLabel;
    juce::ImageComponent stereoFeedbackLabel;
    ToggleSwitchButtonContainer monoSwitch;
    ToggleSwitchButtonContainer linkSwitch;
    ToggleSwitchButtonContainer revLinkSwitch;
    ToggleSwitchButtonContainer panLinkSwitch;
    ToggleSwitchButtonContainer pingPongSwitch;
    ToggleSwitchButtonContainer fbBothSwitch;
    LevelMeter inputMeter;
    LevelMeter outputMeter;

private:
    // Declared after the controls: created after them, destroyed before them.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 2> sliderAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 6> buttonAttachments;

    std::unique_ptr<DryModuleComponent> dryModule;
    std::vector<std::unique_ptr<ShifterModuleComponent>> shifterModules;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
