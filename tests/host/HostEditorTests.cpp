// The built bundle's editor, opened and closed by a host in a real window while audio runs.
#include "common/XUserInput.h"
#include "host/HostXWindows.h"
#include "host/HostedPlugin.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
/** A port on 127.0.0.1 on which nothing listens: a request to it fails at once. */
int closedLocalPort()
{
    juce::StreamingSocket socket;
    if (! socket.createListener (0, "127.0.0.1"))
        return 9;
    const int port = socket.getBoundPort();
    socket.close();
    return port;
}

/** The plug-in's settings file in this test process's scratch home. */
juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Mervo engineering")
        .getChildFile ("Korvendel")
        .getChildFile ("Korvendel.cfg");
}

/** Writes the plug-in's settings file, so that the editor's automatic update check goes to a
    closed local port instead of the maker's site; with a scale text, that is stored as "Scale". */
bool pointUpdateCheckAtClosedPort (const char* scale = nullptr)
{
    if (! settingsFile().getParentDirectory().createDirectory())
        return false;

    auto* settings = new juce::DynamicObject();
    settings->setProperty ("ServiceURL", "http://127.0.0.1:" + juce::String (closedLocalPort()));
    if (scale != nullptr)
        settings->setProperty ("Scale", juce::String (scale));
    return settingsFile().replaceWithText (juce::JSON::toString (juce::var (settings)));
}

/** Calls processBlock on the hosted instance in a loop on a thread of its own, as a host's audio
    thread would, until stopped; it counts the blocks and notes any sample that is not finite. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instanceToRun)
        : instance (instanceToRun), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int blockCount() const noexcept { return blocks.load(); }
    bool producedOnlyFiniteSamples() const noexcept { return allFinite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.05)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (phase));

            instance.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        allFinite = false;

            ++blocks;
            std::this_thread::yield();
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };
    std::thread thread;
};

/** A plain top-level window for the hosted editor, as a host's plug-in window would be. */
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow ("Korvendel", juce::Colours::black, 0, false)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (40, 40);
        addToDesktop();
        setVisible (true);
    }

    ~HostWindow() override { clearContentComponent(); }
};

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Whether the plug-in's own window is shown inside the host's window at the editor's size: the
    host embeds it in a window of its own, so it sits two levels below the host window. */
bool pluginWindowIsShown (juce::Component& hostWindow)
{
    auto* peer = hostWindow.getPeer();
    if (peer == nullptr)
        return false;

    const auto handle = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    for (const auto& w : HostXWindows::descendantsOf (handle))
        if (w.depth == 2 && w.viewable && w.width == 1050 && w.height == 242)
            return true;
    return false;
}

/** The plug-in's own window inside the host's window (see pluginWindowIsShown), or 0. */
unsigned long pluginWindowIn (juce::Component& hostWindow)
{
    auto* peer = hostWindow.getPeer();
    if (peer == nullptr)
        return 0;

    const auto handle = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    for (const auto& w : HostXWindows::descendantsOf (handle))
        if (w.depth == 2 && w.viewable && w.width == 1050 && w.height == 242)
            return w.id;
    return 0;
}

/** The size on screen of the plug-in's own window inside the host's window (see
    pluginWindowIsShown), whatever its scale; empty while it is not shown. */
juce::Rectangle<int> pluginWindowSize (juce::Component& hostWindow)
{
    auto* peer = hostWindow.getPeer();
    if (peer == nullptr)
        return {};

    const auto handle = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    for (const auto& w : HostXWindows::descendantsOf (handle))
        if (w.depth == 2 && w.viewable)
            return { w.width, w.height };
    return {};
}

/** Pumps the message loop until the condition holds, for a bounded number of rounds. */
template <typename Condition>
bool pumpUntil (Condition&& condition)
{
    for (int round = 0; round < 500; ++round)
    {
        if (condition())
            return true;
        pumpMessages (10);
    }
    return condition();
}

unsigned long nativeWindowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer == nullptr ? 0 : (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
}

/** Whether the host's window has the keyboard, in a window of the host's own outside the
    plug-in's. */
