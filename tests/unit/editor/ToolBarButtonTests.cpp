/*
 * Paints the tool bar's buttons into off-screen ARGB images and checks single pixels, so no window
 * or mouse is needed. The icon button tests pass the highlighted and down flags to paintButton by
 * hand; a replacement strip with one white cell makes the cell choice and the tint measurable. The
 * preset field's geometry is first checked through static functions that depend on their
 * arguments, then confirmed by painting the field at a normal and at a very narrow width. Expected
 * coordinates and colours are written out as literals, so a deliberate change to the look has to
 * be repeated here.
 */
#include "editor/PresetButton.h"
#include "editor/ToolBarButton.h"

#include <gtest/gtest.h>

namespace
{
/** A strip of 15 transparent cells in which only the given cell is opaque white. */
juce::Image stripWithOnlyCell (int cell)
{
    // The cells are stacked downwards: 450 rows are 15 cells of 30, so cell 7 covers rows 210 to
    // 239. The image is cleared on creation, which leaves alpha 0 everywhere outside the filled
    // cell.
    juce::Image strip (juce::Image::ARGB, 30, 450, true);
    juce::Graphics g (strip);
    g.setColour (juce::Colours::white);
    g.fillRect (0, cell * 30, 30, 30);
    return strip;
}

// The button must have its size before this call, because the image takes its width and height
// from it.
juce::Image paintButton (ToolBarButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}
} // namespace

TEST (ToolBarButton, EveryCellOfTheEmbeddedStripDrawsAnIcon)
{
    ToolBarButton button;
    button.setSize (22, 22);
    EXPECT_EQ (button.getIconIndex(), 0);
    EXPECT_FALSE (button.isActive());
    EXPECT_TRUE (button.getButtonText().isEmpty());
    EXPECT_FALSE (button.getClickingTogglesState());

    for (int cell = 0; cell < 15; ++cell)
    {
        button.setIconIndex (cell);
        const auto drawn = paintButton (button, false, false);

        int opaque = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x)
                opaque += drawn.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        // More than 10 of the 484 pixels must be touched. That proves the cell is not blank
        // without tying the test to the artwork or to a particular tint.
        EXPECT_GT (opaque, 10) << "cell " << cell;
    }
}

TEST (ToolBarButton, TintFollowsTheStateAndDisabledWinsOverEverything)
{
    struct Case { bool enabled, active, highlighted, down; juce::uint32 expected; };
    // The rows fix the precedence: disabled beats down, down beats highlighted, highlighted beats
    // active. With all three flags set, an enabled button is 0xffffa500, but a disabled one is the
    // normal grey 0xa0a0a0 with alpha 0x4c, that is 76 of 255 or about 30 percent.
    const Case cases[] = {
        { true, false, false, false, 0xffa0a0a0 },
        { true, true, false, false, 0xff46ca36 },
        { true, true, true, false, 0xffeeeeee },
        { true, true, true, true, 0xffffa500 },
        { true, false, false, true, 0xffffa500 },
        { false, true, true, true, 0x4ca0a0a0 },
        { false, false, false, false, 0x4ca0a0a0 },
    };

    for (const auto& c : cases)
    {
        ToolBarButton button;
        button.setEnabled (c.enabled);
        button.setActive (c.active);
        EXPECT_EQ (button.getIconColour (c.highlighted, c.down).getARGB(), c.expected)
            << c.enabled << c.active << c.highlighted << c.down;
    }
}

TEST (ToolBarButton, ADisabledParentDisablesTheTint)
{
    juce::Component parent;
    ToolBarButton button;
    parent.addAndMakeVisible (button);
    button.setActive (true);
    // The button's own enabled flag is never touched. The faded grey can only come from asking for
    // the effective state, which includes the parents.
    parent.setEnabled (false);
    EXPECT_EQ (button.getIconColour (true, false).getARGB(), 0x4ca0a0a0u);
}

TEST (ToolBarButton, DrawsItsCellOneCellTintedAPixelInside)
{
    ToolBarButton button;
    button.setSize (22, 22);
    button.setIconStrip (stripWithOnlyCell (7));

    button.setIconIndex (7);
    const auto drawn = paintButton (button, false, true);
    EXPECT_EQ (drawn.getPixelAt (0, 0).getAlpha(), 0) << "1-pixel margin";
    EXPECT_EQ (drawn.getPixelAt (21, 21).getAlpha(), 0);
    // With a margin of 1 in a 22-pixel button the icon covers pixels 1 to 20, so these are its
    // first and last corners. The cell is solid white, so the pressed tint must arrive unchanged.
    EXPECT_EQ (drawn.getPixelAt (1, 1).getARGB(), 0xffffa500u);
    EXPECT_EQ (drawn.getPixelAt (20, 20).getARGB(), 0xffffa500u);
    EXPECT_EQ (drawn.getPixelAt (11, 11).getARGB(), 0xffffa500u);

    // Only cell 7 is filled, so an offset that is one cell too far down would show up here as an
    // orange centre.
    button.setIconIndex (6);
    const auto neighbour = paintButton (button, false, true);
    EXPECT_EQ (neighbour.getPixelAt (11, 11).getAlpha(), 0) << "the cell above is transparent";
}

