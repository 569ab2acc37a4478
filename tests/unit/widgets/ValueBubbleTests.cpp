/*
 * Checks the value bubble by itself, then on a knob with the editor's fonts and scale, and finally
 * inside a whole panel. The bubble is driven by advance: a hold time counts down, its end starts a
 * fade at 1, and the owner's callback runs when the fade is used up. The fixture tests call
 * advance with fixed steps, so tick numbers can be worked out exactly. The panel tests keep one
 * bubble open and change the value or its micro-pitch mode by several routes; the text must follow
 * while the bubble object stays the same.
 */
#include "widgets/PopupBubbleComponent.h"
#include "widgets/ShifterModuleComponent.h"
#include "unit/helpers/PanelTestState.h"
#include "unit/helpers/WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace
{
// A look-and-feel whose slider pop-up font is plain and 18 high, as the editor's is.
struct PopupFont18LookAndFeel : juce::LookAndFeel_V4
{
    juce::Font getSliderPopupFont (juce::Slider&) override { return juce::Font (18.0f, juce::Font::plain); }
};

// A knob-less bubble owned like the knob owns it: deleted from its own onHidden.
struct BubbleFixture : ::testing::Test
{
    // The look-and-feel is installed before the bubble is built, so the slider already supplies
    // the 18 high font. The fade time of 250 ms makes one tick of 33 ms worth 33 / 250 = 0.132 of
    // fade.
    BubbleFixture()
    {
        slider.setLookAndFeel (&lookAndFeel);
        bubble = std::make_unique<PopupBubbleComponent> (slider, false, [this] { bubble.reset(); ++hiddenCalls; });
        bubble->setFadeOutTime (250);
    }

    ~BubbleFixture() override
    {
        // The bubble was built on the slider, so it goes first; the slider then lets go of the
        // look-and-feel before that is destroyed.
        bubble.reset();
        slider.setLookAndFeel (nullptr);
    }

    // Ticks until the bubble is gone (or the limit); returns the number of ticks taken.
    int ticksUntilHidden (int limit = 1000)
    {
        int ticks = 0;
        // The pointer is tested on each pass because advance can end in the callback that resets
        // it. The limit matters for bubbles without a hold time, which would otherwise loop
        // forever.
        while (bubble != nullptr && ticks < limit)
        {
            bubble->advance (PopupBubbleComponent::tickIntervalMs);
            ++ticks;
        }
        return ticks;
    }

    // Members are destroyed from the last to the first, so the look-and-feel outlives the slider
    // and the slider outlives the bubble. Keep this order.
    PopupFont18LookAndFeel lookAndFeel;
    juce::Slider slider;
    std::unique_ptr<PopupBubbleComponent> bubble;
    int hiddenCalls = 0;
};
} // namespace

