/*
 * Draws a number from an image strip instead of a font. The strip's size gives the cell sizes, the
 * template then gives the label's size, and painting lays the template out from the left and the
 * text from the right on top of it. A new image does not resize the label, so the template has to
 * be set again after it.
 */
#include "widgets/DigitsLabel.h"

DigitsLabel::DigitsLabel()
    : juce::Label ({}, {})
{
    setEditable (false);
}

DigitsLabel::~DigitsLabel() = default;

void DigitsLabel::setDigitsImage (const juce::Image& image)
{
    digitsImage = image;
    digitWidth = image.isValid() ? image.getWidth() / numCells : 0;
    // A third of a digit, rounded up: 20 pixels give 22 / 3 = 7.
    dotWidth = (digitWidth + 2) / 3;
    digitHeight = image.isValid() ? image.getHeight() : 0;
}

void DigitsLabel::setTemplate (const juce::String& newTemplate)
{
    templateText = newTemplate;

    int width = 0;
    for (auto c : templateText)
        width += c == '8' ? digitWidth : (c == '.' ? dotWidth : 0);

    setSize (width, digitHeight);
}

int DigitsLabel::cellForCharacter (juce::juce_wchar c) noexcept
{
    if (c >= '0' && c <= '9')
        return (int) (c - '0');

    if (c == '-')
        return minusCell;

    if (c == '.')
        return pointCell;

    return -1;
}

void DigitsLabel::paint (juce::Graphics& g)
{
    if (! digitsImage.isValid())
        return;

    const auto borders = getBorderSize();
    const auto top = borders.getTop();

    // Ghost pass: every segment of the template, faintly.
    g.setColour (juce::Colour (0xff555555u).withAlpha (0.1f));
    int x = 0;

    for (auto c : templateText)
    {
        if (c == '8')
        {
            g.drawImage (digitsImage, x, top, digitWidth, digitHeight, 8 * digitWidth, 0, digitWidth, digitHeight, false);
            x += digitWidth;
        }
        else if (c == '.')
        {
            g.drawImage (digitsImage, x, top, dotWidth, digitHeight, pointCell * digitWidth, 0, dotWidth, digitHeight, false);
            x += dotWidth;
        }
    }

    // The text at full opacity, right-aligned, from its last character to its first.
    g.setColour (juce::Colours::white);
    const auto text = getText();
    x = getWidth() - borders.getRight();

    for (auto p = text.getCharPointer().findTerminatingNull(); p != text.getCharPointer();)
    {
        // The pointer starts at the terminator, so it steps back before reading; empty text never
        // enters the loop.
        --p;
        const auto cell = cellForCharacter (*p);

        // Characters without a cell take no width, so the digits around them close up.
        if (cell < 0)
            continue;

        const auto width = cell == pointCell ? dotWidth : digitWidth;
        x -= width;
        g.drawImage (digitsImage, x, top, width, digitHeight, cell * digitWidth, 0, width, digitHeight, false);
    }
}
