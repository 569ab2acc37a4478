#include "widgets/RotaryKnobSlider.h"

#include <cmath>

RotaryKnobSlider::RotaryKnobSlider()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    // Inside a host the keys belong to the host (Space is its transport): a knob never takes the
    // keyboard focus, not even when clicked.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

RotaryKnobSlider::~RotaryKnobSlider()
{
    // The bubble refers to this slider, so it goes while the slider is still whole.
    hidePopupBubble();
}

void RotaryKnobSlider::setImages (const juce::Image& filmstripImage)
{
    filmstrip = filmstripImage;
    const auto size = filmstrip.isValid() ? filmstrip.getWidth() : 0;
    setSize (size, size);
}

int RotaryKnobSlider::frameForProportion (double proportion) noexcept
{
    if (! (proportion > 0.0)) // also catches NaN
        return 0;

    // Rounding up means the slightest move off the minimum leaves frame 0: 0.001 * 127 = 0.127
    // gives frame 1, and 0.5 gives 63.5, so frame 64.
    return juce::jmin (numFrames - 1, (int) std::ceil (proportion * (double) (numFrames - 1)));
}

void RotaryKnobSlider::paint (juce::Graphics& g)
{
    if (! filmstrip.isValid())
        return;

    const auto frame = frameForProportion (valueToProportionOfLength (getValue()));
    const auto stripWidth = filmstrip.getWidth();
    // Frames are stacked vertically, so the frame number becomes a y offset into the strip.
    const auto frameHeight = filmstrip.getHeight() / numFrames;

    g.drawImage (filmstrip,
                 (getWidth() - stripWidth) / 2, (getHeight() - frameHeight) / 2, stripWidth, frameHeight,
                 0, frame * frameHeight, stripWidth, frameHeight,
                 false);
}

void RotaryKnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Whoever sets the double-click value (the parameter attachment, with the framework's
    // default) also makes an Alt-click return the knob to it. Here Alt, like Ctrl and Cmd,
    // switches a drag to plain dragging, and only a double-click resets the knob.
    if (isDoubleClickReturnEnabled())
        setDoubleClickReturnValue (true, getDoubleClickReturnValue(), juce::ModifierKeys());

    juce::Slider::mouseDown (e);
    setMouseCursor (juce::MouseCursor::NoCursor);
    mouseDownPosition = juce::Desktop::getMousePosition();

    if (isEnabled())
    {
        showPopupBubble();

        // A pressed knob keeps its bubble, fully opaque, until it is released.
        if (bubble != nullptr)
            bubble->stopFade();
    }
}

void RotaryKnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDrag (e);

    // Comes after the base class has handled the drag, so the bubble shows the new value.
    updatePopupBubble();
}

void RotaryKnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    juce::Desktop::setMousePosition (mouseDownPosition);
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (isEnabled() && bubble != nullptr)
        bubble->setHoldTime (releaseHoldMs);
}

void RotaryKnobSlider::valueChanged()
{
    juce::Slider::valueChanged();
    updatePopupBubble();
}

void RotaryKnobSlider::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);

    // The delay keeps a bubble that has just gone from reappearing at once. While one exists,
    // further moves renew its hold time but do not halt a fade already running.
    if (hoverMayShowBubble (juce::Time::getMillisecondCounterHiRes(), lastBubbleHideTime, hoverDelayMs)
        && isMouseOver (true))
    {
        showPopupBubble();

        if (bubble != nullptr)
            bubble->setHoldTime (hoverHoldMs);
    }
}

void RotaryKnobSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);

    // Cuts the long hover hold down to the short release hold.
    if (bubble != nullptr)
        bubble->setHoldTime (releaseHoldMs);
}

void RotaryKnobSlider::showPopupBubble()
{
    if (bubble != nullptr)
        return;

    // Capturing this is sound because the knob owns the bubble and so outlives it.
    bubble = std::make_unique<PopupBubbleComponent> (*this, true, [this] { hidePopupBubble(); });
    bubble->addToDesktop (juce::ComponentPeer::windowIsTemporary
                          | juce::ComponentPeer::windowIgnoresMouseClicks
                          | juce::ComponentPeer::windowIgnoresKeyPresses);
    // Text and bounds are set before the window becomes visible, so it does not first appear empty
    // or elsewhere.
    updatePopupBubble();
    bubble->setFadeOutTime (fadeOutMs);
    bubble->setVisible (true);
}

void RotaryKnobSlider::updatePopupBubble()
{
    if (bubble != nullptr)
        bubble->updatePosition (getTextFromValue (getValue()));
}

void RotaryKnobSlider::hidePopupBubble()
{
    // When reached from the end of a fade, this deletes the bubble while its advance is still
    // running, along with the stored callback. That is why advance calls a copy and then returns.
    bubble.reset();
    lastBubbleHideTime = juce::Time::getMillisecondCounterHiRes();
}
