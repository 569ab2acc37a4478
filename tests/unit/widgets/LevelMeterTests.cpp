/*
 * Checks the meter from its rule to its pixels. The mapping from decibels to a number of lit
 * segments is tested alone, and rendered meters are then compared with cells cut from the same LED
 * picture the test loads. Sizes are chosen so that segments come out at whole pixels, which lets
 * the comparison be exact.
 */
#include "widgets/LevelMeter.h"
#include "unit/helpers/WidgetTestHelpers.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <limits>

using WidgetTestHelpers::countDifferentPixels;

TEST (LevelMeterRules, LitSegmentsFollowTheLevelAndIgnoreWhatIsNotANumber)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case { float db; int lit; };
    // The rows fit steps of 9.6 dB below zero: -28.7 is just above -28.8 and lights three, -29 is
    // below it and lights two. The top segment needs a level strictly above 0, and NaN of either
    // sign lights none.
    const Case cases[] = {
        { 12.0f, 6 }, { 0.001f, 6 }, { 0.0f, 5 }, { -5.0f, 5 }, { -9.5f, 5 }, { -10.0f, 4 }, { -19.0f, 4 },
        { -20.0f, 3 }, { -28.7f, 3 }, { -29.0f, 2 }, { -38.0f, 2 }, { -39.0f, 1 }, { -47.9f, 1 },
        { -48.0f, 0 }, { -60.0f, 0 }, { -100.0f, 0 },
        { inf, 6 }, { -inf, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 },
        { -std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::max(), 6 },
        { std::numeric_limits<float>::lowest(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LevelMeter::litSegments (c.db), c.lit) << c.db;
}

TEST (LevelMeter, StartsDarkAtMinusSixty)
{
    LevelMeter meter;
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), -60.0f);
    EXPECT_FLOAT_EQ (meter.getRightLevel(), -60.0f);
    meter.setLevels (-3.0f, 1.0f);
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), -3.0f);
    EXPECT_FLOAT_EQ (meter.getRightLevel(), 1.0f);
}

TEST (LevelMeter, LightsTheBottomSegmentsOfEachColumnFromTheLedPicture)
{
    const auto leds = juce::ImageCache::getFromMemory (BinaryData::levelmeter_png, BinaryData::levelmeter_pngSize);
    ASSERT_EQ (leds.getWidth(), 30);
    ASSERT_EQ (leds.getHeight(), 90);
    // The picture is a grid of 15-pixel cells, with the dark state in the left column, the lit one
    // in the right, and six rows from top to bottom.
    const auto cell = [&leds] (bool lit, int row) { return WidgetTestHelpers::crop (leds, { lit ? 15 : 0, row * 15, 15, 15 }); };
    // If the two states of a row looked alike, the comparison further down could not tell a lit
    // segment from a dark one.
    for (int row = 0; row < 6; ++row)
        ASSERT_GT (countDifferentPixels (cell (false, row), cell (true, row)), 0) << row;

    // At 15 units per segment the cells are drawn unscaled: columns at x 0 and 17.
    struct Case { float left; float right; int leftLit; int rightLit; };
    const Case cases[] = {
        { -60.0f, 1.0f, 0, 6 }, { 0.0f, -48.0f, 5, 0 }, { -20.0f, -47.0f, 3, 1 },
        { std::numeric_limits<float>::quiet_NaN(), -10.0f, 0, 4 },
    };
    for (const auto& c : cases)
    {
        LevelMeter meter;
        // A height of 90 over six rows gives the 15-pixel segments that match the picture.
        meter.setSize (36, 90);
        meter.setLevels (c.left, c.right);
        const auto image = WidgetTestHelpers::render (meter);

        for (int column = 0; column < 2; ++column)
        {
            const auto lit = column == 0 ? c.leftLit : c.rightLit;
            for (int row = 0; row < 6; ++row)
            {
                const auto shown = WidgetTestHelpers::crop (image, { column * 17, row * 15, 15, 15 });
                // Rows count from the top but light from the bottom: with three lit, 6 - 3 = 3, so
                // rows 3, 4 and 5 show the lit cell.
                EXPECT_EQ (countDifferentPixels (shown, cell (row >= 6 - lit, row)), 0)
                    << "levels " << c.left << " " << c.right << " column " << column << " row " << row;
            }
        }
    }
}

TEST (LevelMeter, SegmentsAreSquareAndRowsBelowTheLastWholeSegmentStayEmpty)
{
    LevelMeter meter;
    meter.setSize (36, 100); // 16-unit segments, 4 rows left over
    meter.setLevels (1.0f, 1.0f);
    const auto image = WidgetTestHelpers::render (meter);

    // One point in the top segment of the left column and one in the bottom segment of the right
    // column, which starts at 16 + 2 = 18 and ends before 34.
    EXPECT_GT (image.getPixelAt (8, 8).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (25, 90).getAlpha(), 0);
    for (int x = 0; x < 36; ++x)
        for (int y = 96; y < 100; ++y)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << " " << y;
    for (int y = 0; y < 96; ++y)
    {
        ASSERT_EQ (image.getPixelAt (16, y).getAlpha(), 0) << y; // the gap between the columns
        ASSERT_EQ (image.getPixelAt (34, y).getAlpha(), 0) << y; // right of the second column
    }
}
