#pragma once

#include "widgets/ToggleSwitchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A switch with its label picture, arranged above, below, right or left of it. The panels tie the
    switch to a parameter through a button attachment on getButton(). */
class ToggleSwitchButtonContainer : public juce::Component
{
public:
    /** Where the label goes relative to the switch. */
    enum LabelPlacement
    {
        labelAbove = 0,
        labelBelow = 1,
        labelRight = 2,
        labelLeft = 3
    };

    /** Switch and label bounds inside the container, and the container's size. */
    struct Arrangement
    {
        juce::Rectangle<int> switchBounds;
        juce::Rectangle<int> labelBounds;
        juce::Point<int> size;
    };

    /** Arranges a label of the given size around a switch of the given size. A placement outside
        0 to 3 is taken as below, the panels' usual placement. */
    static Arrangement arrange (juce::Point<int> labelSize, juce::Point<int> switchSize, int placement) noexcept;

    ToggleSwitchButtonContainer();
    ~ToggleSwitchButtonContainer() override;

    /** Shows the label, arranges switch and label and sizes the container around them; the
        container keeps its position. */
    void setLabelImage (const juce::Image& labelImage, int placement);

    ToggleSwitchButton& getButton() noexcept { return button; }
    const juce::ImageComponent& getLabel() const noexcept { return label; }
    bool getToggleState() const noexcept { return button.getToggleState(); }
    void addListener (juce::Button::Listener* listener) { button.addListener (listener); }

    void paint (juce::Graphics& g) override;

private:
    ToggleSwitchButton button;
    juce::ImageComponent label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitchButtonContainer)
};
