// What MainLookAndFeel's own drawing puts on the screen, drawn into images without a window.
#include "editor/FontHelper.h"
#include "editor/MainLookAndFeel.h"
#include "unit/helpers/EditorLookAndFeelScope.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Calls the drawing methods directly and reads back the pixels. Since images start out
// transparent, an alpha of 0 proves that nothing was drawn at that spot.
class MainLookAndFeelDrawing : public ::testing::Test
{
protected:
    /** Draws into a transparent image of the given size. */
    template <typename Paint>
    static juce::Image draw (int w, int h, Paint&& paint)
    {
        // The software type keeps the pixels in ordinary memory, whatever image type the platform
        // would choose. The true clears the image before drawing.
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    EditorLookAndFeelScope editorLookAndFeel;
    // Refers into the member above and must stay declared after it, because members are
    // initialised in the order of declaration.
    MainLookAndFeel& lookAndFeel = editorLookAndFeel.lookAndFeel;
};

/** The most opaque pixel of an image (the first one found). */
juce::Colour strongestPixel (const juce::Image& image)
{
    // Starts from alpha 0 with a strict comparison, so a blank image gives a transparent colour.
    // In drawn text this finds the inside of a stroke, where the smoothed edges do not thin the
    // colour.
    juce::Colour best (0x00000000);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

// Counts the pixels for which the given test holds; callers compare the count with 0 or with a
// threshold.
int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> match)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Walks the size of the first image and stops at the first difference, so both images must have
// the same size.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Pixels are stored multiplied by their alpha, so reading a colour back from a half-transparent
// one loses some precision. The tolerance absorbs that, and the failure text shows the whole
// colour.
void expectRgbNear (juce::Colour expected, juce::Colour actual, int tolerance, const char* what)
{
    EXPECT_NEAR (expected.getRed(), actual.getRed(), tolerance) << what << " " << actual.toString();
    EXPECT_NEAR (expected.getGreen(), actual.getGreen(), tolerance) << what << " " << actual.toString();
    EXPECT_NEAR (expected.getBlue(), actual.getBlue(), tolerance) << what << " " << actual.toString();
}
} // namespace

TEST_F (MainLookAndFeelDrawing, ButtonBackgroundIsBlueAndLighterOnlyUnderTheMouse)
{
    juce::TextButton button;
    button.setSize (80, 30);
    struct Case { bool highlighted, down; juce::uint32 fill; };
    // Only the highlighted flag changes the fill; down on its own leaves it as it was.
    const Case cases[] = { { false, false, 0xff00427e }, { false, true, 0xff00427e },
                           { true, false, 0xff0882d0 }, { true, true, 0xff0882d0 } };
    for (auto c : cases)
    {
        const auto image = draw (80, 30, [&] (juce::Graphics& g) {
            // Red is passed as the background colour, and the checks below expect it to be
            // ignored.
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        });
        EXPECT_EQ (juce::Colour (c.fill), image.getPixelAt (40, 15)) << c.highlighted << c.down;
        // Brightness is the largest colour channel over 255. The plain fill 0x7e gives about 0.49,
        // so its outline must stay below 0.39; the highlighted fill 0xd0 gives about 0.82 and a
        // limit of 0.72.
        EXPECT_LT (image.getPixelAt (40, 0).getBrightness(), juce::Colour (c.fill).getBrightness() - 0.1f) << "dark outline";
        EXPECT_EQ (0, image.getPixelAt (0, 0).getAlpha()) << "rounded corner";
    }
}

