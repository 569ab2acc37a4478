// Which parts of the editor window hold the keyboard focus after the user clicks them. Inside a
// host the keys belong to the host (Space starts its transport), so only the name field being
// typed into may keep them.
#include "unit/helpers/EditorWindowFixture.h"

#include <functional>
#include <typeinfo>

namespace
{
// Clicks and keys go through the fixture's editor window, and the processor's state is compared as
// text before and after, so a key that reached a control shows up as a difference.
class EditorKeyboardFocus : public EditorWindowFixture
{
protected:
    /** Everything a key could change: the parameters, the current preset and the A/B slot. */
    juce::String snapshot()
    {
        auto& presets = processor->getPresetsLibrary();
        // The parameter tree's XML, the preset name and the slot number are joined into one
        // string, so a single comparison notices a change in any of the three.
        return processor->getValueTreeState().copyState().toXmlString() + presets.getCurrentPreset().name
               + juce::String (presets.getCurrentSlot());
    }

    // Names the focused component for failure messages. The null check comes first because typeid
    // of a dereferenced null pointer throws; on a real component it gives the dynamic type, not
    // juce::Component.
    static juce::String focusedName()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused == nullptr ? juce::String ("nothing")
                                  : juce::String (typeid (*focused).name()) + " " + focused->getComponentID();
    }

    juce::Component& toolBarControl (const char* id)
    {
        // A missing ID throws instead of using ASSERT_NE, because gtest's fatal assertions can't
        // be used in a function that returns a value. The exception fails the test and names the
        // ID.
        auto* found = editor->getToolBar().findChildWithID (id);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no control ") + id);
        return *found;
    }
};
} // namespace

TEST_F (EditorKeyboardFocus, ClickedKnobsSwitchesAndToolBarButtonsLeaveTheKeysToTheHost)
{
    auto& main = editor->getMainComponent();
    struct Case
    {
        const char* part;
        bool clickChangesState; // a switch toggles, a preset or slot is selected
        // The lookup runs when its case comes up, not when the table is built. The lambdas spell
        // out their return type because a deduced one would drop the reference and try to copy the
        // component.
        std::function<juce::Component&()> find;
    };
    const Case cases[] = {
        { "pitch knob", false, [this]() -> juce::Component& { return shifter (0).pitchKnob.knob; } },
        { "input level knob", false, [&main]() -> juce::Component& { return main.inputLevelKnob.knob; } },
        { "dry level knob", false, [&main]() -> juce::Component& { return main.getDryModule()->levelKnob.knob; } },
        { "micro-pitch switch", true, [this]() -> juce::Component& { return shifter (0).microPitchSwitch.getButton(); } },
        { "mute switch", true, [this]() -> juce::Component& { return shifter (1).offSwitch.getButton(); } },
        { "mono switch", true, [&main]() -> juce::Component& { return main.monoSwitch.getButton(); } },
        { "next preset button", true, [this]() -> juce::Component& { return toolBarControl ("next"); } },
        { "previous preset button", true, [this]() -> juce::Component& { return toolBarControl ("previous"); } },
        { "state B button", true, [this]() -> juce::Component& { return toolBarControl ("stateB"); } },
        { "copy state button", false, [this]() -> juce::Component& { return toolBarControl ("copyState"); } },
        { "copy shifter button", false, [this]() -> juce::Component& { return toolBarControl ("copy1To2"); } },
        { "panel background", false, [&main]() -> juce::Component& { return main.backgroundImage; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.part);
        // Taken anew for each case, since the cases share one editor and earlier clicks stay in
        // effect: the mute switch toggled in one case is still toggled in the next.
        const auto before = snapshot();
        click (c.find());
        // Passing true also counts the editor's children, so a focused knob or button deep inside
        // the window fails this too.
        EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "focused: " << focusedName();

        // The click itself did what it does; the keys that follow change nothing more, wherever
        // the mouse is.
        const auto afterClick = snapshot();
        if (c.clickChangesState)
        {
            EXPECT_NE (afterClick, before) << "the click did not arrive";
        }

        // Space and Return would press a focused button, and Tab would move the focus on. The
        // second Space follows the Tab to catch a control that received the focus from it.
        for (const auto& key : { juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::returnKey),
                                 juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress (juce::KeyPress::spaceKey) })
            press (key);

        EXPECT_EQ (snapshot(), afterClick);
        EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "focused: " << focusedName();
    }
}

TEST_F (EditorKeyboardFocus, TheUpdateNoticeTakesNoFocusFromAClickElsewhere)
{
    int noticeClicks = 0;
    editor->getToolBar().showUpdateButton ("Version 2.0 is available", [&noticeClicks] { ++noticeClicks; });

    // The casts give the braced list one element type; without them the differing pointer types
    // would not compile in a range-for.
    for (auto* part : { static_cast<juce::Component*> (&editor->getMainComponent().backgroundImage),
                        static_cast<juce::Component*> (&shifter (0).pitchKnob.knob),
                        static_cast<juce::Component*> (&toolBarControl ("stateA")),
                        static_cast<juce::Component*> (&editor->getToolBar()) })
    {
        click (*part);
        EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "focused: " << focusedName();
        press (juce::KeyPress (juce::KeyPress::spaceKey));
        // The count is never reset, so it has to stay 0 through all four clicks and Spaces.
        EXPECT_EQ (noticeClicks, 0);
    }
}

TEST_F (EditorKeyboardFocus, TheNameFieldKeepsTheFocusWhileANameIsTyped)
{
    // Casting to a reference throws if the control is not a text editor, so the test stops here
    // and not on a null pointer.
    auto& nameField = dynamic_cast<juce::TextEditor&> (toolBarControl ("presetName"));
    click (toolBarControl ("saveAs"));
    ASSERT_TRUE (nameField.isVisible());
    EXPECT_TRUE (nameField.hasKeyboardFocus (true)) << "focused: " << focusedName();

    // Clicks on controls that take no focus leave it with the field, which stays open.
    click (shifter (0).pitchKnob.knob);
    click (shifter (1).flangeSwitch.getButton());
    EXPECT_TRUE (nameField.isVisible());
    EXPECT_TRUE (nameField.hasKeyboardFocus (true)) << "focused: " << focusedName();

    // Escape closes the field, and the focus must leave the editor altogether instead of moving to
    // a neighbouring control.
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (nameField.isVisible());
    EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "focused: " << focusedName();
}
