#pragma once

#include "widgets/PopupBubbleComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A rotary knob drawn from a filmstrip of 128 frames. While it is dragged the mouse pointer is
    hidden and afterwards put back where the drag began; while it is pressed or hovered it shows
    its value in a fading bubble below itself. */
class RotaryKnobSlider : public juce::Slider
{
public:
    static constexpr int numFrames = 128;

    RotaryKnobSlider();
    ~RotaryKnobSlider() override;

    /** Takes the filmstrip and makes the knob square at the strip's width. */
    void setImages (const juce::Image& filmstripImage);
    const juce::Image& getFilmstrip() const noexcept { return filmstrip; }

    void showPopupBubble();
    void updatePopupBubble();
    void hidePopupBubble();

    /** The value bubble while it exists, else null. */
    PopupBubbleComponent* getPopupBubble() const noexcept { return bubble.get(); }

    /** The filmstrip frame for a proportion of the knob's travel: frame 0 only at the very
        minimum, 127 at the maximum. */
    static int frameForProportion (double proportion) noexcept;

    /** Whether a hover may bring up a new bubble: more than the delay must have passed since the
        last one went away. */
    static bool hoverMayShowBubble (double nowMs, double lastHideMs, int delayMs) noexcept
    {
        return nowMs - lastHideMs > (double) delayMs;
    }

    static constexpr int hoverHoldMs = 2000;
    static constexpr int releaseHoldMs = 100;
    static constexpr int fadeOutMs = 250;
    static constexpr int hoverDelayMs = 50;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Keeps a shown bubble's text on the knob's value, however the value changed: a drag, the
        mouse wheel, a double-click reset or the parameter moved by the host or a preset. */
    void valueChanged() override;

private:
    juce::Image filmstrip;
    juce::Point<int> mouseDownPosition;
    std::unique_ptr<PopupBubbleComponent> bubble;
    double lastBubbleHideTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnobSlider)
};