TEST_F (MainLookAndFeelDrawing, ButtonTextIsOrangeWhenOnOffWhiteOtherwiseAndHalfAlphaWhenDisabled)
{
    struct Case { bool on, enabled; juce::uint32 colour; int alphaLow, alphaHigh; };
    // Half of 255 is about 128, the upper limit for disabled buttons. The lower limits leave room
    // for thin strokes that do not quite cover any pixel.
    const Case cases[] = { { false, true, 0xfffefefe, 235, 255 }, { true, true, 0xffffa500, 235, 255 },
                           { false, false, 0xfffefefe, 110, 128 }, { true, false, 0xffffa500, 110, 128 } };
    for (auto c : cases)
    {
        juce::TextButton button;
        button.setButtonText ("Ok");
        button.setSize (80, 30);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // Highlighted and down are both true here, so the test also shows that neither changes the
        // text colour.
        const auto image = draw (80, 30, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, true, true); });
        const auto strongest = strongestPixel (image);
        EXPECT_GE (strongest.getAlpha(), c.alphaLow) << c.on << c.enabled;
        EXPECT_LE (strongest.getAlpha(), c.alphaHigh) << c.on << c.enabled;
        expectRgbNear (juce::Colour (c.colour), strongest, 6, "text colour");
    }
}

TEST_F (MainLookAndFeelDrawing, ButtonTooNarrowForItsIndentsShowsNoText)
{
    juce::TextButton button;
    button.setButtonText ("Ok");
    button.setSize (6, 30); // indents of 3 on each side leave no room
    const auto image = draw (6, 30, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
    // The strongest pixel being fully transparent means that the whole image is blank, not just
    // one sampled spot.
    EXPECT_EQ (0, strongestPixel (image).getAlpha());
}

TEST_F (MainLookAndFeelDrawing, TextButtonFontGrowsWithTheButtonUpTo16)
{
    juce::TextButton button;
    struct Case { int height; float font; };
    // The font is 0.8 of the height with a ceiling of 16: 10 gives 8, 20 gives exactly 16, and 40
    // would give 32 but is held at 16.
    for (auto c : { Case { 10, 8.0f }, Case { 20, 16.0f }, Case { 40, 16.0f } })
        EXPECT_FLOAT_EQ (c.font, lookAndFeel.getTextButtonFont (button, c.height).getHeight()) << c.height;
    juce::Slider slider;
    EXPECT_FLOAT_EQ (18.0f, lookAndFeel.getSliderPopupFont (slider).getHeight());
    EXPECT_FALSE (lookAndFeel.getSliderPopupFont (slider).isBold());
}

TEST_F (MainLookAndFeelDrawing, TextEditorIsNearBlackWithAGreyOutlineAndNoOutlineWhenDisabled)
{
    juce::TextEditor editor;
    editor.setSize (100, 24);
    const auto background = draw (100, 24, [&] (juce::Graphics& g) { lookAndFeel.fillTextEditorBackground (g, 100, 24, editor); });
    EXPECT_EQ (juce::Colour (0xff050505), background.getPixelAt (50, 12));
    EXPECT_EQ (0, background.getPixelAt (50, 0).getAlpha()); // inset by one pixel
    const auto enabled = draw (100, 24, [&] (juce::Graphics& g) { lookAndFeel.drawTextEditorOutline (g, 100, 24, editor); });
    // The outline lies on row 1, inside the same one-pixel inset as the background. Its alpha is
    // checked first, because a nearly transparent pixel would say little about its colour.
    EXPECT_GT (enabled.getPixelAt (50, 1).getAlpha(), 100);
    expectRgbNear (juce::Colour (0xff444444), enabled.getPixelAt (50, 1), 2, "outline");

    editor.setEnabled (false);
    const auto disabled = draw (100, 24, [&] (juce::Graphics& g) { lookAndFeel.drawTextEditorOutline (g, 100, 24, editor); });
    // Looks at the whole image, so an outline moved to another row would be noticed too.
    EXPECT_EQ (0, strongestPixel (disabled).getAlpha());
}

TEST_F (MainLookAndFeelDrawing, MenuItemHighlightOnlyWhenActiveAndTickDotOnlyWithoutIcon)
{
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f));
    // Blue keeps the icon apart from the orange tick dot, so the two can be counted separately in
    // one image.
    icon.setFill (juce::Colours::blue);

    struct Case { bool active, highlighted, ticked, withIcon; bool expectFill, expectDot; };
    const Case cases[] = {
        { true, true, false, false, true, false },
        { false, true, false, false, false, false }, // highlighted but inactive: like any inactive item
        { true, false, true, false, false, true },
        { true, false, true, true, false, false },  // ticked with an icon: the icon, no dot
    };
    for (auto c : cases)
    {
        const auto image = draw (200, 24, [&] (juce::Graphics& g) {
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, c.active, c.highlighted, c.ticked, false,
                                           "Item", {}, c.withIcon ? &icon : nullptr, nullptr);
        });
        SCOPED_TRACE (::testing::Message() << c.active << c.highlighted << c.ticked << c.withIcon);
        // The sample at x = 180 lies far right of the short text \"Item\", so it shows the fill or
        // nothing. Both sides are truth values, so an unwanted fill fails as well.
        EXPECT_EQ (c.expectFill, image.getPixelAt (180, 12) == juce::Colour (0xff282828));
        // A window around the orange 0xffa500, which is 255, 165, 0. The alpha limit leaves out
        // the dot's smoothed edge pixels.
        const int orange = countPixels (image, [] (juce::Colour p) {
            return p.getAlpha() > 200 && p.getRed() > 240 && p.getGreen() > 150 && p.getGreen() < 180 && p.getBlue() < 30;
        });
        EXPECT_EQ (c.expectDot, orange > 0);
        const int blue = countPixels (image, [] (juce::Colour p) { return p.getBlue() > 200 && p.getRed() < 50; });
        EXPECT_EQ (c.withIcon, blue > 0);
    }
}