TEST (ToolBarButton, WithoutAStripItDrawsNothingAndStillClicks)
{
    ToolBarButton button;
    button.setSize (22, 22);
    // A null image replaces the embedded strip, and painting must cope with it even when
    // highlighted and pressed.
    button.setIconStrip (juce::Image());

    const auto drawn = paintButton (button, true, true);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
            ASSERT_EQ (drawn.getPixelAt (x, y).getAlpha(), 0);

    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // triggerClick only posts a message, so onClick runs once the dispatch loop gets its turn.
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (clicks, 1);
}

TEST (PresetButton, TextAreaAndTriangleOfTheToolBarField)
{
    const auto font = PresetButton::getTextFont (22);
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_TRUE (font.isBold());
    // The indents are symmetrical: 7 + 386 + 7 gives the width of 400, and 4 + 14 + 4 gives the
    // height of 22.
    EXPECT_EQ (PresetButton::getTextArea (400, 22, font.getHeight(), false, false), juce::Rectangle<int> (7, 4, 386, 14));

    const auto triangle = PresetButton::getTriangle (400, 22);
    const auto bounds = triangle.getBounds();
    // The triangle is 11 wide, centred on x = 389, and ends 5.5 before the right edge. The
    // tolerance absorbs float rounding in the path's bounds.
    EXPECT_NEAR (bounds.getX(), 383.5f, 1.0e-4f);
    EXPECT_NEAR (bounds.getRight(), 394.5f, 1.0e-4f);
    EXPECT_NEAR (bounds.getY(), 8.25f, 1.0e-4f);
    EXPECT_NEAR (bounds.getBottom(), 14.85f, 1.0e-4f);
    EXPECT_TRUE (triangle.contains (389.0f, 14.0f));
    EXPECT_FALSE (triangle.contains (384.0f, 14.0f)) << "it points down";
}

TEST (PresetButton, IndentsAndFontFollowTheSize)
{
    struct Case { int w, h; bool left, right; juce::Rectangle<int> expected; };
    // The side indent follows the shorter side of the button: at height 22 it is 7 for a width of
    // 400, but 5 for a width of 14, where 5 + 4 + 5 uses up the whole width.
    const Case cases[] = {
        { 400, 22, true, true, { 4, 4, 392, 14 } },   // connected edges take a quarter of the corner
        { 400, 10, false, false, { 4, 3, 392, 4 } },  // font 8 high: indent min (5, 2 + 2)
        { 8, 22, false, false, {} },                  // narrower than its indents: no text
        { 14, 22, false, false, { 5, 4, 4, 14 } },
    };

    for (const auto& c : cases)
    {
        const auto font = PresetButton::getTextFont (c.h);
        EXPECT_EQ (PresetButton::getTextArea (c.w, c.h, font.getHeight(), c.left, c.right), c.expected) << c.w << "x" << c.h;
    }
}

TEST (PresetButton, PaintsBoxTextAndTriangleInItsColours)
{
    PresetButton button;
    button.setSize (400, 22);
    button.setButtonText ("HIH HIH");

    juce::Image image (juce::Image::ARGB, 400, 22, true);
    {
        juce::Graphics g (image);
        button.paintButton (g, false, false);
    }

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the box is inset by one pixel";
    // Row 19 lies below the text area, which ends at row 17, and x = 200 is far from the triangle,
    // so this reads the plain box colour. The next point lies inside the triangle.
    EXPECT_EQ (image.getPixelAt (200, 19).getARGB(), 0xff121212u);
    EXPECT_EQ (image.getPixelAt (389, 11).getARGB(), 0xffa0a0a0u);

    // Antialiased glyph edges blend with the box, so the search looks for one fully covered pixel
    // of the exact colour instead of relying on a fixed position that would depend on the font.
    bool goldFound = false;
    for (int y = 4; y < 18 && ! goldFound; ++y)
        for (int x = 7; x < 100 && ! goldFound; ++x)
            goldFound = image.getPixelAt (x, y).getARGB() == 0xffbf9c28u;
    EXPECT_TRUE (goldFound) << "the name is drawn in dark gold";

    juce::Image highlighted (juce::Image::ARGB, 400, 22, true);
    {
        juce::Graphics g (highlighted);
        button.paintButton (g, true, false);
    }
    EXPECT_EQ (highlighted.getPixelAt (200, 19).getARGB(), 0xff282828u);
    EXPECT_EQ (highlighted.getPixelAt (389, 11).getARGB(), 0xfff0f0f0u);
}

TEST (PresetButton, ANarrowFieldStillDrawsBoxAndTriangle)
{
    PresetButton button;
    button.setSize (8, 22);
    button.setButtonText ("Some preset");
    // No room is left for text at this width, so painting has to skip the name without skipping
    // the rest.
    EXPECT_TRUE (PresetButton::getTextArea (8, 22, 16.0f, false, false).isEmpty());

    juce::Image image (juce::Image::ARGB, 8, 22, true);
    juce::Graphics g (image);
    button.paintButton (g, false, false);
    EXPECT_EQ (image.getPixelAt (4, 19).getARGB(), 0xff121212u);
    EXPECT_EQ (image.getPixelAt (4, 9).getARGB(), 0xffa0a0a0u);
}
