/*
 * Checks the whole panel on a real parameter tree, in the order a fault would spread: positions,
 * stacking, the link between controls and parameters, the meters, and finally the rendered
 * picture. The picture test cuts frames out of the embedded image strips and looks for them at
 * places worked out from the layout, so moving a part means updating both the table of bounds and
 * those coordinates.
 */
#include "unit/helpers/PanelTestState.h"
#include "unit/helpers/WidgetTestHelpers.h"
#include "widgets/MainComponent.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

void expectMainLayout (MainComponent& panel)
{
    // These guard the table below, which calls getBounds through the pointers. In a helper an
    // ASSERT returns from the helper alone, so the calling test carries on. Index 2 is past the
    // last shifter and must give null.
    ASSERT_NE (panel.getDryModule(), nullptr);
    ASSERT_NE (panel.getShifterModule (0), nullptr);
    ASSERT_NE (panel.getShifterModule (1), nullptr);
    EXPECT_EQ (panel.getShifterModule (2), nullptr);

    struct Case { const juce::Component* c; R bounds; const char* name; };
    // Bounds are relative to the panel. The three module panels abut: 45 + 212 = 257, 257 + 506 =
    // 763, and all of them end at the bottom edge, 326.
    const Case cases[] = {
        { &panel.backgroundImage, { 0, 0, 1574, 326 }, "background" },
        { panel.getDryModule(), { 45, 171, 212, 155 }, "dry panel" },
        { &panel.inputLevelKnob, { 80, 36, 94, 94 }, "input knob" },
        { &panel.inputMeter, { 186, 36, 36, 96 }, "input meter" },
        { &panel.monoSwitch, { 89, 130, 77, 26 }, "mono switch" },
        { &panel.inputLabel, { 100, 20, 56, 16 }, "input label" },
        { panel.getShifterModule (0), { 257, 0, 506, 326 }, "shifter panel 1" },
        { panel.getShifterModule (1), { 763, 0, 506, 326 }, "shifter panel 2" },
        { &panel.pingPongSwitch, { 1281, 255, 44, 50 }, "ping-pong switch" },
        { &panel.fbBothSwitch, { 1325, 255, 44, 38 }, "both switch" },
        { &panel.linkSwitch, { 1381, 255, 44, 38 }, "link switch" },
        { &panel.revLinkSwitch, { 1425, 255, 44, 50 }, "reverse-link switch" },
        { &panel.panLinkSwitch, { 1469, 255, 44, 38 }, "pan-link switch" },
        { &panel.stereoFeedbackLabel, { 1282, 231, 86, 24 }, "stereo-feedback label" },
        { &panel.shiftersLinkLabel, { 1399, 243, 96, 12 }, "shifters-link label" },
        { &panel.outputLevelKnob, { 1326, 36, 94, 94 }, "output knob" },
        { &panel.outputLabel, { 1338, 20, 73, 16 }, "output label" },
        { &panel.outputMeter, { 1432, 36, 36, 96 }, "output meter" },
    };
    EXPECT_EQ (panel.getWidth(), 1574);
    EXPECT_EQ (panel.getHeight(), 326);
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.name;
}

// Whether the rendered panel shows an image at a place, judged on the image's opaque pixels.
int opaquePixelsDiffering (const juce::Image& rendered, juce::Point<int> at, const juce::Image& expected)
{
    // Partly transparent pixels are skipped because they blend with whatever lies behind them and
    // so have no fixed colour in the rendering. A result of 0 therefore means something only if
    // the expected image has opaque pixels, which the tests check for with the count below.
    int differing = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto e = expected.getPixelAt (x, y);
            if (e.getAlpha() == 255 && rendered.getPixelAt (at.x + x, at.y + y) != e)
                ++differing;
        }
    return differing;
}

int opaquePixels (const juce::Image& image)
{
    int opaque = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            opaque += image.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
    return opaque;
}
} // namespace

TEST (MainPanel, LaysOutEveryPartAtItsDesignPlace)
{
    PanelTestState state;
    MainComponent panel (state.get());
    expectMainLayout (panel);

    // A second layout pass must not shift anything.
    panel.resized();
    expectMainLayout (panel);
}

