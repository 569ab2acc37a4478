#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small dark label under a knob that shows its value while the knob is pressed, dragged or
    hovered. It holds for a while after the last interaction, then fades out and reports the end
    of the fade through onHidden, in which its owner deletes it. */
class PopupBubbleComponent : public juce::BubbleComponent,
                             private juce::Timer
{
public:
    static constexpr int tickIntervalMs = 33;

    PopupBubbleComponent (juce::Slider& owner, bool isOnDesktop, std::function<void()> onHidden);
    ~PopupBubbleComponent() override;

    /** Starts a hold countdown; a running fade is not stopped by it. */
    void setHoldTime (int ms) noexcept { holdMs = ms; }

    /** How long the fade-out lasts. */
    void setFadeOutTime (int ms) noexcept { fadeOutMs = ms; }

    /** Back to full opacity with no countdown: the bubble then stays until a hold time is set. */
    void stopFade();

    /** Shows the text, sizes the bubble to it and places it centred 4 pixels below the owner. */
    void updatePosition (const juce::String& newText);

    /** One timer tick of the given length: counts the hold down, then fades. May call onHidden,
        after which the bubble must not be touched (its owner has deleted it). */
    void advance (int intervalMs);

    const juce::String& getText() const noexcept { return text; }
    float getFade() const noexcept { return fade; }
    int getHoldTime() const noexcept { return holdMs; }
    int getFadeOutTime() const noexcept { return fadeOutMs; }
    const juce::Font& getFont() const noexcept { return font; }

    /** The opacity factor for a fade value: the fade while fading, else full. */
    static float opacityForFade (float fadeValue) noexcept { return fadeValue >= 0.0f ? fadeValue : 1.0f; }

    /** The content size for a text of the given width in a font of the given height. */
    static juce::Point<int> contentSizeFor (float textWidth, float fontHeight) noexcept;

    void paint (juce::Graphics& g) override;
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;

private:
    void timerCallback() override;

    juce::Slider& owner;
    juce::Font font;
    juce::String text;
    juce::Rectangle<int> content;
    float scale = 1.0f;
    int fadeOutMs = 200;
    float fade = -1.0f;
    int holdMs = 0;
    std::function<void()> onHidden;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupBubbleComponent)
};
