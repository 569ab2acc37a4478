/*
 * Checks the red digit lines and the two-line pitch display built from them. Cell sizes come from
 * the image strip, the template sets a line's size and its faint ghost digits, and the text is
 * drawn over those from the right. The drawing tests compare rendered pixels with cells cut from
 * the strip, while the display tests look at bounds and label texts.
 */
#include "unit/helpers/WidgetTestHelpers.h"
#include "widgets/PitchDisplay.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

using WidgetTestHelpers::countDifferentPixels;

namespace
{
juce::Image strip32() { return juce::ImageCache::getFromMemory (BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize); }

// A digit line over the 32-pixel strip with the given template and text.
std::unique_ptr<DigitsLabel> makeLine (const juce::String& templateText, const juce::String& text, int width = 0)
{
    auto line = std::make_unique<DigitsLabel>();
    // Without a border the cells start at the label's edge, which the pixel positions in the tests
    // count on.
    line->setBorderSize ({ 0, 0, 0, 0 });
    line->setDigitsImage (strip32());
    line->setTemplate (templateText);
    // Setting the template sizes the label, so a custom width has to be applied after it; 0 keeps
    // the template's width.
    if (width > 0)
        line->setSize (width, line->getHeight());
    line->setText (text, juce::dontSendNotification);
    return line;
}
} // namespace

TEST (DigitsLabel, CellSizesComeFromTheStripAndTheTemplateSizesTheLabel)
{
    struct Case { const char* data; int size; const char* templateText; int digit, dot, height, width; };
    // Widths add up cell by cell: 8.888 is 4 * 24 + 8 = 104, and 8x.8 is 20 + 7 + 20 = 47 because
    // the x takes no room.
    const Case cases[] = {
        { BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize, "8.888", 24, 8, 32, 104 },
        { BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize, "88888", 20, 7, 26, 100 },
        { BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize, "8x.8", 20, 7, 26, 47 },
    };
    for (const auto& c : cases)
    {
        DigitsLabel line;
        // A position other than the origin shows that sizing by template leaves the label where it
        // is.
        line.setTopLeftPosition (5, 6);
        line.setDigitsImage (juce::ImageCache::getFromMemory (c.data, c.size));
        line.setTemplate (c.templateText);
        EXPECT_EQ (line.getDigitWidth(), c.digit);
        EXPECT_EQ (line.getDotWidth(), c.dot);
        EXPECT_EQ (line.getDigitHeight(), c.height);
        EXPECT_EQ (line.getBounds(), juce::Rectangle<int> (5, 6, c.width, c.height)) << c.templateText;
    }
}

TEST (DigitsLabel, CharactersMapToTheirCells)
{
    struct Case { juce::juce_wchar c; int cell; };
    // Digits use cells 0 to 9, followed by minus and point; -1 marks a character that has no cell.
    const Case cases[] = { { '0', 0 }, { '7', 7 }, { '9', 9 }, { '-', 10 }, { '.', 11 }, { 'a', -1 }, { ' ', -1 }, { 0x00b5, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (DigitsLabel::cellForCharacter (c.c), c.cell) << (int) c.c;
}

TEST (DigitsLabel, DrawsTheTextRightAlignedFromTheStripCells)
{
    const auto strip = strip32();
    // Cells sit 24 pixels apart in the strip, the point included, although only the first 8 pixels
    // of its cell are used.
    const auto cell = [&strip] (int index, int width) { return WidgetTestHelpers::crop (strip, { index * 24, 0, width, 32 }); };

    // No template, so no ghosts: "-1.5" from the right: 5, point, 1, minus.
    const auto line = makeLine ({}, "-1.5", 100);
    // In a width of 100 the 5 starts at 76, the point at 68, the 1 at 44 and the minus at 20,
    // which leaves the first 20 columns transparent.
    const auto image = WidgetTestHelpers::render (*line);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::crop (image, { 76, 0, 24, 32 }), cell (5, 24)), 0);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::crop (image, { 68, 0, 8, 32 }), cell (11, 8)), 0);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::crop (image, { 44, 0, 24, 32 }), cell (1, 24)), 0);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::crop (image, { 20, 0, 24, 32 }), cell (10, 24)), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << " " << y;

    // Characters other than digits, minus and point take no room.
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::render (*makeLine ("88888", "12a3")),
                                     WidgetTestHelpers::render (*makeLine ("88888", "123"))), 0);
}

