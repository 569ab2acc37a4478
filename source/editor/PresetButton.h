#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tool bar's preset field: a dark rounded box with the current preset's name in bold golden
    text at the left and a small downward triangle at the right, telling that a click opens the
    presets menu. It draws everything itself. */
class PresetButton : public juce::TextButton
{
public:
    PresetButton();
    ~PresetButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Draws the button text in the field's font and colour. */
    void drawButtonText (juce::Graphics& g, bool highlighted, bool down);

    /** The font of the text for a field of the given height: bold, min (0.8 h, 16) high. */
    static juce::Font getTextFont (int height);

    /** Where the text goes in a field of w x h with that font height; empty when the indents
        leave no room. */
    static juce::Rectangle<int> getTextArea (int w, int h, float fontHeight, bool connectedLeft, bool connectedRight);

    /** The downward triangle at the right end of a field of w x h. */
    static juce::Path getTriangle (int w, int h);

    static constexpr juce::uint32 backgroundColour = 0xff121212;
    static constexpr juce::uint32 highlightedBackgroundColour = 0xff282828;
    static constexpr juce::uint32 textColour = 0xffbf9c28;
    static constexpr juce::uint32 highlightedTextColour = 0xffffa500;
    static constexpr juce::uint32 triangleColour = 0xffa0a0a0;
    static constexpr juce::uint32 highlightedTriangleColour = 0xfff0f0f0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
};
