// Dragging the editor's knobs through its window with and without modifier keys.
#include "unit/helpers/EditorWindowFixture.h"

#include <functional>

namespace
{
class EditorKnobDrag : public EditorWindowFixture
{
protected:
    void setParameter (const char* id, float value)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        pump (10);
    }

    float parameter (const char* id)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    float defaultOf (const char* id)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        return p->convertFrom0to1 (p->getDefaultValue());
    }
};
} // namespace

TEST_F (EditorKnobDrag, CtrlAltOrCmdDragMovesTheKnobPlainlyAndOnlyADoubleClickResetsIt)
{
    struct Knob
    {
        const char* id;
        float start;
        std::function<RotaryKnobSlider&()> find;
    };
    auto& main = editor->getMainComponent();
    const Knob knobs[] = {
        { "wetLvl1", -10.0f, [this]() -> RotaryKnobSlider& { return shifter (0).wetLevelKnob.knob; } },
        { "delay2", 300.0f, [this]() -> RotaryKnobSlider& { return shifter (1).delayKnob.knob; } },
        { "inLvl", -6.0f, [&main]() -> RotaryKnobSlider& { return main.inputLevelKnob.knob; } },
    };

    struct Keys
    {
        const char* name;
        juce::ModifierKeys mods;
    };
    const Keys plainDragKeys[] = {
        { "Ctrl", juce::ModifierKeys::ctrlModifier },
        { "Alt", juce::ModifierKeys::altModifier },
        { "Cmd", juce::ModifierKeys::commandModifier },
        { "Ctrl+Alt", juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier) },
    };

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.id);
        auto& knob = k.find();
        ASSERT_GT (std::abs (k.start - defaultOf (k.id)), 1.0f) << "the start must not be the default";

        // A plain drag, 30 window pixels up: the knob's own pixels, 250 of which span its travel
        // (the window shows the panel at two thirds).
        const auto dragged = [&] {
            const auto start = knob.valueToProportionOfLength ((double) k.start);
            return (float) knob.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, start + 30.0 * 1.5 / 250.0));
        }();

        for (const auto& keys : plainDragKeys)
        {
            SCOPED_TRACE (keys.name);

            // A click with the keys held changes nothing.
            setParameter (k.id, k.start);
            click (knob, keys.mods);
            EXPECT_NEAR (parameter (k.id), k.start, 1.0e-3f);

            // A drag with them held moves the value by the distance dragged, from where it was.
            setParameter (k.id, k.start);
            drag (knob, { 0.0f, -30.0f }, 6, keys.mods);
            EXPECT_NEAR (parameter (k.id), dragged, std::abs (dragged - k.start) * 0.05f);
            EXPECT_GT (parameter (k.id), k.start);
        }

        // Without keys the drag is velocity-sensitive; it moves the value up as well.
        setParameter (k.id, k.start);
        drag (knob, { 0.0f, -30.0f }, 6);
        EXPECT_GT (parameter (k.id), k.start);

        // A double-click returns the knob to its default.
        doubleClick (knob);
        EXPECT_NEAR (parameter (k.id), defaultOf (k.id), 1.0e-3f);
    }
}
