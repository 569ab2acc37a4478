// Which parts of the editor window hold the keyboard focus after the user clicks them. Inside a
// host the keys belong to the host (Space starts its transport), so only the name field being
// typed into may keep them.
#include "editor/VellumarkAudioProcessorEditor.h"
#include "online/OnlineServices.h"
#include "platform/ExternalOpener.h"
#include "processor/VellumarkAudioProcessor.h"
#include "unit/helpers/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <typeinfo>

namespace
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** An editor in a window of its own on the (virtual) screen, clicked and typed at through its
    window, as the user's mouse and keyboard reach it. */
class EditorKeyboardFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OnlineServices::setServiceBaseURL ("http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()));
        OnlineServices::setMajorWebsites ({ "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()) });
        ExternalOpener::setLauncher ([] (const juce::StringArray&) { return true; });
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

        processor = std::make_unique<VellumarkAudioProcessor>();
        editor.reset (dynamic_cast<VellumarkAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The window must be the focused one, or nothing in it could take the focus and the test
        // would prove nothing. Other test processes on the same display may hold the focus for a
        // moment, so ask again until the window has it.
        for (int attempt = 0; attempt < 100 && ! windowIsFocused(); ++attempt)
        {
            editor->toFront (true);
            pump (20);
        }
        ASSERT_TRUE (windowIsFocused());
        pump (50); // the automatic update check fails against the closed port
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        pump (20);
        ExternalOpener::setLauncher ({});
        OnlineServices::setServiceBaseURL ({});
        OnlineServices::setMajorWebsites ({});
    }

    bool windowIsFocused() const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr && peer->isFocused();
    }

    /** The point of the window nearest to a part's centre at which a click lands on that part
        itself (parts of the panels overlap, and a panel's pictures let clicks through to it). */
    juce::Point<int> pointOn (juce::Component& part)
    {
        const auto centre = part.getLocalBounds().getCentre();
        std::optional<juce::Point<int>> best;
        for (int y = 0; y < part.getHeight(); y += 2)
            for (int x = 0; x < part.getWidth(); x += 2)
            {
                const juce::Point<int> local (x, y);
                if (editor->getComponentAt (editor->getLocalPoint (&part, local)) == &part
                    && (! best || local.getDistanceFrom (centre) < best->getDistanceFrom (centre)))
                    best = local;
            }

        if (! best)
            ADD_FAILURE() << "no point of the window lands on the part";
        return editor->getLocalPoint (&part, best.value_or (centre));
    }

    /** A press and a release of the left button on a part of the editor, through the window's
        own mouse handling (focus changes included). Clicks are a second apart, so two of them
        never make a double-click. */
    void click (juce::Component& part)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = pointOn (part).toFloat();

        const auto event = [&] (juce::ModifierKeys mods) {
            time += 1000;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
        };
        event ({});
        event (juce::ModifierKeys::leftButtonModifier);
        event ({});
        pump (20);

        // A knob's value bubble is a window of its own below the knob; let it go, so that it
        // does not lie over the part clicked next.
        for (int i = 0; i < 100 && bubbleIsShown(); ++i)
            pump (10);
    }

    static bool bubbleIsShown()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<PopupBubbleComponent*> (desktop.getComponent (i)) != nullptr)
                return true;
        return false;
    }

    /** A key press that reaches the window, as the keyboard's would. */
    void press (const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
        pump (20);
    }

    /** Everything a key could change: the parameters, the current preset and the A/B slot. */
    juce::String snapshot()
    {
        auto& presets = processor->getPresetsLibrary();
        return processor->getValueTreeState().copyState().toXmlString() + presets.getCurrentPreset().name
               + juce::String (presets.getCurrentSlot());
    }

    static juce::String focusedName()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused == nullptr ? juce::String ("nothing")
                                  : juce::String (typeid (*focused).name()) + " " + focused->getComponentID();
    }

    juce::Component& toolBarControl (const char* id)
    {
        auto* found = editor->getToolBar().findChildWithID (id);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no control ") + id);
        return *found;
    }

    ShifterModuleComponent& shifter (int index) { return *editor->getMainComponent().getShifterModule (index); }

    std::unique_ptr<VellumarkAudioProcessor> processor;
    std::unique_ptr<VellumarkAudioProcessorEditor> editor;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (EditorKeyboardFocus, ClickedKnobsSwitchesAndToolBarButtonsLeaveTheKeysToTheHost)
{
    auto& main = editor->getMainComponent();
    struct Case
    {
        const char* part;
        bool clickChangesState; // a switch toggles, a preset or slot is selected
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
        const auto before = snapshot();
        click (c.find());
        EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "focused: " << focusedName();

        // The click itself did what it does; the keys that follow change nothing more, wherever
        // the mouse is.
        const auto afterClick = snapshot();
        if (c.clickChangesState)
        {
            EXPECT_NE (afterClick, before) << "the click did not arrive";
        }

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

    for (auto* part : { static_cast<juce::Component*> (&editor->getMainComponent().backgroundImage),
                        static_cast<juce::Component*> (&shifter (0).pitchKnob.knob),
                        static_cast<juce::Component*> (&toolBarControl ("stateA")),
                        static_cast<juce::Component*> (&editor->getToolBar()) })
    {
        click (*part);
        EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "focused: " << focusedName();
        press (juce::KeyPress (juce::KeyPress::spaceKey));
        EXPECT_EQ (noticeClicks, 0);
    }
}

TEST_F (EditorKeyboardFocus, TheNameFieldKeepsTheFocusWhileANameIsTyped)
{
    auto& nameField = dynamic_cast<juce::TextEditor&> (toolBarControl ("presetName"));
    click (toolBarControl ("saveAs"));
    ASSERT_TRUE (nameField.isVisible());
    EXPECT_TRUE (nameField.hasKeyboardFocus (true)) << "focused: " << focusedName();

    // Clicks on controls that take no focus leave it with the field, which stays open.
    click (shifter (0).pitchKnob.knob);
    click (shifter (1).flangeSwitch.getButton());
    EXPECT_TRUE (nameField.isVisible());
    EXPECT_TRUE (nameField.hasKeyboardFocus (true)) << "focused: " << focusedName();

    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (nameField.isVisible());
    EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "focused: " << focusedName();
}