TEST (ValueBubbleRules, ContentIsEighteenWiderThanTheTextAndOneAndAHalfFontsHigh)
{
    struct Case { float textWidth; float fontHeight; int w; int h; };
    // The text width is rounded up before 18 is added, so 40.2 gives 41 + 18 = 59 and no text is
    // cut off. The height is 1.5 x the font height with the fraction dropped: 27 gives 40.5, so
    // 40.
    const Case cases[] = {
        { 40.0f, 18.0f, 58, 27 }, { 40.2f, 18.0f, 59, 27 }, { 0.0f, 18.0f, 18, 27 },
        { 60.0f, 12.0f, 78, 18 }, { 30.5f, 27.0f, 49, 40 }, { 10.0f, 13.5f, 28, 20 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PopupBubbleComponent::contentSizeFor (c.textWidth, c.fontHeight), juce::Point<int> (c.w, c.h))
            << c.textWidth << " " << c.fontHeight;
}

TEST (ValueBubbleRules, OpacityIsTheFadeWhileFadingElseFull)
{
    struct Case { float fade; float opacity; };
    // A negative fade stands for not fading and gives full opacity, however small it is. Zero
    // already belongs to the fade and is fully transparent, so the value jumps from 1 to 0 at this
    // point.
    const Case cases[] = { { -1.0f, 1.0f }, { -0.01f, 1.0f }, { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (PopupBubbleComponent::opacityForFade (c.fade), c.opacity) << c.fade;
}

TEST_F (BubbleFixture, IsSizedToItsTextInTheSliderPopupFont)
{
    bubble->updatePosition ("12.5 dB");
    const auto font = bubble->getFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);
    EXPECT_EQ (bubble->getHeight(), 27);
    // The width is derived from the font the bubble reports, not from a fixed number, as glyph
    // widths differ between systems.
    EXPECT_EQ (bubble->getWidth(), (int) std::ceil (font.getStringWidthFloat ("12.5 dB")) + 18);
    // A font without glyphs would measure close to nothing and still satisfy the width formula.
    EXPECT_GT (font.getStringWidthFloat ("12.5 dB"), 10.0f);
}

TEST_F (BubbleFixture, ANewBubbleStaysUntilAHoldTimeIsSet)
{
    // All 500 ticks are used up, so the bubble was still there at the limit.
    EXPECT_EQ (ticksUntilHidden (500), 500);
    EXPECT_LT (bubble->getFade(), 0.0f);
    EXPECT_EQ (hiddenCalls, 0);
}

TEST_F (BubbleFixture, AReleaseHoldEndsOnTheFourthTickAndTheFadeOnTheTwelfth)
{
    bubble->setHoldTime (100);
    // The hold goes 100, 67, 34, 1, so after three ticks 1 ms is left and the fade has not begun.
    for (int tick = 1; tick <= 3; ++tick)
    {
        bubble->advance (33);
        EXPECT_LT (bubble->getFade(), 0.0f) << tick;
    }
    EXPECT_EQ (bubble->getHoldTime(), 1);

    // The fourth tick only starts the fade. It uses up the remaining 1 ms, the hold stays at 0
    // instead of going negative, and the surplus 32 ms are not taken from the fade.
    bubble->advance (33);
    EXPECT_FLOAT_EQ (bubble->getFade(), 1.0f);
    EXPECT_EQ (bubble->getHoldTime(), 0);

    bubble->advance (33);
    EXPECT_NEAR (bubble->getFade(), 1.0f - 0.132f, 1.0e-5f);

    // One fade tick has passed. Seven more make 8 x 0.132 = 1.056, the first total above 1, on
    // tick 12 counted from the start.
    EXPECT_EQ (ticksUntilHidden(), 7);
    EXPECT_EQ (hiddenCalls, 1);
}

TEST_F (BubbleFixture, AHoverHoldEndsOnTheSixtyFirstTick)
{
    bubble->setHoldTime (2000);
    // 60 x 33 = 1980 leaves 20 ms of the 2000, so the next tick is the one that ends the hold.
    for (int tick = 1; tick <= 60; ++tick)
        bubble->advance (33);
    EXPECT_LT (bubble->getFade(), 0.0f);
    bubble->advance (33);
    EXPECT_FLOAT_EQ (bubble->getFade(), 1.0f);
}

TEST_F (BubbleFixture, StoppingTheFadeRestoresFullOpacityAndClearsTheHold)
{
    // The first tick ends the hold at once and sets the fade to 1; the other two bring it to
    // 0.736, clearly inside the fade.
    bubble->setHoldTime (33);
    bubble->advance (33);
    bubble->advance (33);
    bubble->advance (33);
    ASSERT_GT (bubble->getFade(), 0.0f);
    ASSERT_LT (bubble->getFade(), 1.0f);

    bubble->stopFade();
    EXPECT_LT (bubble->getFade(), 0.0f);
    EXPECT_EQ (bubble->getHoldTime(), 0);
    // With both the fade and the hold cleared, the bubble is back to staying until told otherwise.
    EXPECT_EQ (ticksUntilHidden (200), 200);
}

TEST_F (BubbleFixture, AHoldSetWhileFadingLetsTheFadeGoOnAndRestartsItWhenItRunsOut)
{
    bubble->setHoldTime (33);
    bubble->advance (33); // fade starts at 1
    bubble->advance (33);
    bubble->advance (33);
    const auto fadeBefore = bubble->getFade();
    ASSERT_NEAR (fadeBefore, 1.0f - 2 * 0.132f, 1.0e-5f);

    // Setting a hold does not stop a running fade, which is what sets it apart from stopFade. Both
    // run side by side: the fade goes from 0.736 through 0.604 and 0.472 to 0.340 during the first
    // three ticks, and the fourth ends the hold and sets it back to 1.
    bubble->setHoldTime (100);
    bubble->advance (33);
    EXPECT_LT (bubble->getFade(), fadeBefore); // still fading during the countdown
    bubble->advance (33);
    bubble->advance (33);
    ASSERT_NE (bubble, nullptr);
    bubble->advance (33); // countdown over: back to full, fading again from the start
    EXPECT_FLOAT_EQ (bubble->getFade(), 1.0f);
    // The restarted fade takes its full 8 ticks, with nothing carried over from the first one.
    EXPECT_EQ (ticksUntilHidden(), 8);
}

TEST_F (BubbleFixture, AFadeTimeOfZeroEndsTheFadeAtOnce)
{
    bubble->setFadeOutTime (0);
    bubble->setHoldTime (1);
    // This tick ends the hold and starts the fade at 1, so the bubble still exists; the next tick
    // finishes a fade of no length.
    bubble->advance (33);
    EXPECT_EQ (ticksUntilHidden(), 1);
    EXPECT_EQ (hiddenCalls, 1);
}

namespace
{
// The bubble's own painting, without the drop shadow that its base class puts around it.
juce::Image paintBubble (PopupBubbleComponent& bubble)
{
    // The image starts out transparent, so the alpha read from it later is the bubble's own and
    // not that of a background.
    juce::Image image (juce::Image::ARGB, bubble.getWidth(), bubble.getHeight(), true);
    juce::Graphics g (image);
    bubble.paint (g);
    return image;
}

// Counts the bright pixels in the area. The threshold of half brightness separates the light text
// from the dark fill, so the result tells whether text was drawn, not what it says.
int countInkPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ++ink;
    return ink;
}
} // namespace

TEST_F (BubbleFixture, PaintsItsTextOnATranslucentDarkFill)
{
    bubble->updatePosition ("-12.5 dB");
    const auto image = paintBubble (*bubble);

    // Shown (not fading): the fill at 80 % opacity, text in light grey.
    const auto fill = image.getPixelAt (4, bubble->getHeight() / 2);
    // 80 % of 255 is 204. The pixel lies near the left edge at mid height, in the margin beside
    // the text, so it shows the fill alone.
    EXPECT_NEAR (fill.getAlpha(), 204, 2);
    EXPECT_GT (countInkPixels (image, bubble->getLocalBounds().reduced (2)), 20);

    // An empty text leaves no ink.
    bubble->updatePosition ({});
    // An empty text still leaves a bubble 18 wide, so there is an area to search and the zero
    // means something.
    EXPECT_EQ (countInkPixels (paintBubble (*bubble), bubble->getLocalBounds().reduced (2)), 0);
}

TEST_F (BubbleFixture, FadesItsWholePaintingWithTheFade)
{
    bubble->updatePosition ("0.0 dB");
    // A hold of 1 ms is over after a single tick, the shortest way into the fade.
    bubble->setHoldTime (1);
    bubble->advance (33); // fade 1
    for (int i = 0; i < 4; ++i)
        bubble->advance (33); // fade 1 - 4 x 0.132
    const auto fade = bubble->getFade();
    ASSERT_NEAR (fade, 0.472f, 1.0e-4f);

    const auto image = paintBubble (*bubble);
    // The fade multiplies the fill's own opacity: 0.8 x 0.472 x 255 is about 96, compared with 204
    // when fully shown.
    EXPECT_NEAR (image.getPixelAt (4, bubble->getHeight() / 2).getAlpha(), juce::roundToInt (0.8f * fade * 255.0f), 2);
}

#include "editor/MainLookAndFeel.h"
#include "widgets/RotaryKnobContainer.h"

namespace
{
// The editor's look-and-feel as the editor installs it: its own and the process-wide default,
// with "Calibri" as the default sans-serif typeface.
struct EditorLookAndFeelFixture : ::testing::Test
{
    EditorLookAndFeelFixture()
    {
        lookAndFeel.setDefaultSansSerifTypefaceName ("Calibri");
        // The default serves components without a look-and-feel of their own in their parent
        // chain, such as one placed directly on the desktop.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        container.setLookAndFeel (&lookAndFeel);
    }

    ~EditorLookAndFeelFixture() override
    {
        // The bubble is removed while the look-and-feel is still in use. The default is shared by
        // the whole process, so it is set back to the built-in one; otherwise it would still point
        // at this fixture's object when the next test runs.
        container.knob.hidePopupBubble();
        container.setLookAndFeel (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Declared before the container and so destroyed after it.
    MainLookAndFeel lookAndFeel;
    RotaryKnobContainer<RotaryKnobSlider> container;
};
} // namespace

TEST_F (EditorLookAndFeelFixture, AKnobsBubbleShowsItsValueTextInTheEditorsFont)
{
    auto& knob = container.knob;
    knob.setRange (-32.0, 12.0);
    knob.setValue (-6.5, juce::dontSendNotification);
    knob.setTextValueSuffix (" dB");
    knob.showPopupBubble();
    auto* bubble = knob.getPopupBubble();
    ASSERT_NE (bubble, nullptr);

    // The height of 27 is the 18 high font times 1.5, the same rule as for a bubble without a
    // knob.
    EXPECT_FLOAT_EQ (bubble->getFont().getHeight(), 18.0f);
    EXPECT_EQ (bubble->getHeight(), 27);
    const auto textWidth = bubble->getFont().getStringWidthFloat (bubble->getText());
    EXPECT_GT (textWidth, 20.0f); // the font has real glyphs
    EXPECT_EQ (bubble->getWidth(), (int) std::ceil (textWidth) + 18);

    EXPECT_GT (countInkPixels (paintBubble (*bubble), bubble->getLocalBounds().reduced (2)), 20);
}

TEST_F (EditorLookAndFeelFixture, TheBubbleFollowsTheScaleOfTheEditorAroundTheKnob)
{
    juce::Component editor;
    editor.addAndMakeVisible (container);
    // The scale is set on the container, a parent of the knob, so the bubble has to look up the
    // whole chain and not just at the knob. It is set before the bubble is shown.
    container.setTransform (juce::AffineTransform::scale (0.5f));

    container.knob.showPopupBubble();
    auto* bubble = container.knob.getPopupBubble();
    ASSERT_NE (bubble, nullptr);
    // 18 x 0.5 = 9 for the font, and 9 x 1.5 = 13.5 loses its fraction to give a height of 13.
    EXPECT_NEAR (bubble->getFont().getHeight(), 9.0f, 1.0e-4f);
    EXPECT_EQ (bubble->getHeight(), 13);

    container.knob.hidePopupBubble();
    // The container belongs to the fixture and outlives the local editor, so it is taken out
    // before the editor goes.
    editor.removeChildComponent (&container);
}

namespace
{
/** A mouse event on a knob at a given time (the slider ignores a wheel event whose time equals
    the previous one's). */
juce::MouseEvent knobEventAt (juce::Component& knob, juce::Point<float> position, bool buttonDown, juce::Time time)
{
    // The position and time also serve as those of the mouse-down, with one click and no drag
    // flagged. During a drag, movement therefore shows only in how the position changes from one
    // event to the next.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &knob, &knob, time, position, time, 1, false);
}
} // namespace

TEST (KnobValueBubble, FollowsEveryChangeOfTheKnobsValueWhileShown)
{
    PanelTestState state;
    ShifterModuleComponent panel (state.get(), 1);
    auto& pitch = panel.pitchKnob.knob;
    const juce::Point<float> centre { 48.0f, 48.0f };
    auto time = juce::Time::getCurrentTime();
    // Moves the shared clock on by 20 ms and returns it, so no two events carry the same time and
    // the slider does not drop a wheel step as a repeat.
    const auto later = [&time] { return time = time + juce::RelativeTime::milliseconds (20); };

    const auto wheel = [&] (float deltaY) {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        pitch.mouseWheelMove (knobEventAt (pitch, centre, false, later()), details);
    };

    struct Case
    {
        const char* way;
        std::function<void()> change;
    };
    // The cases run in order on one knob, and each has to leave a value different from the one
    // before it. They cover the slider's own mouse handling as well as changes that come in
    // through the parameter.
    const Case cases[] = {
        { "wheel up once", [&] { wheel (0.1f); } },
        { "wheel up twice more", [&] { wheel (0.1f); wheel (0.1f); } },
        { "wheel down", [&] { wheel (-0.25f); } },
        { "drag", [&] {
              pitch.mouseDown (knobEventAt (pitch, centre, true, later()));
              for (int step = 1; step <= 5; ++step)
                  pitch.mouseDrag (knobEventAt (pitch, centre + juce::Point<float> (4.0f * (float) step, -4.0f * (float) step), true, later()));
              pitch.mouseUp (knobEventAt (pitch, centre + juce::Point<float> (20.0f, -20.0f), false, later()));
          } },
        { "double-click reset", [&] {
              // The pitch is first moved to 0.3 so that the double-click has something to reset.
              state.set ("pitch1", 0.3f);
              pitch.mouseDoubleClick (knobEventAt (pitch, centre, false, later()));
          } },
        { "host automation", [&] { state.set ("pitch1", -0.45f); } },
        { "whole state replaced, as by a preset", [&] {
              // copyState returns a separate copy, so the edit takes effect only with
              // replaceState. Each child is a handle to shared data, which is why setting a
              // property on the loop variable changes the tree.
              auto tree = state.get().copyState();
              for (auto child : tree)
                  if (child.getProperty ("id").toString() == "pitch1")
                      child.setProperty ("value", 0.6, nullptr);
              state.get().replaceState (tree);
          } },
    };

    state.set ("pitch1", 0.2f);
    pitch.showPopupBubble();
    auto* bubble = pitch.getPopupBubble();
    ASSERT_NE (bubble, nullptr);

    for (const auto& c : cases)
    {
        const auto before = pitch.getValue();
        c.change();
        // The pointer must stay the same: a change updates the open bubble and does not replace
        // it. Stopping here also keeps the checks below from using a deleted one.
        ASSERT_EQ (pitch.getPopupBubble(), bubble) << c.way;
        EXPECT_NE (pitch.getValue(), before) << c.way << ": the value did not change";
        // The knob is compared with the parameter as well, so the text cannot be right for a value
        // that never reached the state.
        EXPECT_NEAR (pitch.getValue(), (double) state.value ("pitch1"), 1.0e-6) << c.way;
        EXPECT_EQ (bubble->getText(), pitch.getTextFromValue (pitch.getValue())) << c.way;
        EXPECT_TRUE (bubble->getText().endsWith (" cents")) << c.way;
    }

    // Closed by hand while the knob and its panel still exist.
    pitch.hidePopupBubble();
}

TEST (KnobValueBubble, ShowsThePitchInTheMicroPitchModeInEffect)
{
    PanelTestState state;
    ShifterModuleComponent panel (state.get(), 1);
    auto& pitch = panel.pitchKnob.knob;
    auto& microPitchSwitch = panel.microPitchSwitch.getButton();

    // 0.1175 octave: 141 cents, or with micro-pitch 0.1175 x 50 = 5.875, shown as 6 cents.
    state.set ("pitch1", 0.1175f);
    pitch.showPopupBubble();
    auto* bubble = pitch.getPopupBubble();
    ASSERT_NE (bubble, nullptr);
    ASSERT_EQ (bubble->getText(), "141 cents");

    // Runs the message loop for 20 ms, for changes that arrive as messages and not within the call
    // itself.
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    const auto replaceMicroPitch = [&state] (bool on) {
        auto tree = state.get().copyState();
        for (auto child : tree)
            if (child.getProperty ("id").toString() == "micropitch1")
                child.setProperty ("value", on ? 1.0 : 0.0, nullptr);
        state.get().replaceState (tree);
    };

    struct Case
    {
        const char* way;
        std::function<void()> change;
        const char* text;
    };
    // The cases alternate between on and off, so each one has to flip the text and none can pass
    // on the result of the one before. triggerClick only posts its click, so it needs the pump.
    const Case cases[] = {
        { "the switch clicked on", [&] { microPitchSwitch.triggerClick(); pump(); }, "6 cents" },
        { "the switch clicked off", [&] { microPitchSwitch.triggerClick(); pump(); }, "141 cents" },
        { "the host switching it on", [&] { state.set ("micropitch1", 1.0f); }, "6 cents" },
        { "the host switching it off from its own thread", [&] {
              std::thread host ([&state] { state.set ("micropitch1", 0.0f); });
              // The join makes sure the parameter is written before messages are handled. A change
              // made off the message thread reaches the panel only through a message, so the pump
              // must follow.
              host.join();
              pump();
          }, "141 cents" },
        { "a preset with micro-pitch on", [&] { replaceMicroPitch (true); }, "6 cents" },
        { "a preset with micro-pitch off", [&] { replaceMicroPitch (false); }, "141 cents" },
    };

    for (const auto& c : cases)
    {
        c.change();
        ASSERT_EQ (pitch.getPopupBubble(), bubble) << c.way;
        // Micro-pitch changes how the pitch is read, not the pitch: 0.1175 has to survive each
        // switch.
        EXPECT_NEAR (pitch.getValue(), 0.1175, 1.0e-6) << c.way << ": the pitch itself moved";
        EXPECT_EQ (bubble->getText(), juce::String (c.text)) << c.way;
        // Bubble and knob must agree on the text, so a later refresh from the knob's value cannot
        // bring the old mode back.
        EXPECT_EQ (bubble->getText(), pitch.getTextFromValue (pitch.getValue())) << c.way;
    }

    // The other shifter's switch is not this bubble's mode.
    state.set ("micropitch2", 1.0f);
    EXPECT_EQ (bubble->getText(), "141 cents");

    pitch.hidePopupBubble();
}
