/*
 * Checks the knob rules first as plain number tables and then through live widgets. The static
 * functions turn a value into a snapped value, a travel proportion or a filmstrip frame without a
 * component; the other tests build a container or a bare knob, set a value or send mouse events,
 * and compare bounds, rendered pixels or the state of the pop-up bubble. A value runs through the
 * slider's range or taper to a proportion and from there to a frame. Bubble time is advanced by
 * hand in fixed ticks, so the counts do not depend on a real clock.
 */
#include "widgets/RotaryKnobContainer.h"
#include "unit/helpers/WidgetTestHelpers.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using WidgetTestHelpers::countDifferentPixels;

TEST (RotaryKnobRules, FrameZeroOnlyAtTheMinimumAndTheLastFrameAtTheMaximum)
{
    struct Case { double proportion; int frame; };
    // The expected frames fit 127 x proportion rounded up: 1.0e-9 already gives frame 1, and 0.5
    // gives 63.5, so 64. Frame 0 is thereby kept for the minimum itself. Proportions outside 0 to
    // 1 are clamped, 1.5 to frame 127 and -0.25 to frame 0, and NaN, which no comparison would
    // clamp, must also end at frame 0.
    const Case cases[] = {
        { 0.0, 0 }, { 1.0e-9, 1 }, { 1.0 / 127.0, 1 }, { 63.0 / 127.0, 63 }, { 0.5, 64 },
        { 0.999, 127 }, { 1.0, 127 }, { 1.5, 127 }, { -0.25, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RotaryKnobSlider::frameForProportion (c.proportion), c.frame) << c.proportion;
}

TEST (RotaryKnobRules, PitchSnapsToFiveCentStepsOnlyWhileDraggedOutsideFineMode)
{
    // One step is 1/240 octave, 1200 / 240 = 5 cents, computed in float and then widened. The
    // expected values have to use the same float: its rounding error of about 2.0e-10, multiplied
    // by 24 or 240, would exceed the 1.0e-12 tolerance if an exact 1/240 were used here.
    const double step = (double) (1.0f / 240.0f);
    struct Case { double octaves; bool dragging; bool fine; double expected; };
    // 0.102 octave is 24.48 steps and snaps to 24. Around half a step, 0.0021 x 240 = 0.504 goes
    // to one step while 0.002 x 240 = 0.48 falls back to zero, and negative values mirror positive
    // ones. Without a drag, or in fine mode, the input comes back unchanged.
    const Case cases[] = {
        { 0.102, true, false, 24 * step },
        { 0.102, false, false, 0.102 },
        { 0.102, true, true, 0.102 },
        { -0.102, true, false, -24 * step },
        { 0.0021, true, false, step },
        { -0.0021, true, false, -step },
        { 0.002, true, false, 0.0 },
        { 1.0, true, false, 240 * step },
        { -1.0, true, false, -240 * step },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (PitchKnobSlider::snapPitch (c.octaves, c.dragging, c.fine), c.expected, 1.0e-12)
            << c.octaves << " dragging " << c.dragging << " fine " << c.fine;

    // Against the decimal 0.1 the float step is off by about 5.0e-9, hence the wider tolerance
    // than in the table.
    EXPECT_NEAR (PitchKnobSlider::snapPitch (0.102, true, false), 0.1, 1.0e-7);
}

TEST (RotaryKnobRules, PitchKnobSnapsThroughTheSliderOnlyWhenDragging)
{
    // The same 0.102 now goes through snapValue, which has to translate the slider's drag mode
    // into the dragging flag and add the knob's own fineMode.
    PitchKnobSlider knob;
    knob.setRange (-1.0, 1.0);
    EXPECT_NEAR (knob.snapValue (0.102, juce::Slider::absoluteDrag), 0.1, 1.0e-7);
    EXPECT_DOUBLE_EQ (knob.snapValue (0.102, juce::Slider::notDragging), 0.102);

    knob.fineMode = true;
    EXPECT_DOUBLE_EQ (knob.snapValue (0.102, juce::Slider::velocityDrag), 0.102);

    // A value from the host, a preset or a double-click is not snapped.
    knob.fineMode = false;
    knob.setValue (0.102, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.102);
}

TEST (RotaryKnobRules, DelaySnapsToOneFiveOrTenMillisecondsBySegment)
{
    struct Case { double ms; bool dragging; double expected; };
    // The grid depends on where the value lies: 1 ms below 50, 5 ms from there to 500, and 10 ms
    // above. So 123 / 5 = 24.6 goes to 125, while 504 / 10 = 50.4 goes to 500 and 505, exactly
    // half way, goes up to 510. A 5 ms grid would have left 505 alone, so that pair shows the
    // coarser step starting right after 500.
    const Case cases[] = {
        { 49.6, true, 50.0 }, { 49.4, true, 49.0 }, { 0.3, true, 0.0 }, { 123.0, true, 125.0 },
        { 122.4, true, 120.0 }, { 499.0, true, 500.0 }, { 504.0, true, 500.0 }, { 505.0, true, 510.0 },
        { 1234.0, true, 1230.0 }, { 1500.0, true, 1500.0 }, { 123.0, false, 123.0 }, { 1234.0, false, 1234.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DelayKnobSlider::snapDelay (c.ms, c.dragging), c.expected) << c.ms;

    DelayKnobSlider knob;
    knob.setRange (0.0, 1500.0);
    EXPECT_DOUBLE_EQ (knob.snapValue (1234.0, juce::Slider::absoluteDrag), 1230.0);
    EXPECT_DOUBLE_EQ (knob.snapValue (1234.0, juce::Slider::notDragging), 1234.0);
    // The test sets no suffix, so this one has to come from the knob itself.
    EXPECT_EQ (knob.getTextValueSuffix(), " ms");
}

TEST (RotaryKnobRules, DelayTaperGivesThreeSegmentsOfTheTravel)
{
    struct Case { double ms; double proportion; };
    // The joins are at 50 ms = 0.3 and 500 ms = 0.7, with straight lines between them. For example
    // 275 ms is half way from 50 to 500, so 0.3 + 0.5 x 0.4 = 0.5, and 1000 ms is half way through
    // the last segment, so 0.7 + 0.5 x 0.3 = 0.85.
    const Case cases[] = {
        { 0.0, 0.0 }, { 25.0, 0.15 }, { 50.0, 0.3 }, { 275.0, 0.5 }, { 500.0, 0.7 },
        { 1000.0, 0.85 }, { 1500.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (DelayKnobSlider::delayToProportion (c.ms, 1500.0), c.proportion, 1.0e-6) << c.ms;
        // Milliseconds get the wider tolerance because a small proportion error grows on the way
        // back: in the last segment a whole unit of proportion is worth 1000 / 0.3, about 3333 ms.
        EXPECT_NEAR (DelayKnobSlider::proportionToDelay (c.proportion, 1500.0), c.ms, 1.0e-4) << c.proportion;
    }
}

TEST (RotaryKnobRules, DelayTaperRoundTripsValuesAndProportions)
{
    // The values lie on both sides of each join (49.9, 50, 50.1 and 499.9, 500, 500.1), since the
    // two directions must pick the same segment there or the round trip would jump.
    for (const double ms : { 0.0, 1.0, 12.5, 49.9, 50.0, 50.1, 100.0, 333.0, 499.9, 500.0, 500.1, 777.0, 1499.0, 1500.0 })
        EXPECT_NEAR (DelayKnobSlider::proportionToDelay (DelayKnobSlider::delayToProportion (ms, 1500.0), 1500.0), ms, 1.0e-9)
            << ms;

    for (const double p : { 0.0, 0.1, 0.2999, 0.3, 0.3001, 0.5, 0.6999, 0.7, 0.7001, 0.9, 1.0 })
        EXPECT_NEAR (DelayKnobSlider::delayToProportion (DelayKnobSlider::proportionToDelay (p, 1500.0), 1500.0), p, 1.0e-9)
            << p;

    // The taper rises throughout, so the knob never turns back while the delay grows.
    double previous = -1.0;
    // Starting from -1 lets the proportion 0 at 0 ms pass the strict comparison. Two equal
    // neighbours would fail too, so a flat stretch is ruled out as well as a falling one.
    for (int ms = 0; ms <= 1500; ++ms)
    {
        const auto p = DelayKnobSlider::delayToProportion (ms, 1500.0);
        EXPECT_GT (p, previous) << ms;
        previous = p;
    }
}

TEST (RotaryKnobRules, DelayTaperWithoutALastSegmentStaysInRange)
{
    // With a maximum of 500 ms the last segment has no width to interpolate over, and with 400 ms
    // the maximum lies before the second join. Both must still give the full travel, and 800 ms,
    // beyond its maximum, must not go past 1.
    EXPECT_DOUBLE_EQ (DelayKnobSlider::delayToProportion (500.0, 500.0), 1.0);
    EXPECT_DOUBLE_EQ (DelayKnobSlider::delayToProportion (800.0, 400.0), 1.0);
}

TEST (RotaryKnobRules, HoverBringsABubbleBackOnlyMoreThanTheDelayAfterTheLastOne)
{
    struct Case { double now; double lastHide; bool mayShow; };
    // The gap since the last hide has to exceed the delay, not just reach it: 1000 - 950 = 50 is
    // refused and 1000 - 949.9 = 50.1 is allowed.
    const Case cases[] = {
        { 1000.0, 960.0, false }, { 1000.0, 950.0, false }, { 1000.0, 949.9, true }, { 1000.0, 0.0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RotaryKnobSlider::hoverMayShowBubble (c.now, c.lastHide, RotaryKnobSlider::hoverDelayMs), c.mayShow)
            << c.now << " " << c.lastHide;
}

TEST (RotaryKnobContainer, StacksRingShadowAndKnobByKnobSize)
{
    RotaryKnobContainer<RotaryKnobSlider> small;
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (0, 0, 64, 64));
    // The ring image sets the container's size and the knob is centred in it: (94 - 64) / 2 = 15.
    // The shadow shares the knob's top-left corner and is 16 larger, so it shows only to the right
    // and below.
    small.setRingImage (juce::ImageCache::getFromMemory (BinaryData::gradgain64_png, BinaryData::gradgain64_pngSize));
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (0, 0, 94, 94));
    EXPECT_EQ (small.knob.getBounds(), juce::Rectangle<int> (15, 15, 64, 64));
    EXPECT_EQ (small.getShadowImage().getBounds(), juce::Rectangle<int> (15, 15, 80, 80));
    EXPECT_EQ (small.getRingImage().getBounds(), juce::Rectangle<int> (0, 0, 94, 94));

    // The large knob follows the same rule with its own images: (144 - 96) / 2 = 24, and a shadow
    // 24 larger than the knob.
    RotaryKnobContainer<PitchKnobSlider> large;
    EXPECT_EQ (large.getBounds(), juce::Rectangle<int> (0, 0, 96, 96));
    large.setRingImage (juce::ImageCache::getFromMemory (BinaryData::gradpitch96_png, BinaryData::gradpitch96_pngSize));
    EXPECT_EQ (large.getBounds(), juce::Rectangle<int> (0, 0, 144, 144));
    EXPECT_EQ (large.knob.getBounds(), juce::Rectangle<int> (24, 24, 96, 96));
    EXPECT_EQ (large.getShadowImage().getBounds(), juce::Rectangle<int> (24, 24, 120, 120));

    RotaryKnobContainer<DelayKnobSlider> delay;
    EXPECT_EQ (delay.getSlider(), &delay.knob);
    EXPECT_EQ (delay.knob.getWidth(), 96);

    // Back to front: ring, shadow, knob.
    ASSERT_EQ (small.getNumChildComponents(), 3);
    // JUCE numbers children from the back, so the ring at 0 and the knob at 2 leave 1 for the
    // shadow. With the knob in front, neither image can cover it.
    EXPECT_EQ (small.getChildComponent (2), &small.knob);
    EXPECT_EQ (small.getChildComponent (0), &small.getRingImage());
}

TEST (RotaryKnobContainer, KnobsHaveNoTextBoxAndUseVelocityDragging)
{
    RotaryKnobContainer<RotaryKnobSlider> container;
    auto& knob = container.knob;
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_TRUE (knob.getVelocityBasedMode());
    // Swappable means a modifier key can switch a drag between velocity and absolute mode, which
    // is why snapping has to accept both as dragging.
    EXPECT_EQ (knob.getVelocityModeIsSwappable(), true);
}

TEST (RotaryKnob, AKnobWithoutAFilmstripPaintsNothingAndHasNoSize)
{
    RotaryKnobSlider knob;
    EXPECT_EQ (knob.getWidth(), 0);
    EXPECT_EQ (knob.getHeight(), 0);
    // The size is forced so that there is an area to paint. The reference image is cleared to
    // transparent, so anything drawn would count as a difference.
    knob.setSize (20, 20);
    const auto image = WidgetTestHelpers::render (knob);
    EXPECT_EQ (countDifferentPixels (image, juce::Image (juce::Image::ARGB, 20, 20, true), 0), 0);
}

namespace
{
// The rendered knob and the strip's frame it should show.
template <typename Container>
void expectKnobShowsFrame (Container& container, double value, int frame)
{
    // The strip stacks square frames downwards, so a frame's top is its index times the strip's
    // width: in a strip 64 wide, frame 39 starts at y = 2496.
    auto& knob = container.knob;
    knob.setValue (value, juce::dontSendNotification);
    const auto& strip = knob.getFilmstrip();
    const auto size = strip.getWidth();
    const auto expected = WidgetTestHelpers::crop (strip, { 0, frame * size, size, size });
    const auto rendered = WidgetTestHelpers::render (knob);

    EXPECT_EQ (countDifferentPixels (rendered, expected), 0) << "value " << value << " frame " << frame;

    // The neighbouring frames really differ, so the comparison can tell frames apart.
    const auto other = frame == 0 ? 1 : frame - 1;
    EXPECT_GT (countDifferentPixels (rendered, WidgetTestHelpers::crop (strip, { 0, other * size, size, size })), 0);
}
} // namespace

TEST (RotaryKnob, ShowsTheFirstMiddleAndLastFrameAtMinimumCentreAndMaximum)
{
    RotaryKnobContainer<RotaryKnobSlider> level;
    level.knob.setRange (0.0, 1.0);
    // The frame numbers below hold only for 128 square frames, 0 to 127, so another strip stops
    // the test here.
    ASSERT_EQ (level.knob.getFilmstrip().getHeight(), 128 * level.knob.getFilmstrip().getWidth());
    expectKnobShowsFrame (level, 0.0, 0);
    expectKnobShowsFrame (level, 0.5, 64);
    expectKnobShowsFrame (level, 1.0, 127);
    // 0.001 x 127 = 0.127 rounds up to 1, so the slightest turn is visible.
    expectKnobShowsFrame (level, 0.001, 1);

    RotaryKnobContainer<PitchKnobSlider> pitch;
    pitch.knob.setRange (-1.0, 1.0);
    expectKnobShowsFrame (pitch, -1.0, 0);
    expectKnobShowsFrame (pitch, 0.0, 64);
    expectKnobShowsFrame (pitch, 1.0, 127);

    // The delay knob's frame follows its taper: 275 ms is half of the travel, 50 ms 30 %.
    RotaryKnobContainer<DelayKnobSlider> delay;
    delay.knob.setRange (0.0, 1500.0);
    expectKnobShowsFrame (delay, 0.0, 0);
    expectKnobShowsFrame (delay, 275.0, 64);
    // 0.3 x 127 = 38.1 rounds up to 39. Without the taper, 50 / 1500 x 127 = 4.2 would give frame
    // 5.
    expectKnobShowsFrame (delay, 50.0, 39);
    expectKnobShowsFrame (delay, 1500.0, 127);
}

TEST (RotaryKnob, PressingShowsTheValueBubbleUntilItFadesAfterTheRelease)
{
    RotaryKnobContainer<RotaryKnobSlider> container;
    auto& knob = container.knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.25, juce::dontSendNotification);
    knob.setTextValueSuffix (" dB");

    knob.mouseDown (WidgetTestHelpers::mouseEventAt (knob, { 32.0f, 32.0f }, true));
    EXPECT_TRUE (knob.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NoCursor)); // hidden while dragged
    auto* bubble = knob.getPopupBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_TRUE (bubble->isOnDesktop());
    EXPECT_EQ (bubble->getText(), knob.getTextFromValue (0.25));
    EXPECT_TRUE (bubble->getText().endsWith (" dB"));
    EXPECT_EQ (bubble->getFadeOutTime(), 250);
    // A negative fade means fully shown, and a hold time of 0 means no countdown is running, so
    // the bubble stays for as long as the button is held.
    EXPECT_LT (bubble->getFade(), 0.0f);
    EXPECT_EQ (bubble->getHoldTime(), 0);

    // Centred 4 pixels under the knob on the screen.
    const auto knobOnScreen = knob.getScreenBounds();
    EXPECT_EQ (bubble->getY(), knobOnScreen.getBottom() + 4);
    EXPECT_EQ (bubble->getX(), knobOnScreen.getCentreX() - bubble->getWidth() / 2);

    knob.mouseUp (WidgetTestHelpers::mouseEventAt (knob, { 32.0f, 32.0f }, false));
    EXPECT_TRUE (knob.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // The release must keep the same bubble and only start its countdown.
    ASSERT_EQ (knob.getPopupBubble(), bubble);
    EXPECT_EQ (bubble->getHoldTime(), RotaryKnobSlider::releaseHoldMs);

    // 100 ms of hold, then 250 ms of fade, in 33 ms ticks: gone on the 12th tick.
    int ticks = 0;
    while (knob.getPopupBubble() != nullptr && ticks < 100)
    {
        // The bubble is fetched anew on each pass because advance may delete it. The hold runs out
        // on tick 4 (4 x 33 = 132), which sets the fade to 1; each later tick takes off 33 / 250 =
        // 0.132, so 8 more bring it below zero. The limit of 100 keeps a bubble that stays from
        // hanging the test.
        knob.getPopupBubble()->advance (PopupBubbleComponent::tickIntervalMs);
        ++ticks;
    }
    EXPECT_EQ (ticks, 12);
}

TEST (RotaryKnob, ADisabledKnobShowsNoBubbleWhenPressed)
{
    RotaryKnobContainer<RotaryKnobSlider> container;
    // The container is disabled, not the knob: in JUCE a child of a disabled parent counts as
    // disabled too.
    container.setEnabled (false);
    auto& knob = container.knob;
    knob.mouseDown (WidgetTestHelpers::mouseEventAt (knob, { 32.0f, 32.0f }, true));
    EXPECT_EQ (knob.getPopupBubble(), nullptr);
    knob.mouseUp (WidgetTestHelpers::mouseEventAt (knob, { 32.0f, 32.0f }, false));
    EXPECT_EQ (knob.getPopupBubble(), nullptr);
}

TEST (RotaryKnob, PressingWhileTheBubbleFadesRestoresFullOpacity)
{
    RotaryKnobContainer<RotaryKnobSlider> container;
    auto& knob = container.knob;
    knob.showPopupBubble();
    auto* bubble = knob.getPopupBubble();
    ASSERT_NE (bubble, nullptr);
    bubble->setHoldTime (33);
    bubble->advance (33); // hold over: fading from 1
    bubble->advance (33);
    ASSERT_GT (bubble->getFade(), 0.0f);

    knob.mouseDown (WidgetTestHelpers::mouseEventAt (knob, { 32.0f, 32.0f }, true));
    // The press has to reuse the fading bubble. A negative fade and no hold put it back in the
    // state of a fresh press, so it cannot vanish under the finger.
    ASSERT_EQ (knob.getPopupBubble(), bubble);
    EXPECT_LT (bubble->getFade(), 0.0f);
    EXPECT_EQ (bubble->getHoldTime(), 0);
    knob.mouseUp (WidgetTestHelpers::mouseEventAt (knob, { 32.0f, 32.0f }, false));
}

TEST (RotaryKnob, HidingTheBubbleDeletesIt)
{
    RotaryKnobContainer<RotaryKnobSlider> container;
    auto& knob = container.knob;
    knob.showPopupBubble();
    ASSERT_NE (knob.getPopupBubble(), nullptr);
    knob.showPopupBubble(); // at most one bubble
    knob.hidePopupBubble();
    EXPECT_EQ (knob.getPopupBubble(), nullptr);
    knob.updatePopupBubble(); // nothing to update, and nothing happens
    EXPECT_EQ (knob.getPopupBubble(), nullptr);
}
