/*
 * Checks the dry panel against a real parameter tree: its size and child positions must not depend
 * on the bounds it is handed, and its two knobs must pass values both ways between slider and
 * parameter.
 */
#include "unit/helpers/PanelTestState.h"
#include "widgets/DryModuleComponent.h"

#include <gtest/gtest.h>

namespace
{
void expectDryLayout (DryModuleComponent& panel, juce::Point<int> position)
{
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (position.x, position.y, 212, 155));
    EXPECT_EQ (panel.panKnob.getBounds(), juce::Rectangle<int> (12, 40, 94, 94));
    EXPECT_EQ (panel.levelKnob.getBounds(), juce::Rectangle<int> (106, 40, 94, 94));
    EXPECT_EQ (panel.panLabel.getBounds(), juce::Rectangle<int> (40, 24, 39, 16));
    EXPECT_EQ (panel.levelLabel.getBounds(), juce::Rectangle<int> (125, 24, 56, 16));
}
} // namespace

TEST (DryPanel, KeepsItsFixedLayoutWhateverItIsGiven)
{
    // Declared before the panel so that it is destroyed after it; the panel is built on a
    // reference to this state.
    PanelTestState state;
    DryModuleComponent panel (state.get());
    expectDryLayout (panel, { 0, 0 });

    // The position is taken over, but the 500 by 20 size must fall back to 212 by 155.
    panel.setBounds (45, 156, 500, 20);
    expectDryLayout (panel, { 45, 156 });
    panel.resized();
    panel.setTopLeftPosition (45, 171);
    expectDryLayout (panel, { 45, 171 });
}

TEST (DryPanel, KnobsFollowAndSetTheDryParametersWithTheirTexts)
{
    PanelTestState state;
    DryModuleComponent panel (state.get());
    auto& level = *panel.levelKnob.getSlider();
    auto& pan = *panel.panKnob.getSlider();

    state.set ("dryLvl", -6.0f);
    state.set ("dryPan", 0.5f);
    EXPECT_NEAR (level.getValue(), -6.0, 1.0e-3);
    EXPECT_NEAR (pan.getValue(), 0.5, 1.0e-3);

    // The synchronous notification runs the listeners before setValue returns, so the parameter
    // can be read straight away.
    level.setValue (-12.0, juce::sendNotificationSync);
    pan.setValue (-0.25, juce::sendNotificationSync);
    EXPECT_NEAR (state.value ("dryLvl"), -12.0f, 1.0e-3f);
    EXPECT_NEAR (state.value ("dryPan"), -0.25f, 1.0e-3f);

    // Calling the sliders' own conversion checks the wording without moving a knob; -32 dB reads
    // as minus infinity.
    EXPECT_EQ (pan.getTextFromValue (0.0), "Center");
    EXPECT_EQ (pan.getTextFromValue (-0.25), "25% L");
    EXPECT_EQ (level.getTextFromValue (-32.0), "-INF dB");
    EXPECT_EQ (level.getTextFromValue (-6.0), "-6.0 dB");

    // A double-click returns a knob to its parameter's default.
    EXPECT_TRUE (level.isDoubleClickReturnEnabled());
    EXPECT_NEAR (level.getDoubleClickReturnValue(),
                 state.parameter ("dryLvl").convertFrom0to1 (state.parameter ("dryLvl").getDefaultValue()), 1.0e-3);
}
