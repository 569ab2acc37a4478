/*
 * Checks the shifter panel against a real parameter state: its text rules, its fixed layout and
 * the links between parameters, controls and pitch display. Each fixture test builds a panel for
 * module 1 or 2 on the shared state object, whose parameter ids are a prefix plus the module
 * number. Changes are sent from both ends, by setting a parameter or by moving a control, and the
 * other end is read straight afterwards. The display and the pitch knob's fine mode depend on
 * several parameters at once, so those tests run as sequences in which each step builds on the one
 * before.
 */
#include "unit/helpers/PanelTestState.h"
#include "widgets/ShifterModuleComponent.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// Gives each test its own parameter state. The state is a fixture member and the panels are locals
// of the tests, so a panel is destroyed before the state it is attached to.
struct ShifterPanelFixture : ::testing::Test
{
    PanelTestState state;

    // Joins prefix and module number to a parameter id: "pitch" and 2 give "pitch2".
    static juce::String id (const char* prefix, int module) { return juce::String (prefix) + juce::String (module); }

    // Compares the panel's size and the bounds of its knobs, switches, labels and display with
    // fixed numbers. It can be called repeatedly on one panel, which lets a test show that a later
    // change moved nothing.
    void expectLayout (ShifterModuleComponent& panel)
    {
        using P = ShifterModuleComponent;
        struct Case { const juce::Component* c; R bounds; const char* name; };
        // The bounds are relative to the panel and cover whole containers, ring and switch label
        // included. The small knobs stand edge to edge, 94 apart from x = 18. The vintage switch
        // is 50 high and the others 38, since its label is 24 high and theirs 12 under a 26 high
        // switch. Labels are centred over their knobs: LFO has its middle at 141 + 18 = 159, as
        // has its knob at 112 + 47.
        const Case cases[] = {
            { &panel.delayKnob, { 12, 39, 144, 144 }, "delay knob" },
            { &panel.pitchKnob, { 350, 39, 144, 144 }, "pitch knob" },
            { &panel.pitchDisplay, { 171, 52, 164, 80 }, "display" },
            { &panel.offSwitch, { 167, 136, 44, 38 }, "off switch" },
            { &panel.vintageSwitch, { 213, 136, 44, 50 }, "vintage switch" },
            { &panel.flangeSwitch, { 259, 136, 44, 38 }, "flange switch" },
            { &panel.microPitchSwitch, { 305, 136, 44, 38 }, "micro-pitch switch" },
            { &panel.feedbackKnob, { 18, 211, 94, 94 }, "feedback knob" },
            { &panel.lfoKnob, { 112, 211, 94, 94 }, "LFO knob" },
            { &panel.hicutKnob, { 206, 211, 94, 94 }, "hi-cut knob" },
            { &panel.wetPanKnob, { 300, 211, 94, 94 }, "wet pan knob" },
            { &panel.wetLevelKnob, { 394, 211, 94, 94 }, "wet level knob" },
            { &panel.labelImages[P::delayLabel], { 50, 27, 68, 18 }, "DELAY" },
            { &panel.labelImages[P::pitchLabel], { 391, 27, 62, 18 }, "PITCH" },
            { &panel.labelImages[P::feedbackLabel], { 18, 195, 94, 16 }, "FEEDBACK" },
            { &panel.labelImages[P::lfoLabel], { 141, 195, 36, 16 }, "LFO" },
            { &panel.labelImages[P::hicutLabel], { 223, 195, 61, 16 }, "HI-CUT" },
            { &panel.labelImages[P::panLabel], { 328, 195, 39, 16 }, "PAN" },
            { &panel.labelImages[P::levelLabel], { 413, 195, 56, 16 }, "LEVEL" },
        };
        EXPECT_EQ (panel.getWidth(), 506);
        EXPECT_EQ (panel.getHeight(), 326);
        for (const auto& c : cases)
            EXPECT_EQ (c.c->getBounds(), c.bounds) << c.name;
    }
};
} // namespace

