/*
 * Shows a short text in a small window that holds, fades and then reports its end. A repeating
 * timer drives advance, which moves through two values: holdMs counts down first, then fade runs
 * from 1 to 0. A negative fade means that no fade is running, and the bubble is then drawn at full
 * opacity. updatePosition measures the text and sets the bounds, and paint uses the resulting
 * content area.
 */
#include "widgets/PopupBubbleComponent.h"

#include <cmath>

PopupBubbleComponent::PopupBubbleComponent (juce::Slider& ownerToUse, bool isOnDesktop,
                                            std::function<void()> onHiddenToUse)
    : owner (ownerToUse),
      font (ownerToUse.getLookAndFeel().getSliderPopupFont (ownerToUse)),
      onHidden (std::move (onHiddenToUse))
{
    // A desktop window is not scaled with the editor around the knob: match it by hand.
    if (isOnDesktop)
        scale = juce::Component::getApproximateScaleFactorForComponent (owner.getParentComponent());

    // The content size follows from the font height, so scaling the font scales the whole bubble.
    font.setHeight (font.getHeight() * scale);
    setAlwaysOnTop (true);
    setLookAndFeel (&owner.getLookAndFeel());
    startTimer (tickIntervalMs);
}

PopupBubbleComponent::~PopupBubbleComponent()
{
    stopTimer();
    // The look and feel is borrowed from the owner, so it is let go before this component is
    // destroyed.
    setLookAndFeel (nullptr);
}

void PopupBubbleComponent::stopFade()
{
    fade = -1.0f;
    holdMs = 0;
    repaint();
}

juce::Point<int> PopupBubbleComponent::contentSizeFor (float textWidth, float fontHeight) noexcept
{
    // Text 40.2 wide in a font 16 high gives 41 + 18 = 59 by 24.
    return { (int) std::ceil (textWidth) + 18, (int) (fontHeight * 1.5f) };
}

void PopupBubbleComponent::getContentSize (int& width, int& height)
{
    const auto size = contentSizeFor (font.getStringWidthFloat (text), font.getHeight());
    width = size.x;
    height = size.y;
}

void PopupBubbleComponent::updatePosition (const juce::String& newText)
{
    // Must be stored before getContentSize, which measures this member.
    text = newText;
    const auto target = owner.getScreenBounds();

    int w = 150, h = 30;
    getContentSize (w, h);
    content = { 0, 0, w, h };

    // Screen coordinates, as the bubble can be a desktop window of its own.
    setBounds (target.getX() + target.getWidth() / 2 - w / 2, target.getBottom() + 4, w, h);
    repaint();
}

void PopupBubbleComponent::advance (int intervalMs)
{
    // The tick that ends the hold only arms the fade; the first fade step comes a tick later. A
    // hold of 100 ms at 33 ms per tick ends on the fourth tick. If a fade is already running it
    // continues during the hold, and starts again from 1 if the hold runs out first.
    if (holdMs > 0)
    {
        holdMs -= intervalMs;

        if (holdMs <= 0)
        {
            holdMs = 0;
            fade = 1.0f;
            return;
        }
    }

    if (fade < 0.0f)
        return;

    // A fade time of zero or less ends the fade at once instead of dividing by it.
    if (fadeOutMs > 0)
        fade -= (float) intervalMs / (float) fadeOutMs;
    else
        fade = 0.0f;

    if (fade <= 0.0f)
    {
        // The owner deletes this bubble in the callback: call a copy, and touch nothing after it.
        if (auto callback = onHidden)
            callback();

        return;
    }

    repaint();
}

void PopupBubbleComponent::timerCallback()
{
    // Uses the nominal interval, so late ticks stretch the hold and fade. Nothing may follow this
    // call, as the bubble may be gone.
    advance (getTimerInterval());
}

void PopupBubbleComponent::paint (juce::Graphics& g)
{
    const auto alpha = opacityForFade (fade);
    const auto area = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xff111111u).withAlpha (0.8f * alpha));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colour (0xff444444u).withAlpha (alpha));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    // Moves the origin to the content area so that paintContent can draw from 0, 0.
    g.reduceClipRegion (content);
    g.setOrigin (content.getPosition());
    paintContent (g, content.getWidth(), content.getHeight());
}

void PopupBubbleComponent::paintContent (juce::Graphics& g, int width, int height)
{
    g.setFont (font);
    g.setColour (juce::Colour (0xffddddddu).withAlpha (opacityForFade (fade)));
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}
