// Where the X keyboard focus goes when the editor sits in a host's window, as a VST3 host embeds
// it on Linux, and the user clicks and types with the real mouse and keyboard (the X server's test
// extension): the framework's window takes the focus on every press, the editor gives it back.
#include "common/XUserInput.h"
#include "unit/helpers/EditorWindowFixture.h"
#include "unit/helpers/FakeHostWindow.h"

#include <functional>

namespace
{
class EditorInAHostWindow : public EditorWindowFixture
{
protected:
    void putEditorOnScreen() override
    {
        ASSERT_TRUE (host.isReady());
        host.focusKeyWindow();
        editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (host.getEmbeddingWindow())));
        editor->setVisible (true);
        pump (50);
        ASSERT_NE (editor->getPeer(), nullptr);
        ASSERT_TRUE (hostHasTheKeyboard()) << "focus " << XUserInput::inputFocus();
    }

    void TearDown() override
    {
        XUserInput::parkPointer();
        EditorWindowFixture::TearDown();
    }

    unsigned long pluginWindow()
    {
        auto* peer = editor->getPeer();
        return peer == nullptr ? 0ul : static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    }

    bool hostHasTheKeyboard() { return XUserInput::inputFocus() == host.getKeyWindow(); }
    bool pluginHasTheKeyboard() { return XUserInput::isInside (XUserInput::inputFocus(), pluginWindow()); }

    /** A press and a release of the mouse's left button on a part, as the user makes them. */
    void userClick (juce::Component& part)
    {
        const auto point = pointOn (part);
        ASSERT_TRUE (XUserInput::clickAt (pluginWindow(), point.x, point.y));
        pump (100);
    }

    /** Space from the keyboard reaches the host and changes nothing in the plug-in. */
    void expectSpaceReachesTheHost()
    {
        host.takeKeyPresses();
        const auto before = snapshot();
        ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::space));
        int presses = 0;
        EXPECT_TRUE (pumpUntil ([&] { return (presses += host.takeKeyPresses()) > 0; })) << "the host saw no key";
        EXPECT_EQ (presses, 1);
        EXPECT_EQ (snapshot(), before);
    }

    /** Everything a key could change: the parameters, the current preset and the A/B slot. */
    juce::String snapshot()
    {
        auto& presets = processor->getPresetsLibrary();
        return processor->getValueTreeState().copyState().toXmlString() + presets.getCurrentPreset().name
               + juce::String (presets.getCurrentSlot());
    }

    juce::Component& toolBarControl (const char* id)
    {
        auto* found = editor->getToolBar().findChildWithID (id);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no control ") + id);
        return *found;
    }

    template <typename Condition>
    static bool pumpUntil (Condition&& condition)
    {
        for (int round = 0; round < 200 && ! condition(); ++round)
            pump (10);
        return condition();
    }

    FakeHostWindow host { 1050, 242 };
};
} // namespace

TEST_F (EditorInAHostWindow, AClickOnAKnobASwitchOrAToolBarButtonGivesTheKeyboardBackToTheHost)
{
    auto& main = editor->getMainComponent();
    struct Case
    {
        const char* part;
        std::function<juce::Component&()> find;
    };
    const Case cases[] = {
        { "pitch knob", [this]() -> juce::Component& { return shifter (0).pitchKnob.knob; } },
        { "mono switch", [&main]() -> juce::Component& { return main.monoSwitch.getButton(); } },
        { "state B button", [this]() -> juce::Component& { return toolBarControl ("stateB"); } },
        { "next preset button", [this]() -> juce::Component& { return toolBarControl ("next"); } },
        { "panel background", [&main]() -> juce::Component& { return main.backgroundImage; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.part);
        userClick (c.find());
        EXPECT_TRUE (pumpUntil ([this] { return hostHasTheKeyboard(); })) << "focus " << XUserInput::inputFocus();
        expectSpaceReachesTheHost();
    }
}

TEST_F (EditorInAHostWindow, AfterAClickTheKeyWindowHasTheKeyboardWhereTheHostsTopLevelWindowHadIt)
{
    // As GTK leaves it without a window manager: keys for the top-level window go to the window
    // under the pointer inside it, so that ours would keep them while the pointer is over it.
    host.focusTopWindow();
    userClick (shifter (1).pitchKnob.knob);
    EXPECT_TRUE (pumpUntil ([this] { return hostHasTheKeyboard(); })) << "focus " << XUserInput::inputFocus();
    expectSpaceReachesTheHost();
}

TEST_F (EditorInAHostWindow, TheNameFieldKeepsTheKeyboardThroughClicksOnKnobsAndGivesItBackWhenItCloses)
{
    auto& nameField = dynamic_cast<juce::TextEditor&> (toolBarControl ("presetName"));
    userClick (toolBarControl ("saveAs"));
    ASSERT_TRUE (nameField.isVisible());
    EXPECT_TRUE (pluginHasTheKeyboard()) << "focus " << XUserInput::inputFocus();

    userClick (shifter (0).pitchKnob.knob);
    userClick (shifter (1).flangeSwitch.getButton());
    pump (100);
    EXPECT_TRUE (nameField.isVisible());
    EXPECT_TRUE (nameField.hasKeyboardFocus (true));
    EXPECT_TRUE (pluginHasTheKeyboard()) << "focus " << XUserInput::inputFocus();

    host.takeKeyPresses();
    ASSERT_TRUE (XUserInput::type ("abc"));
    EXPECT_TRUE (pumpUntil ([&] { return nameField.getText() == "abc"; })) << nameField.getText();
    EXPECT_EQ (host.takeKeyPresses(), 0);

    ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::escape));
    EXPECT_TRUE (pumpUntil ([&] { return ! nameField.isVisible(); }));
    EXPECT_TRUE (pumpUntil ([this] { return hostHasTheKeyboard(); })) << "focus " << XUserInput::inputFocus();
    expectSpaceReachesTheHost();
}

TEST_F (EditorInAHostWindow, TheDeleteDialogHasTheKeyboardUntilItIsAnswered)
{
    auto& presets = processor->getPresetsLibrary();
    const int id = presets.addUserPreset ("Mine", processor->getValueTreeState().copyState());
    presets.selectPreset (id, true);
    pump (50);

    userClick (toolBarControl ("delete"));
    juce::Component* dialog = nullptr;
    EXPECT_TRUE (pumpUntil ([&] {
        dialog = juce::Component::getCurrentlyModalComponent();
        return dialog != nullptr && dialog->getPeer() != nullptr
               && XUserInput::isInside (XUserInput::inputFocus(),
                                        static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (
                                            dialog->getPeer()->getNativeHandle())));
    })) << "focus " << XUserInput::inputFocus();

    // Escape answers "Cancel": the preset stays, and the host has the keyboard again.
    host.takeKeyPresses();
    ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::escape));
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_EQ (host.takeKeyPresses(), 0);
    EXPECT_EQ (presets.getCurrentPreset().name, "Mine");
    EXPECT_TRUE (pumpUntil ([this] { return hostHasTheKeyboard(); })) << "focus " << XUserInput::inputFocus();
    expectSpaceReachesTheHost();
}
