/*
 * Checks the scale arithmetic of CustomResizer on its own, then sends a press, drag and release to
 * a real one. Dragging changes the global desktop scale at once, while the callback hears of it
 * only on release.
 */
#include "editor/CustomResizer.h"

#include <gtest/gtest.h>

TEST (CustomResizer, DragFormulaTakesTheSmallerRatioWithinLimits)
{
    // The unscaled window size is the base of both ratios: a drag by (105, 24) gives 1155 / 1050 =
    // 1.1 across and 266 / 242 = 1.099 down, so 1.099 is expected.
    const juce::Rectangle<int> window (0, 0, 1050, 242);
    struct Case { int dx, dy; float current, start, expected; };
    const Case cases[] = {
        { 105, 24, 1.0f, 1.0f, 266.0f / 242.0f }, // both ways: the smaller (vertical) ratio wins
        { 300, 0, 1.0f, 1.0f, 1.0f },              // only right: unchanged
        { -105, 0, 1.0f, 1.0f, 0.9f },             // only left: shrinks
        { 0, -24, 1.0f, 1.0f, 218.0f / 242.0f },   // only up: shrinks
        { 5000, 5000, 1.0f, 1.0f, 1.5f },          // never above 1.5
        { -5000, -5000, 1.0f, 1.0f, 0.75f },       // never below 0.75
        { 0, 0, 1.25f, 1.25f, 1.25f },             // no movement keeps the scale
        { 105, 121, 1.2f, 1.0f, 1.12f },           // offsets count in screen pixels at the current scale
    };
    // The last case in numbers: 105 pixels at scale 1.2 count as 126, so the width ratio is 1176 /
    // 1050 = 1.12; the height gives 387.2 / 242 = 1.6 and loses.
    for (const auto& c : cases)
        EXPECT_NEAR (CustomResizer::scaleForDrag ({ c.dx, c.dy }, c.current, c.start, window), c.expected, 1.0e-5f)
            << c.dx << ", " << c.dy;
}

TEST (CustomResizer, DragChangesTheDesktopScaleAndMouseUpReportsItOnce)
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.setGlobalScaleFactor (1.0f);

    juce::Component editor;
    editor.setBounds (0, 0, 1050, 242);
    std::vector<float> reported;
    // Declared after the editor and the vector, so it is destroyed before both; its callback
    // writes to the vector.
    CustomResizer resizer (&editor, [&reported] (float scale) { reported.push_back (scale); });
    editor.addAndMakeVisible (resizer);
    resizer.setBounds (1030, 222, 20, 20);

    const auto time = juce::Time::getCurrentTime();
    auto source = desktop.getMainMouseSource();
    auto eventAt = [&] (juce::Point<float> position, juce::Point<float> downPosition, bool dragged) {
        return juce::MouseEvent (source, position, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &resizer, &resizer, time, downPosition, time, 1, dragged);
    };

    const juce::Point<float> down (10.0f, 10.0f);
    resizer.mouseDown (eventAt (down, down, false));
    resizer.mouseDrag (eventAt (down + juce::Point<float> (105.0f, 24.0f), down, true));
    EXPECT_NEAR (desktop.getGlobalScaleFactor(), 266.0f / 242.0f, 1.0e-5f);
    EXPECT_TRUE (reported.empty());

    resizer.mouseUp (eventAt (down + juce::Point<float> (105.0f, 24.0f), down, true));
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_NEAR (reported[0], 266.0f / 242.0f, 1.0e-5f);

    // A click without a drag reports the scale unchanged.
    resizer.mouseDown (eventAt (down, down, false));
    // The desktop is still at about 1.099 here, so the second report must repeat that value, not
    // 1.0.
    resizer.mouseUp (eventAt (down, down, false));
    ASSERT_EQ (reported.size(), 2u);
    EXPECT_FLOAT_EQ (reported[1], reported[0]);

    desktop.setGlobalScaleFactor (1.0f);
}