TEST_F (MainLookAndFeelDrawing, InactiveMenuTextIsGreyAtHalfAlpha)
{
    const auto image = draw (200, 24, [&] (juce::Graphics& g) {
        // The item is inactive but highlighted. A highlight fill would be opaque and be picked as
        // the strongest pixel, so the alpha limits below also show that none was drawn.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, false, true, false, false, "Item", {}, nullptr, nullptr);
    });
    const auto strongest = strongestPixel (image);
    EXPECT_LE (strongest.getAlpha(), 128);
    EXPECT_GE (strongest.getAlpha(), 100);
    expectRgbNear (juce::Colour (0xffb0b0b0), strongest, 6, "inactive text");
}

TEST_F (MainLookAndFeelDrawing, SeparatorIsOneHalfTransparentGreyRowInTheMiddle)
{
    const auto image = draw (100, 10, [&] (juce::Graphics& g) {
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    // Row 5 (round (4.5) is 4 with halves to even, then the row below the removed part), 5 pixels in from each side.
    int row = -1;
    // Searches the middle column for the line; if nothing was drawn, row stays -1 and the first
    // assertion stops the test before any pixel is read with it.
    for (int y = 0; y < 10; ++y)
        if (image.getPixelAt (50, y).getAlpha() > 0)
            row = y;
    ASSERT_GE (row, 4);
    ASSERT_LE (row, 5);
    EXPECT_EQ (0x80, image.getPixelAt (50, row).getAlpha());
    expectRgbNear (juce::Colour (0xffb0b0b0), image.getPixelAt (50, row), 1, "separator");
    EXPECT_EQ (0, image.getPixelAt (4, row).getAlpha());
    EXPECT_EQ (0, image.getPixelAt (95, row).getAlpha());
    // The line runs from x = 5 to x = 94, which is 90 pixels. Counting the whole image proves that
    // there is no second row and nothing else beside it.
    EXPECT_EQ (100 - 10, countPixels (image, [] (juce::Colour p) { return p.getAlpha() > 0; }));
}

TEST_F (MainLookAndFeelDrawing, MenuBackgroundIsBlackWithAFrame)
{
    const auto image = draw (50, 40, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 50, 40); });
    EXPECT_EQ (juce::Colour (0xff080808), image.getPixelAt (25, 20));
    // The frame is sampled halfway down the left edge and at the bottom right corner, so a frame
    // missing on either of those sides is noticed.
    EXPECT_EQ (juce::Colour (0xff1d1d1d), image.getPixelAt (0, 20));
    EXPECT_EQ (juce::Colour (0xff1d1d1d), image.getPixelAt (49, 39));
}