TEST (ShifterPanelRules, PitchReadoutInOctavesOrMicroPitchCents)
{
    struct Case { float octaves; bool micro; float ratio; int cents; };
    // Normally cents are 1200 x octaves and the ratio is 2 to the power of the octaves. With
    // micro-pitch a full turn is only 50 cents, so 1.0 gives 2^(50/1200) = 1.0293. Only the cents
    // are rounded: 0.01 with micro-pitch is 0.5 cent, shown as 1 while the ratio stays at 1.00029,
    // and halves go away from zero, so -0.01 shows -1.
    const Case cases[] = {
        { 1.0f, false, 2.0f, 1200 }, { -1.0f, false, 0.5f, -1200 }, { 0.0f, false, 1.0f, 0 },
        { 1.0f / 12.0f, false, 1.0594631f, 100 }, { 1.0f, true, 1.0293022f, 50 }, { -1.0f, true, 0.9715319f, -50 },
        { 0.01f, true, 1.0002888f, 1 }, { -0.01f, true, 0.9997113f, -1 }, { 0.0004167f, false, 1.000289f, 1 },
    };
    for (const auto& c : cases)
    {
        const auto r = ShifterModuleComponent::pitchReadout (c.octaves, c.micro);
        EXPECT_NEAR (r.ratio, c.ratio, 1.0e-5f) << c.octaves << " micro " << c.micro;
        EXPECT_EQ (r.cents, c.cents) << c.octaves << " micro " << c.micro;
    }
}