bool hostHasTheKeyboard (juce::Component& hostWindow, unsigned long pluginWindow)
{
    const auto focus = XUserInput::inputFocus();
    return XUserInput::isInside (focus, nativeWindowOf (hostWindow)) && ! XUserInput::isInside (focus, pluginWindow);
}

/** Notes the keys that reach the host's own components. */
class HostKeyRecorder : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key);
        return false;
    }

    juce::Array<juce::KeyPress> keys;
};
} // namespace

TEST (HostEditor, OpensAndClosesRepeatedlyInAWindowWhileAudioRuns)
{
    ASSERT_TRUE (pointUpdateCheckAtClosedPort());

    auto instance = HostedPlugin::loadBundle (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (instance->setBusesLayout (stereo));
    instance->prepareToPlay (48000.0, 512);

    {
        AudioThread audio (*instance);

        for (int round = 0; round < 12; ++round)
        {
            SCOPED_TRACE (round);
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (instance->getActiveEditor(), editor.get());

            {
                HostWindow window (*editor);
                ASSERT_NE (editor->getPeer(), nullptr);

                // Some rounds close the window at once, as hosts do when they probe an editor;
                // the others wait until the plug-in's window is shown and audio has gone on.
                if (round % 3 != 2)
                {
                    const int blocksBefore = audio.blockCount();
                    EXPECT_TRUE (pumpUntil ([&] { return pluginWindowIsShown (window); }));
                    EXPECT_TRUE (pumpUntil ([&] { return audio.blockCount() >= blocksBefore + 8; }));
                }

                EXPECT_EQ (editor->getWidth(), 1050);
                EXPECT_EQ (editor->getHeight(), 242);
                EXPECT_TRUE (editor->isShowing());
            }

            editor.reset();
            EXPECT_EQ (instance->getActiveEditor(), nullptr);
            pumpMessages (10);
        }

        const int blocksBefore = audio.blockCount();
        EXPECT_TRUE (pumpUntil ([&] { return audio.blockCount() >= blocksBefore + 8; }));
        audio.stop();
        EXPECT_GT (audio.blockCount(), 0);
        EXPECT_TRUE (audio.producedOnlyFiniteSamples());
    }

    // In a Debug build the plug-in's JUCE may report a Timer assertion while the instance is
    // deleted: its image cache still runs its purge timer, and the VST3 wrapper has by then handed
    // its message thread back to a thread of its own. That is JUCE's own shutdown order.
    instance->releaseResources();
}

TEST (HostEditor, TheHostsProgramFollowsThePresetArrowsClickedInTheEditor)
{
    ASSERT_TRUE (pointUpdateCheckAtClosedPort());

    auto instance = HostedPlugin::loadBundle (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getCurrentProgram(), 0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    {
        HostWindow window (*editor);
        ASSERT_TRUE (pumpUntil ([&] { return pluginWindowIn (window) != 0; }));
        const auto pluginWindow = pluginWindowIn (window);

        // The tool bar's previous and next arrows: 22 pixels wide from x 1 and 23, 1 to 23 high.
        struct Click { const char* arrow; int x; int program; };
        const Click clicks[] = { { "next", 34, 1 }, { "next", 34, 2 }, { "previous", 12, 1 }, { "previous", 12, 0 },
                                 { "previous", 12, numFactoryPresets } };
        for (const auto& c : clicks)
        {
            const auto presetName = instance->getProgramName (c.program);
            ASSERT_TRUE (HostXWindows::clickAt (pluginWindow, c.x, 12)) << c.arrow;
            ASSERT_TRUE (pumpUntil ([&] { return HostedPlugin::pluginState (*instance)["presetName"].toString() == presetName; }))
                << "the click on " << c.arrow << " did not arrive";
            EXPECT_EQ (instance->getCurrentProgram(), c.program) << c.arrow << " to " << presetName;
        }

        // The host sending the program it was told back to the plug-in loads nothing: a change
        // made since stays, and the preset stays marked modified.
        auto* pitch = HostedPlugin::findParameter (*instance, "pitch1");
        ASSERT_NE (pitch, nullptr);
        pitch->setValueNotifyingHost (0.8f);
        pumpMessages (50);
        ASSERT_TRUE (static_cast<bool> (HostedPlugin::pluginState (*instance)["modifiedPreset"]));

        instance->setCurrentProgram (numFactoryPresets);
        pumpMessages (50);
        const auto echoed = HostedPlugin::pluginState (*instance);
        EXPECT_EQ (echoed["presetName"].toString(), instance->getProgramName (numFactoryPresets));
        EXPECT_TRUE (static_cast<bool> (echoed["modifiedPreset"]));
        EXPECT_NEAR (pitch->getValue(), 0.8f, 1.0e-6f);

        // Another program from the host loads as before.
        instance->setCurrentProgram (14);
        pumpMessages (50);
        EXPECT_EQ (HostedPlugin::pluginState (*instance)["presetName"].toString(), "Harmony - Fifth");
        EXPECT_FALSE (static_cast<bool> (HostedPlugin::pluginState (*instance)["modifiedPreset"]));
        EXPECT_EQ (instance->getCurrentProgram(), 14);
    }

    editor.reset();
    pumpMessages (10);
}

TEST (HostEditor, AStoredScaleOpensTheWindowWithinTheCornersRangeAndStaysAsStored)
{
    struct Case { const char* stored; double applied; };
    const Case cases[] = { { "7", 1.5 },   { "10", 1.5 }, { "1e9", 1.5 },  { "1.5", 1.5 }, { "1.2", 1.2 },
                           { "0.5", 0.75 }, { "0", 1.0 },  { "-1", 1.0 },  { "abc", 1.0 }, { "nan", 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        ASSERT_TRUE (pointUpdateCheckAtClosedPort (c.stored));
        const auto written = settingsFile().loadFileAsString();

        auto instance = HostedPlugin::loadBundle (48000.0, 512);
        ASSERT_NE (instance, nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        {
            // The plug-in's window is 1050 x 242 logical pixels; the scale sets its size on screen.
            HostWindow window (*editor);
            const auto expectedWidth = 1050.0 * c.applied, expectedHeight = 242.0 * c.applied;
            juce::Rectangle<int> shown;
            EXPECT_TRUE (pumpUntil ([&] {
                shown = pluginWindowSize (window);
                return std::abs (shown.getWidth() - expectedWidth) <= 1.0 && std::abs (shown.getHeight() - expectedHeight) <= 1.0;
            })) << "shown at " << shown.getWidth() << " x " << shown.getHeight();
        }

        editor.reset();
        pumpMessages (10);
        instance.reset();
        pumpMessages (10);

        // Opening and closing wrote nothing back: the stored text is the one written.
        EXPECT_EQ (settingsFile().loadFileAsString(), written);
    }
}

TEST (HostEditor, KeysPressedAfterAClickInTheEditorStayWithTheHost)
{
    ASSERT_TRUE (pointUpdateCheckAtClosedPort());

    auto instance = HostedPlugin::loadBundle (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    {
        HostWindow window (*editor);
        ASSERT_TRUE (pumpUntil ([&] { return pluginWindowIn (window) != 0; }));
        const auto pluginWindow = pluginWindowIn (window);

        auto* microPitch = HostedPlugin::findParameter (*instance, "micropitch1");
        ASSERT_NE (microPitch, nullptr);
        const auto presetName = [&] { return HostedPlugin::pluginState (*instance)["presetName"].toString(); };
        const auto state = [&] { return juce::JSON::toString (HostedPlugin::pluginState (*instance), true); };

        // Window positions at scale 1: shifter 1's pitch knob and micro-pitch switch, and the tool
        // bar's next-preset arrow.
        struct Click { const char* part; int x, y; std::function<bool()> arrived; };
        const Click clicks[] = {
            { "pitch knob", 452, 98, {} },
            { "micro-pitch switch", 389, 123, [&] { return microPitch->getValue() > 0.5f; } },
            { "next preset arrow", 34, 12, [&] { return presetName() == instance->getProgramName (1); } },
        };

        for (const auto& c : clicks)
        {
            SCOPED_TRACE (c.part);
            ASSERT_TRUE (HostXWindows::clickAt (pluginWindow, c.x, c.y));
            if (c.arrived)
                ASSERT_TRUE (pumpUntil (c.arrived)) << "the click did not arrive";
            else
                pumpMessages (100);

            // The pointer never came into the plug-in's window here, yet it gives the keyboard
            // back to the host's key window after the click.
            EXPECT_TRUE (pumpUntil ([&] { return hostHasTheKeyboard (window, pluginWindow); }))
                << "focus " << XUserInput::inputFocus();

            // Space, Return and Tab after the click toggle, select and move nothing in the plug-in.
            const auto afterClick = state();
            for (const auto key : { HostXWindows::Key::space, HostXWindows::Key::returnKey, HostXWindows::Key::tab,
                                    HostXWindows::Key::space })
            {
                ASSERT_TRUE (HostXWindows::pressKey (pluginWindow, key));
                pumpMessages (100);
                EXPECT_EQ (state(), afterClick);
            }
        }

        // The keys do reach the plug-in's window: the name field that the save-as button opens
        // takes them, and Return there saves a new preset under the offered name.
        ASSERT_TRUE (HostXWindows::clickAt (pluginWindow, 482, 12));
        pumpMessages (100);
        ASSERT_TRUE (HostXWindows::pressKey (pluginWindow, HostXWindows::Key::returnKey));
        EXPECT_TRUE (pumpUntil ([&] { return presetName() == "New preset"; })) << presetName();
    }

    editor.reset();
    pumpMessages (10);
}

TEST (HostEditor, AfterAClickInThePluginWindowTheHostHasTheKeyboardAgain)
{
    ASSERT_TRUE (pointUpdateCheckAtClosedPort());

    auto instance = HostedPlugin::loadBundle (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    {
        HostKeyRecorder hostKeys;
        HostWindow window (*editor);
        window.addKeyListener (&hostKeys);
        editor->addKeyListener (&hostKeys);

        ASSERT_TRUE (pumpUntil ([&] { return pluginWindowIn (window) != 0; }));
        const auto pluginWindow = pluginWindowIn (window);
        const auto hostWindow = nativeWindowOf (window);

        const auto hostHasTheKeyboard = [&] { return ::hostHasTheKeyboard (window, pluginWindow); };
        const auto pluginHasTheKeyboard = [&] { return XUserInput::isInside (XUserInput::inputFocus(), pluginWindow); };

        // The plug-in's window or one of its menus (windows of their own on the desktop).
        const auto pluginOrItsMenuHasTheKeyboard = [&] {
            const auto focus = XUserInput::inputFocus();
            if (XUserInput::isInside (focus, pluginWindow))
                return true;
            for (const auto& w : HostXWindows::desktopWindows())
                if (w.id != hostWindow && XUserInput::isInside (focus, w.id))
                    return true;
            return false;
        };
        ASSERT_TRUE (pumpUntil (hostHasTheKeyboard)) << "focus " << XUserInput::inputFocus();

        auto* microPitch = HostedPlugin::findParameter (*instance, "micropitch1");
        ASSERT_NE (microPitch, nullptr);
        const auto presetName = [&] { return HostedPlugin::pluginState (*instance)["presetName"].toString(); };
        const auto state = [&] { return juce::JSON::toString (HostedPlugin::pluginState (*instance), true); };

        // Space pressed as the user would, with the pointer still over the plug-in's window,
        // reaches the host and changes nothing in the plug-in.
        const auto spaceGoesToTheHost = [&] {
            hostKeys.keys.clear();
            const auto before = state();
            ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::space));
            EXPECT_TRUE (pumpUntil ([&] { return ! hostKeys.keys.isEmpty(); })) << "the host saw no key";
            pumpMessages (50);
            ASSERT_EQ (hostKeys.keys.size(), 1);
            EXPECT_EQ (hostKeys.keys[0], juce::KeyPress (juce::KeyPress::spaceKey));
            EXPECT_EQ (state(), before);
        };

        // Window positions at scale 1: shifter 1's micro-pitch switch and pitch knob, and the tool
        // bar's next-preset arrow.
        struct Click { const char* part; int x, y; std::function<bool()> arrived; };
        const Click clicks[] = {
            { "micro-pitch switch", 389, 123, [&] { return microPitch->getValue() > 0.5f; } },
            { "next preset arrow", 34, 12, [&] { return presetName() == instance->getProgramName (1); } },
            { "pitch knob", 452, 98, {} },
        };

        for (const auto& c : clicks)
        {
            SCOPED_TRACE (c.part);
            ASSERT_TRUE (XUserInput::clickAt (pluginWindow, c.x, c.y));
            if (c.arrived)
            {
                ASSERT_TRUE (pumpUntil (c.arrived)) << "the click did not arrive";
            }

            EXPECT_TRUE (pumpUntil (hostHasTheKeyboard)) << "focus " << XUserInput::inputFocus();
            spaceGoesToTheHost();
        }

        // An open menu (a window of its own) keeps the keys: Escape closes it. Then the host has
        // the keyboard again.
        {
            SCOPED_TRACE ("presets menu");
            ASSERT_TRUE (XUserInput::clickAt (pluginWindow, 200, 12));
            pumpMessages (300);
            EXPECT_TRUE (pluginOrItsMenuHasTheKeyboard()) << "focus " << XUserInput::inputFocus();
            const auto beforeKeys = state();
            hostKeys.keys.clear();
            ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::escape));
            EXPECT_TRUE (pumpUntil (hostHasTheKeyboard)) << "focus " << XUserInput::inputFocus();
            EXPECT_TRUE (hostKeys.keys.isEmpty());
            EXPECT_EQ (state(), beforeKeys);
            spaceGoesToTheHost();
        }

        // While the name field that the save-as button opens is there, the keys are the
        // plug-in's: typing names the new preset and Return saves it. Then they are the host's.
        {
            SCOPED_TRACE ("name field");
            ASSERT_TRUE (XUserInput::clickAt (pluginWindow, 482, 12));
            pumpMessages (200);
            EXPECT_TRUE (pluginHasTheKeyboard()) << "focus " << XUserInput::inputFocus();
            hostKeys.keys.clear();
            ASSERT_TRUE (XUserInput::type ("kv"));
            ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::returnKey));
            EXPECT_TRUE (pumpUntil ([&] { return presetName() == "kv"; })) << presetName();
            EXPECT_TRUE (hostKeys.keys.isEmpty());
            EXPECT_TRUE (pumpUntil (hostHasTheKeyboard)) << "focus " << XUserInput::inputFocus();
            spaceGoesToTheHost();
        }

        // The options menu moves by the keys; its last item opens the About window, which has the
        // keys while it is there: Return presses its Ok button. Then they are the host's.
        {
            SCOPED_TRACE ("About window");
            const auto aboutWindow = [] {
                for (const auto& w : HostXWindows::desktopWindows())
                    if (w.width == 440 && w.height == 340)
                        return w.id;
                return 0ul;
            };

            ASSERT_TRUE (XUserInput::clickAt (pluginWindow, 1039, 12));
            pumpMessages (300);
            hostKeys.keys.clear();
            ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::up)); // to the last item, "About"
            pumpMessages (100);
            ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::returnKey));
            EXPECT_TRUE (pumpUntil ([&] {
                const auto about = aboutWindow();
                return about != 0 && XUserInput::isInside (XUserInput::inputFocus(), about);
            })) << "focus " << XUserInput::inputFocus() << ", About window " << aboutWindow();

            ASSERT_TRUE (XUserInput::pressKey (XUserInput::Key::returnKey));
            EXPECT_TRUE (pumpUntil ([&] { return aboutWindow() == 0; })) << "the About window is still open";
            EXPECT_TRUE (pumpUntil (hostHasTheKeyboard)) << "focus " << XUserInput::inputFocus();
            EXPECT_TRUE (hostKeys.keys.isEmpty());
            spaceGoesToTheHost();
        }

        window.removeKeyListener (&hostKeys);
        editor->removeKeyListener (&hostKeys);
        XUserInput::parkPointer();
    }

    editor.reset();
    pumpMessages (10);
}