TEST_F (MainLookAndFeelDrawing, ScrollArrowsPointTheirWayOverAFadingStrip)
{
    for (bool up : { true, false })
    {
        const auto image = draw (100, 20, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuUpDownArrow (g, 100, 20, up); });
        // The strip is opaque at the menu's edge and fades towards the items.
        EXPECT_GT (image.getPixelAt (5, up ? 0 : 19).getAlpha(), 230) << up;
        EXPECT_LT (image.getPixelAt (5, up ? 19 : 0).getAlpha(), 25) << up;
        // The light triangle is wide at its base and narrow at its apex.
        const int baseRow = up ? 11 : 6, apexRow = up ? 7 : 10;
        // Counts the light pixels of one row. The up arrow has its base at row 11 and its apex at
        // row 7; the down arrow has them at 6 and 10, so a flipped arrow reverses the comparison.
        const auto lightWidth = [&] (int y) {
            int n = 0;
            for (int x = 0; x < 100; ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
            return n;
        };
        EXPECT_GT (lightWidth (baseRow), lightWidth (apexRow)) << up;
    }
}

TEST_F (MainLookAndFeelDrawing, IdealMenuItemSizes)
{
    int w = 0, h = 0;
    // A separator given no standard height is 10 high. With a standard height of 30 it is 3 high,
    // a tenth of it.
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (50, w);
    EXPECT_EQ (10, h);
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 30, w, h);
    EXPECT_EQ (3, h);

    lookAndFeel.getIdealPopupMenuItemSize ("Save preset", false, 26, w, h);
    EXPECT_EQ (26, h);
    const auto font = lookAndFeel.getPopupMenuFont();
    // The menu font is cut down to 20 if it is larger, which is the item height 26 divided by 1.3.
    // The expected width has to be measured with that same reduced font.
    const float textWidth = font.getHeight() > 20.0f ? font.withHeight (20.0f).getStringWidthFloat ("Save preset")
                                                     : font.getStringWidthFloat ("Save preset");
    // The text width is rounded up and twice the item height is added for the margins: 2 * 26 =
    // 52.
    EXPECT_EQ ((int) std::ceil (textWidth) + 52, w);
}

TEST_F (MainLookAndFeelDrawing, ResizeCornerLooksTheSameWhetherHoveredOrDragged)
{
    const auto corner = [&] (bool over, bool dragging) {
        return draw (16, 16, [&] (juce::Graphics& g) { lookAndFeel.drawCornerResizer (g, 16, 16, over, dragging); });
    };
    const auto plain = corner (false, false);
    // Without this the comparisons below would also pass for four blank images.
    EXPECT_GT (countPixels (plain, [] (juce::Colour p) { return p.getAlpha() > 40; }), 10);
    EXPECT_EQ (0, plain.getPixelAt (0, 0).getAlpha()); // the upper left stays clear
    EXPECT_TRUE (sameImage (plain, corner (true, false)));
    EXPECT_TRUE (sameImage (plain, corner (false, true)));
    EXPECT_TRUE (sameImage (plain, corner (true, true)));
}

TEST_F (MainLookAndFeelDrawing, TooltipIsAPaleBoxWithDarkCentredText)
{
    const auto image = draw (200, 40, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "Next preset", 200, 40); });
    // The corner pixel belongs to the grey border, and the next sample lies far enough inside to
    // show the pale fill.
    EXPECT_EQ (juce::Colour (0xff444444), image.getPixelAt (0, 0));
    EXPECT_EQ (juce::Colour (0xfffeffcd), image.getPixelAt (3, 3));
    int left = 200, right = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 1; x < 199; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.3f)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    ASSERT_LT (left, right) << "no dark text";
    EXPECT_NEAR (100, (left + right) / 2, 3); // centred
}