TEST (DigitsLabel, GhostsShowFaintlyUnderTheText)
{
    // Empty text leaves just the template, so whatever is visible here comes from the ghosts.
    const auto ghostsOnly = WidgetTestHelpers::render (*makeLine ("8.888", {}));
    int maxAlpha = 0;
    for (int y = 0; y < ghostsOnly.getHeight(); ++y)
        for (int x = 0; x < ghostsOnly.getWidth(); ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) ghostsOnly.getPixelAt (x, y).getAlpha());
    EXPECT_GT (maxAlpha, 0);
    // A tenth of 255 is 25.5, so the bound leaves a little room for rounding.
    EXPECT_LE (maxAlpha, 27); // 10 % of full

    // The ratio 1 covers the template exactly, so every cell differs from its ghost.
    const auto shown = WidgetTestHelpers::render (*makeLine ("8.888", "1.000"));
    EXPECT_GT (countDifferentPixels (WidgetTestHelpers::crop (shown, { 0, 0, 24, 32 }),
                                     WidgetTestHelpers::crop (ghostsOnly, { 0, 0, 24, 32 })), 0);
}

TEST (DigitsLabel, WithoutADigitImageDrawsNothing)
{
    DigitsLabel line;
    line.setTemplate ("88888");
    // The size is given by hand so that there is an area to render; it must stay fully transparent
    // even with a template and text set.
    line.setSize (50, 20);
    line.setText ("123", juce::dontSendNotification);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::render (line), juce::Image (juce::Image::ARGB, 50, 20, true), 0), 0);
}

TEST (PitchDisplay, LaysOutItsTwoLinesOnTheScreen)
{
    PitchDisplay display;
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 164, 80));
    // Both lines end at x = 134, 30 + 104 and 34 + 100, so their last digits align on the right
    // despite different cell widths.
    EXPECT_EQ (display.getRatioLabel().getBounds(), juce::Rectangle<int> (30, 8, 104, 32));
    EXPECT_EQ (display.getCentsLabel().getBounds(), juce::Rectangle<int> (34, 46, 100, 26));
    EXPECT_TRUE (display.getRatioLabel().getText().isEmpty());
    EXPECT_TRUE (display.getCentsLabel().getText().isEmpty());
}

TEST (PitchDisplay, ShowsRatioWithThreeDecimalsAndWholeCentsUnlessBlanked)
{
    struct Case { float ratio; int cents; const char* ratioText; const char* centsText; };
    // The float nearest 1.0595 lies just below it, which is why three decimals give 1.059 and not
    // 1.060.
    const Case cases[] = {
        { 2.0f, 1200, "2.000", "1200" }, { 0.5f, -1200, "0.500", "-1200" }, { 1.0f, 0, "1.000", "0" },
        { 1.0293f, 50, "1.029", "50" }, { 1.0595f, 100, "1.059", "100" },
    };
    PitchDisplay display;
    for (const auto& c : cases)
    {
        display.setValue (c.ratio, c.cents);
        EXPECT_EQ (display.getRatioLabel().getText(), c.ratioText);
        EXPECT_EQ (display.getCentsLabel().getText(), c.centsText);
    }

    // Blanking is a setting that the next setValue applies, so the text of the last row above is
    // still there until then.
    display.setShowValues (false);
    EXPECT_EQ (display.getRatioLabel().getText(), "1.059"); // nothing changes until the next value
    display.setValue (2.0f, 1200);
    EXPECT_TRUE (display.getRatioLabel().getText().isEmpty());
    EXPECT_TRUE (display.getCentsLabel().getText().isEmpty());
}
