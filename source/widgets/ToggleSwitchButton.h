#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An on/off switch drawn from a strip of three frames: off, on and pressed. */
class ToggleSwitchButton : public juce::ToggleButton
{
public:
    static constexpr int numFrames = 3;

    ToggleSwitchButton();
    ~ToggleSwitchButton() override;

    /** The frame to show: pressed while held down whatever the state, else on or off. */
    static int frameForState (bool down, bool on) noexcept { return down ? 2 : (on ? 1 : 0); }

    const juce::Image& getFrameStrip() const noexcept { return frameStrip; }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image frameStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitchButton)
};