TEST (MainPanel, ChildrenAreStackedBackgroundFirstShifterPanelsLast)
{
    PanelTestState state;
    MainComponent panel (state.get());
    // Child order is also drawing order: a later entry is painted over an earlier one and gets the
    // mouse first where they overlap. The background must therefore stay at index 0.
    const juce::Component* order[] = {
        &panel.backgroundImage, &panel.inputMeter, &panel.outputMeter, &panel.inputLabel, &panel.outputLabel,
        &panel.stereoFeedbackLabel, &panel.shiftersLinkLabel, &panel.inputLevelKnob, &panel.outputLevelKnob,
        &panel.monoSwitch, &panel.pingPongSwitch, &panel.fbBothSwitch, &panel.revLinkSwitch, &panel.panLinkSwitch,
        &panel.linkSwitch, panel.getDryModule(), panel.getShifterModule (0), panel.getShifterModule (1),
    };
    // The count has to match exactly, so a newly added child fails here until it is given its
    // place in the list.
    ASSERT_EQ (panel.getNumChildComponents(), (int) std::size (order));
    for (int i = 0; i < (int) std::size (order); ++i)
        EXPECT_EQ (panel.getChildComponent (i), order[i]) << i;
}

TEST (MainPanel, LevelKnobsAndGlobalSwitchesFollowAndSetTheirParameters)
{
    PanelTestState state;
    MainComponent panel (state.get());

    struct Knob { const char* id; juce::Slider* slider; };
    for (const auto& k : { Knob { "inLvl", panel.inputLevelKnob.getSlider() }, Knob { "outLvl", panel.outputLevelKnob.getSlider() } })
    {
        // The two directions use different values, 6 and then -3, so the second check cannot pass
        // on what the first one left behind.
        state.set (k.id, 6.0f);
        EXPECT_NEAR (k.slider->getValue(), 6.0, 1.0e-3) << k.id;
        k.slider->setValue (-3.0, juce::sendNotificationSync);
        EXPECT_NEAR (state.value (k.id), -3.0f, 1.0e-3f) << k.id;
        EXPECT_TRUE (k.slider->getTextFromValue (-3.0).endsWith (" dB"));
    }

    struct Switch { const char* id; ToggleSwitchButtonContainer* container; };
    const Switch switches[] = {
        { "mono", &panel.monoSwitch }, { "link", &panel.linkSwitch }, { "revLink", &panel.revLinkSwitch },
        { "panLink", &panel.panLinkSwitch }, { "pingPong", &panel.pingPongSwitch }, { "fbBoth", &panel.fbBothSwitch },
    };
    for (const auto& s : switches)
    {
        // Switching on through the parameter first makes the later switch-off a real change; a
        // button already off would send no notification.
        state.set (s.id, 1.0f);
        EXPECT_TRUE (s.container->getToggleState()) << s.id;
        s.container->getButton().setToggleState (false, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (state.value (s.id), 0.0f) << s.id;
    }
}

TEST (MainPanel, MetersStartDarkAndShowTheLevelsGiven)
{
    PanelTestState state;
    MainComponent panel (state.get());
    EXPECT_FLOAT_EQ (panel.inputMeter.getLeftLevel(), -60.0f);
    EXPECT_FLOAT_EQ (panel.outputMeter.getRightLevel(), -60.0f);

    // The four values run input left, input right, output left, output right; distinct numbers
    // reveal any swap.
    panel.setLevels (-1.0f, -2.0f, -3.0f, -4.0f);
    EXPECT_FLOAT_EQ (panel.inputMeter.getLeftLevel(), -1.0f);
    EXPECT_FLOAT_EQ (panel.inputMeter.getRightLevel(), -2.0f);
    EXPECT_FLOAT_EQ (panel.outputMeter.getLeftLevel(), -3.0f);
    EXPECT_FLOAT_EQ (panel.outputMeter.getRightLevel(), -4.0f);
}

TEST (MainPanel, RenderedPanelShowsWhatTheParametersSay)
{
    PanelTestState state;
    // Values are set before the panel exists, so the picture also proves that the controls pick up
    // the current state when they are built.
    state.set ("inLvl", 12.0f); // maximum: the last frame
    state.set ("mono", 1.0f);
    state.set ("pitch1", 1.0f);
    MainComponent panel (state.get());
    const auto rendered = WidgetTestHelpers::render (panel);

    const auto knobStrip = juce::ImageCache::getFromMemory (BinaryData::newknob64_png, BinaryData::newknob64_pngSize);
    // The knob strip stacks 64-pixel frames from top to bottom; the maximum shows frame 127, which
    // starts at y = 8128.
    const auto lastFrame = WidgetTestHelpers::crop (knobStrip, { 0, 127 * 64, 64, 64 });
    const auto firstFrame = WidgetTestHelpers::crop (knobStrip, { 0, 0, 64, 64 });
    // The 64-pixel frame sits centred in the 94-pixel knob, (94 - 64) / 2 = 15 from its edges.
    const juce::Point<int> inputKnobAt { 80 + 15, 36 + 15 };
    ASSERT_GT (opaquePixels (lastFrame), 1000);
    EXPECT_EQ (opaquePixelsDiffering (rendered, inputKnobAt, lastFrame), 0);
    // The opposite frame must not match, otherwise the check above would pass for any knob
    // position.
    EXPECT_GT (opaquePixelsDiffering (rendered, inputKnobAt, firstFrame), 0);

    const auto switchStrip = juce::ImageCache::getFromMemory (BinaryData::rect_togglebutton_png, BinaryData::rect_togglebutton_pngSize);
    // The switch strip places its frames side by side, off at x = 0 and on at x = 44.
    const auto on = WidgetTestHelpers::crop (switchStrip, { 44, 0, 44, 26 });
    const auto off = WidgetTestHelpers::crop (switchStrip, { 0, 0, 44, 26 });
    EXPECT_EQ (opaquePixelsDiffering (rendered, { 89, 130 }, on), 0);       // mono on
    EXPECT_EQ (opaquePixelsDiffering (rendered, { 1381, 255 }, off), 0);    // link off
    EXPECT_GT (opaquePixelsDiffering (rendered, { 89, 130 }, off), 0);

    // Shifter 1's display at +1 octave: the last cents cell shows 0 and the first ratio cell 2.
    const auto digits26 = juce::ImageCache::getFromMemory (BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize);
    const auto digits32 = juce::ImageCache::getFromMemory (BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize);
    // The shifter panel's left edge, 257, plus the display's own offset inside it.
    const juce::Point<int> display { 257 + 171, 52 };
    const auto zero26 = WidgetTestHelpers::crop (digits26, { 0, 0, 20, 26 });
    const auto two32 = WidgetTestHelpers::crop (digits32, { 2 * 24, 0, 24, 32 });
    ASSERT_GT (opaquePixels (zero26), 20);
    // The cents line starts at (34, 46) in the display and has five 20-pixel cells, so the last
    // one is 80 further right. The ratio line starts at (30, 8), where its first cell lies.
    EXPECT_EQ (opaquePixelsDiffering (rendered, display + juce::Point<int> { 34 + 80, 46 }, zero26), 0);
    EXPECT_EQ (opaquePixelsDiffering (rendered, display + juce::Point<int> { 30, 8 }, two32), 0);

    // Shifter 2's display stays at 1.000: its first ratio cell is no 2.
    EXPECT_GT (opaquePixelsDiffering (rendered, { 763 + 171 + 30, 60 }, two32), 0);

    // Rendering to disk is opt-in: the variable names a folder, and without it the test writes
    // nothing.
    if (juce::SystemStats::getEnvironmentVariable ("KORVENDEL_SAVE_RENDERS", {}).isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (juce::SystemStats::getEnvironmentVariable ("KORVENDEL_SAVE_RENDERS", {}))
                                        .getChildFile ("main-panel.png"));
        // The stream opens an existing file at its end, so without rewinding and truncating the
        // new picture would be appended to the old one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (rendered, out);
    }
}