// Alert windows are desktop windows: these tests need the (virtual) display the suite runs under.
TEST_F (MainLookAndFeelDrawing, AlertWindowKeepsThePlainSizeWithoutTheExtraBorder)
{
    std::unique_ptr<juce::AlertWindow> ours (lookAndFeel.createAlertWindow (
        "Update", "A newer version is available.", "Ok", {}, {}, juce::MessageBoxIconType::InfoIcon, 1, nullptr));
    // Naming the base class switches off the virtual call, so this box gets the framework's own
    // size from the same texts. The difference of 50 in each direction is the extra border.
    std::unique_ptr<juce::AlertWindow> enlarged (lookAndFeel.LookAndFeel_V4::createAlertWindow (
        "Update", "A newer version is available.", "Ok", {}, {}, juce::MessageBoxIconType::InfoIcon, 1, nullptr));
    EXPECT_EQ (enlarged->getWidth() - 50, ours->getWidth());
    EXPECT_EQ (enlarged->getHeight() - 50, ours->getHeight());
    EXPECT_EQ (1, ours->getNumButtons());
    for (auto* child : ours->getChildren())
    {
        // The window's children may include more than buttons, so others are passed over.
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            EXPECT_EQ (30, button->getHeight());
        }
    }
}

TEST_F (MainLookAndFeelDrawing, AlertBoxIsFlatDarkWithItsIconLeftOfTheText)
{
    struct Case { juce::MessageBoxIconType icon; bool expectBlue, expectYellow; int textFrom; };
    // The framework's text area starts 10 pixels in; an icon takes 80 pixels of it.
    const Case cases[] = { { juce::MessageBoxIconType::NoIcon, false, false, 10 },
                           { juce::MessageBoxIconType::InfoIcon, true, false, 90 },
                           { juce::MessageBoxIconType::QuestionIcon, true, false, 90 },
                           { juce::MessageBoxIconType::WarningIcon, false, true, 90 } };
    for (auto c : cases)
    {
        std::unique_ptr<juce::AlertWindow> alert (lookAndFeel.createAlertWindow (
            "Title", "Some message text", "Ok", {}, {}, c.icon, 1, nullptr));
        juce::Image image (juce::Image::ARGB, alert->getWidth(), alert->getHeight(), true, juce::SoftwareImageType());
        {
            // The inner block ends the drawing context before the pixels are read.
            juce::Graphics g (image);
            // Called through Component, where paint is public; being virtual, it still runs the
            // alert window's own version.
            static_cast<juce::Component&> (*alert).paint (g); // the box alone, without its button
        }
        SCOPED_TRACE ((int) c.icon);
        // Flat: the very corner is the box colour, no outline or rounding.
        EXPECT_EQ (juce::Colour (0xff121212), image.getPixelAt (0, 0));
        EXPECT_EQ (juce::Colour (0xff121212), image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1));

        // Matches the exact colour, so smoothed edge pixels are not counted. The threshold of 100
        // asks for a real area, not a few stray pixels.
        const int blue = countPixels (image, [] (juce::Colour p) { return p == juce::Colour (0xff14abf6); });
        const int yellow = countPixels (image, [] (juce::Colour p) { return p == juce::Colour (0xffffba0f); });
        EXPECT_EQ (c.expectBlue, blue > 100);
        EXPECT_EQ (c.expectYellow, yellow > 100);

        // The glyph is cut out of the icon: dark box pixels inside the icon's square.
        if (c.icon != juce::MessageBoxIconType::NoIcon)
        {
            int holes = 0;
            // Scans the 30 by 30 square from 35 to 64. The box colour 0x12 has a brightness of
            // about 0.07 and counts as a hole, while the blue and yellow are far brighter.
            for (int y = 35; y < 65; ++y)
                for (int x = 35; x < 65; ++x)
                    holes += image.getPixelAt (x, y).getBrightness() < 0.1f ? 1 : 0;
            EXPECT_GT (holes, 10);
        }

        // Light text, right of the icon and 15 pixels below the text area's top (10 + 15).
        int leftmostText = image.getWidth(), topmostText = image.getHeight();
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // The icon colours are bright too but strongly saturated, above 0.9, so the
                // saturation limit leaves just the near-white text.
                if (p.getBrightness() > 0.8f && p.getSaturation() < 0.1f)
                {
                    leftmostText = juce::jmin (leftmostText, x);
                    topmostText = juce::jmin (topmostText, y);
                }
            }
        // The search started from the image's width, so finding no text leaves that value and
        // fails here instead of passing the check below.
        EXPECT_LT (leftmostText, image.getWidth()) << "no text";
        EXPECT_GE (leftmostText, c.textFrom);
        EXPECT_GE (topmostText, 25);
    }
}
