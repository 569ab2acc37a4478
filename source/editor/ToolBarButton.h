#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A square icon button of the tool bar: one 30x30 cell of the tool bar icon strip, drawn a pixel
    inside the button and tinted by state (pressed orange, under the mouse near white, active green,
    otherwise grey; disabled a faint grey whatever the other states). */
class ToolBarButton : public juce::Button
{
public:
    ToolBarButton();
    ~ToolBarButton() override;

    /** Which cell of the strip to show, 0 to 14; repaints only on a change. */
    void setIconIndex (int index);
    int getIconIndex() const noexcept { return iconIndex; }

    /** The active state (for the A/B buttons: the current slot); repaints only on a change. */
    void setActive (bool isActive);
    bool isActive() const noexcept { return active; }

    /** Replaces the icon strip, which the constructor takes from the embedded picture. An invalid
        image makes the button draw nothing (it still works as a button). */
    void setIconStrip (const juce::Image& strip);

    /** The tint for the given states, as painted. */
    juce::Colour getIconColour (bool highlighted, bool down) const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    static constexpr juce::uint32 downColour = 0xffffa500;
    static constexpr juce::uint32 highlightedColour = 0xffeeeeee;
    static constexpr juce::uint32 activeColour = 0xff46ca36;
    static constexpr juce::uint32 normalColour = 0xffa0a0a0;
    static constexpr float disabledAlpha = 0.3f;

private:
    juce::Image icons;
    int iconIndex = 0;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolBarButton)
};
