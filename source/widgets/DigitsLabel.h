#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One line of seven-segment digits drawn from a strip of twelve glyph cells (0 to 9, minus,
    decimal point): faint ghost digits of a template with the label's text drawn over them,
    right-aligned. */
class DigitsLabel : public juce::Label
{
public:
    static constexpr int minusCell = 10;
    static constexpr int pointCell = 11;
    static constexpr int numCells = 12;

    DigitsLabel();
    ~DigitsLabel() override;

    /** Takes the glyph strip and derives the cell sizes from it. */
    void setDigitsImage (const juce::Image& image);

    /** Takes the ghost template ('8' and '.' count) and sizes the label to it; the digit image
        must be set first. */
    void setTemplate (const juce::String& newTemplate);

    int getDigitWidth() const noexcept { return digitWidth; }
    int getDotWidth() const noexcept { return dotWidth; }
    int getDigitHeight() const noexcept { return digitHeight; }

    /** The glyph cell of a character, or -1 for a character that is not drawn. */
    static int cellForCharacter (juce::juce_wchar c) noexcept;

    void paint (juce::Graphics& g) override;

private:
    juce::Image digitsImage;
    int digitWidth = 0;
    int dotWidth = 0;
    int digitHeight = 0;
    juce::String templateText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DigitsLabel)
};
