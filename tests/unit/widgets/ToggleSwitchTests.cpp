/*
 * Checks the toggle switch from its rules up to its pixels. Two static functions decide which
 * frame belongs to a state and where switch and label go, and tables cover them without a
 * component. The container tests then show the arrangement applied to real label images, and the
 * button test renders each state and compares it with the matching crop of the frame strip.
 */
#include "widgets/ToggleSwitchButtonContainer.h"
#include "unit/helpers/WidgetTestHelpers.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

using WidgetTestHelpers::countDifferentPixels;

TEST (ToggleSwitchRules, PressedShowsFrameTwoWhateverTheStateElseOnOrOff)
{
    struct Case { bool down; bool on; int frame; };
    // Pressed wins over the toggle state, so both pressed rows give frame 2; otherwise the frame
    // is 0 for off and 1 for on.
    const Case cases[] = { { false, false, 0 }, { false, true, 1 }, { true, false, 2 }, { true, true, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (ToggleSwitchButton::frameForState (c.down, c.on), c.frame) << c.down << c.on;
}

TEST (ToggleSwitchRules, LabelPlacementsArrangeSwitchAndLabel)
{
    using R = juce::Rectangle<int>;
    using P = juce::Point<int>;
    struct Case { P label; int placement; R switchBounds; R labelBounds; P size; };
    // The size of one switch frame, a third of the 132 wide strip.
    const P sw { 44, 26 };
    // Placements 0 to 3 are above, below, right and left. The label is centred across the side it
    // sits on, with halves rounded up: (44 - 37) / 2 = 3.5 puts it at x = 4, and beside the switch
    // (26 - 12) / 2 = 7 is its y. The size is the sum along the stacking direction, such as 44 +
    // 33 = 77 to the right, and the larger of the two across it.
    const Case cases[] = {
        // micro-pitch, MODE, MONO and the other panel labels
        { { 37, 12 }, 1, { 0, 0, 44, 26 }, { 4, 26, 37, 12 }, { 44, 38 } },
        { { 32, 24 }, 1, { 0, 0, 44, 26 }, { 6, 26, 32, 24 }, { 44, 50 } },
        { { 33, 12 }, 2, { 0, 0, 44, 26 }, { 44, 7, 33, 12 }, { 77, 26 } },
        { { 30, 24 }, 1, { 0, 0, 44, 26 }, { 7, 26, 30, 24 }, { 44, 50 } },
        { { 25, 12 }, 1, { 0, 0, 44, 26 }, { 10, 26, 25, 12 }, { 44, 38 } },
        // above and left
        { { 33, 12 }, 0, { 0, 12, 44, 26 }, { 6, 0, 33, 12 }, { 44, 38 } },
        { { 33, 12 }, 3, { 33, 0, 44, 26 }, { 0, 7, 33, 12 }, { 77, 26 } },
        // a label wider than the switch widens the container and centres the switch over it
        { { 86, 24 }, 1, { 21, 0, 44, 26 }, { 0, 26, 86, 24 }, { 86, 50 } },
        // odd halves round up, so an odd label wider than the switch sits one unit right
        { { 85, 12 }, 0, { 21, 12, 44, 26 }, { 1, 0, 85, 12 }, { 85, 38 } },
        // an unknown placement is taken as below
        { { 37, 12 }, 7, { 0, 0, 44, 26 }, { 4, 26, 37, 12 }, { 44, 38 } },
    };
    for (const auto& c : cases)
    {
        const auto a = ToggleSwitchButtonContainer::arrange (c.label, sw, c.placement);
        EXPECT_EQ (a.switchBounds, c.switchBounds) << c.label.toString() << " placement " << c.placement;
        EXPECT_EQ (a.labelBounds, c.labelBounds) << c.label.toString() << " placement " << c.placement;
        EXPECT_EQ (a.size, c.size) << c.label.toString() << " placement " << c.placement;
    }
}

TEST (ToggleSwitchContainer, SizesItselfAroundSwitchAndLabelAndKeepsItsPosition)
{
    ToggleSwitchButtonContainer container;
    EXPECT_EQ (container.getButton().getBounds().getWidth(), 44);
    EXPECT_EQ (container.getButton().getBounds().getHeight(), 26);
    container.setTopLeftPosition (100, 50);
    container.setLabelImage (juce::ImageCache::getFromMemory (BinaryData::labelmono_png, BinaryData::labelmono_pngSize),
                             ToggleSwitchButtonContainer::labelRight);
    // The label widens the container to 77 while its top-left corner stays at 100, 50, so a parent
    // may position it before or after setting the label.
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (100, 50, 77, 26));
    EXPECT_EQ (container.getLabel().getBounds(), juce::Rectangle<int> (44, 7, 33, 12));
    EXPECT_EQ (container.getButton().getBounds(), juce::Rectangle<int> (0, 0, 44, 26));

    container.setLabelImage (juce::ImageCache::getFromMemory (BinaryData::labelmode_png, BinaryData::labelmode_pngSize),
                             ToggleSwitchButtonContainer::labelBelow);
    // A second label replaces the first and the size is worked out afresh: the width returns to 44
    // and the height becomes 26 + 24 = 50.
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (100, 50, 44, 50));
}

TEST (ToggleSwitch, ShowsItsOffOnAndPressedFrames)
{
    ToggleSwitchButton button;
    const auto& strip = button.getFrameStrip();
    ASSERT_EQ (strip.getWidth(), 132);
    ASSERT_EQ (strip.getHeight(), 26);
    // The three frames lie side by side, so only x moves with the index.
    const auto frame = [&strip] (int index) { return WidgetTestHelpers::crop (strip, { index * 44, 0, 44, 26 }); };

    // The frames must differ pairwise, or the comparisons below could pass with the wrong frame
    // showing.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            ASSERT_GT (countDifferentPixels (frame (a), frame (b)), 0) << a << " " << b;

    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::render (button), frame (0)), 0);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::render (button), frame (1)), 0);

    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::render (button), frame (2)), 0);
    // Changing the toggle state while the button is down must not show yet. It becomes visible
    // once the button leaves the down state, here as frame 0.
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::render (button), frame (2)), 0);

    // Hover draws no highlight.
    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (countDifferentPixels (WidgetTestHelpers::render (button), frame (0)), 0);
}