TEST (ShifterPanelRules, ValueTextsOfHiCutLfoAndPan)
{
    struct Case { juce::String (*toText) (double); double x; const char* text; };
    // The hi-cut text changes its unit at exactly 1000 and gains one decimal there, so 999 and
    // 1000 stand on either side of the switch. The LFO says OFF only for zero and otherwise keeps
    // two decimals. The sign of the pan picks the side and its size the percentage: 0.25 is 25% R.
    const Case cases[] = {
        { ShifterModuleComponent::hicutValueToText, 50.0, "50 Hz" },
        { ShifterModuleComponent::hicutValueToText, 440.0, "440 Hz" },
        { ShifterModuleComponent::hicutValueToText, 999.0, "999 Hz" },
        { ShifterModuleComponent::hicutValueToText, 1000.0, "1.0 KHz" },
        { ShifterModuleComponent::hicutValueToText, 1500.0, "1.5 KHz" },
        { ShifterModuleComponent::hicutValueToText, 20000.0, "20.0 KHz" },
        { ShifterModuleComponent::lfoValueToText, 0.0, "OFF" },
        { ShifterModuleComponent::lfoValueToText, 0.05, "0.05 Hz" },
        { ShifterModuleComponent::lfoValueToText, 10.0, "10.00 Hz" },
        { ShifterModuleComponent::wetPanValueToText, 0.0, "Center" },
        { ShifterModuleComponent::wetPanValueToText, -1.0, "100% L" },
        { ShifterModuleComponent::wetPanValueToText, 0.25, "25% R" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.toText (c.x), juce::String (c.text)) << c.x;
}

TEST_F (ShifterPanelFixture, LaysOutEveryControlAtItsFixedPlace)
{
    ShifterModuleComponent panel (state.get(), 1);
    expectLayout (panel);

    // Laying out again must give the same result, so resized may not build on the bounds it set
    // earlier. Moving the panel must not matter either, as the children are placed relative to it.
    panel.resized();
    panel.setTopLeftPosition (763, 0);
    expectLayout (panel);
}

TEST_F (ShifterPanelFixture, EveryControlFollowsItsParameterAndSetsIt)
{
    // Both modules run, so an id with a fixed module number would be caught. The first panel is
    // gone before the second is built.
    for (int module = 1; module <= 2; ++module)
    {
        ShifterModuleComponent panel (state.get(), module);
        struct Knob { const char* prefix; juce::Slider* slider; float fromHost; float fromKnob; };
        // The two values of a knob differ, so the second check cannot pass on what the first one
        // left behind. The delay returns 120, already on the 5 ms grid, but setValue does not snap
        // in any case.
        const Knob knobs[] = {
            { "pitch", panel.pitchKnob.getSlider(), 0.5f, -0.25f },
            { "delay", panel.delayKnob.getSlider(), 750.0f, 120.0f },
            { "wetLvl", panel.wetLevelKnob.getSlider(), -12.0f, -3.0f },
            { "wetPan", panel.wetPanKnob.getSlider(), -0.5f, 0.75f },
            { "feedback", panel.feedbackKnob.getSlider(), 40.0f, 75.0f },
            { "hicut", panel.hicutKnob.getSlider(), 1000.0f, 5000.0f },
            { "lfo", panel.lfoKnob.getSlider(), 2.0f, 0.5f },
        };
        for (const auto& k : knobs)
        {
            const auto parameterId = id (k.prefix, module);
            state.set (parameterId, k.fromHost);
            // The tolerance leaves room for the parameter storing floats while the slider works in
            // doubles.
            EXPECT_NEAR (k.slider->getValue(), k.fromHost, 1.0e-3) << parameterId;
            // The synchronous notification runs the listeners before the call returns; an
            // asynchronous one would leave the parameter unchanged at the next check.
            k.slider->setValue (k.fromKnob, juce::sendNotificationSync);
            EXPECT_NEAR (state.value (parameterId), k.fromKnob, 1.0e-3) << parameterId;
        }

        struct Switch { const char* prefix; ToggleSwitchButtonContainer* container; };
        const Switch switches[] = {
            { "micropitch", &panel.microPitchSwitch }, { "vintage", &panel.vintageSwitch },
            { "flange", &panel.flangeSwitch }, { "off", &panel.offSwitch },
        };
        for (const auto& s : switches)
        {
            const auto parameterId = id (s.prefix, module);
            // The switch is turned on by the parameter and off by the button, so both directions
            // have a real change to carry.
            state.set (parameterId, 1.0f);
            EXPECT_TRUE (s.container->getToggleState()) << parameterId;
            s.container->getButton().setToggleState (false, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (state.value (parameterId), 0.0f) << parameterId;
        }
    }
}

TEST_F (ShifterPanelFixture, DisplayFollowsPitchAndMicroPitch)
{
    ShifterModuleComponent panel (state.get(), 1);
    // The labels are held by reference and read again after each step, so the display has to
    // update these same labels.
    const auto& ratio = panel.pitchDisplay.getRatioLabel();
    const auto& cents = panel.pitchDisplay.getCentsLabel();
    EXPECT_EQ (ratio.getText(), "1.000");
    EXPECT_EQ (cents.getText(), "0");

    struct Step { const char* id; float value; const char* ratio; const char* cents; bool fine; };
    // The steps add up. Pitch 1.0 reads 1200 cents, then micro-pitch turns the same 1.0 into 50
    // cents and switches the knob to fine mode. Pitch -1.0 gives -50, and leaving micro-pitch
    // brings it to -1200 without the pitch being touched. The feedback step shows that an
    // unrelated parameter changes nothing.
    const Step steps[] = {
        { "pitch1", 1.0f, "2.000", "1200", false },
        { "micropitch1", 1.0f, "1.029", "50", true },
        { "pitch1", -1.0f, "0.972", "-50", true },
        { "micropitch1", 0.0f, "0.500", "-1200", false },
        { "pitch2", 1.0f, "0.500", "-1200", false }, // the other module's pitch changes nothing here
        { "feedback1", 50.0f, "0.500", "-1200", false },
    };
    for (const auto& s : steps)
    {
        state.set (s.id, s.value);
        EXPECT_EQ (ratio.getText(), s.ratio) << s.id << " " << s.value;
        EXPECT_EQ (cents.getText(), s.cents) << s.id << " " << s.value;
        EXPECT_EQ (panel.pitchKnob.knob.fineMode, s.fine) << s.id << " " << s.value;
    }
}

TEST_F (ShifterPanelFixture, DisplayIsBlankWhileMuted)
{
    // Both parameters are set before the panel exists, so the blank display can only come from the
    // panel reading the current state when it is built, not from a change message.
    state.set ("off2", 1.0f);
    state.set ("pitch2", 1.0f);
    ShifterModuleComponent panel (state.get(), 2);
    EXPECT_FALSE (panel.pitchDisplay.getShowValues());
    EXPECT_TRUE (panel.pitchDisplay.getRatioLabel().getText().isEmpty());
    EXPECT_TRUE (panel.pitchDisplay.getCentsLabel().getText().isEmpty());

    state.set ("off2", 0.0f);
    // The pitch set during the mute was not lost: lifting the mute shows 2^1 = 2.000 and 1200
    // cents without another pitch change.
    EXPECT_EQ (panel.pitchDisplay.getRatioLabel().getText(), "2.000");
    EXPECT_EQ (panel.pitchDisplay.getCentsLabel().getText(), "1200");

    // Muting by the button takes the other way round: it must write the parameter and blank the
    // display.
    panel.offSwitch.getButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (panel.pitchDisplay.getRatioLabel().getText().isEmpty());
    EXPECT_FLOAT_EQ (state.value ("off2"), 1.0f);
}

TEST_F (ShifterPanelFixture, BubbleTextsCarryTheirSuffixesAndPanelTexts)
{
    ShifterModuleComponent panel (state.get(), 1);
    struct Case { juce::Slider* slider; double value; const char* text; };
    // getTextFromValue only formats the number it is given, so no knob is moved here. The bottom
    // of the level range, -32, reads as -INF in place of a number but keeps its unit.
    const Case cases[] = {
        { panel.hicutKnob.getSlider(), 999.0, "999 Hz" },
        { panel.hicutKnob.getSlider(), 20000.0, "20.0 KHz" },
        { panel.lfoKnob.getSlider(), 0.0, "OFF" },
        { panel.lfoKnob.getSlider(), 0.05, "0.05 Hz" },
        { panel.wetPanKnob.getSlider(), 0.0, "Center" },
        { panel.wetLevelKnob.getSlider(), -32.0, "-INF dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.slider->getTextFromValue (c.value), juce::String (c.text)) << c.text;

    // Only the endings are compared for these three, which leaves their number format open.
    EXPECT_TRUE (panel.feedbackKnob.getSlider()->getTextFromValue (50.0).endsWith (" %"));
    EXPECT_TRUE (panel.pitchKnob.getSlider()->getTextFromValue (0.5).endsWith (" cents"));
    EXPECT_TRUE (panel.delayKnob.getSlider()->getTextFromValue (120.0).endsWith (" ms"));
}

TEST_F (ShifterPanelFixture, LabelsLieUnderTheKnobsAndTheSwitchesOnTop)
{
    ShifterModuleComponent panel (state.get(), 1);
    std::vector<const juce::Component*> order;
    // Children are painted in index order, so the labels come first and whatever follows is drawn
    // over them. The ring images are larger than the knobs, and the order settles who wins where
    // areas meet.
    for (const auto& label : panel.labelImages)
        order.push_back (&label);
    for (const juce::Component* c : std::initializer_list<const juce::Component*> {
             &panel.pitchDisplay, &panel.delayKnob, &panel.pitchKnob, &panel.wetPanKnob, &panel.wetLevelKnob,
             &panel.feedbackKnob, &panel.hicutKnob, &panel.lfoKnob, &panel.microPitchSwitch, &panel.vintageSwitch,
             &panel.flangeSwitch, &panel.offSwitch })
        order.push_back (c);

    // The count is checked first: an additional child at the end would otherwise go unnoticed, and
    // too few would turn the loop into a row of misleading failures.
    ASSERT_EQ (panel.getNumChildComponents(), (int) order.size());
    for (int i = 0; i < (int) order.size(); ++i)
        EXPECT_EQ (panel.getChildComponent (i), order[(size_t) i]) << i;
}
