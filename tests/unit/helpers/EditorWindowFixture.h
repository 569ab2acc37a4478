#pragma once

#include "editor/VellumarkAudioProcessorEditor.h"
#include "online/OnlineServices.h"
#include "platform/ExternalOpener.h"
#include "processor/VellumarkAudioProcessor.h"
#include "unit/helpers/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

/** An editor in a window of its own on the (virtual) screen, clicked, dragged and typed at
    through that window, as the user's mouse and keyboard reach it: the framework's own mouse
    and key handling, focus changes included, sits between these calls and the controls. Update
    checks go to a closed local port and nothing is ever launched. */
class EditorWindowFixture : public ::testing::Test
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
        putEditorOnScreen();
        if (HasFatalFailure())
            return;
        pump (50); // the automatic update check fails against the closed port
    }

    /** Shows the editor in a focused window of its own on the desktop. */
    virtual void putEditorOnScreen()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The window must be the focused one, or nothing in it could take the keyboard focus.
        // Other test processes on the same display may hold the focus for a moment, so ask
        // again until the window has it.
        for (int attempt = 0; attempt < 100 && ! windowIsFocused(); ++attempt)
        {
            editor->toFront (true);
            pump (20);
        }
        ASSERT_TRUE (windowIsFocused());
    }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        editor.reset();
        processor.reset();
        pump (20);
        ExternalOpener::setLauncher ({});
        OnlineServices::setServiceBaseURL ({});
        OnlineServices::setMajorWebsites ({});
    }

    static void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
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

    /** One mouse event at a point of the window, the given milliseconds after the previous one,
        with the given buttons and keys held. As the window's own event handling does, the keys
        held are first made the framework's current modifiers, which mouse events report. */
    void mouseAt (juce::Point<float> position, juce::ModifierKeys mods, int millisecondsLater)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        time += millisecondsLater;
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
    }

    /** A press and a release of the left button on a part, with the given keys held. Clicks are
        a second apart, so two of them never make a double-click. */
    void click (juce::Component& part, juce::ModifierKeys keys = {})
    {
        const auto position = pointOn (part).toFloat();
        mouseAt (position, keys, 1000);
        mouseAt (position, keys.withFlags (juce::ModifierKeys::leftButtonModifier), 1000);
        mouseAt (position, keys, 50);
        juce::ModifierKeys::currentModifiers = {};
        settle();
    }

    /** Two clicks on a part in quick succession. */
    void doubleClick (juce::Component& part)
    {
        const auto position = pointOn (part).toFloat();
        mouseAt (position, {}, 1000);
        for (int i = 0; i < 2; ++i)
        {
            mouseAt (position, juce::ModifierKeys::leftButtonModifier, 50);
            mouseAt (position, {}, 50);
        }
        settle();
    }

    /** A press on a part, a drag by the offset (window pixels) in the given number of even steps
        and the release there, with the given keys held throughout. */
    void drag (juce::Component& part, juce::Point<float> offset, int steps, juce::ModifierKeys keys = {})
    {
        const auto start = pointOn (part).toFloat();
        const auto held = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        mouseAt (start, keys, 1000);
        mouseAt (start, held, 1000);
        for (int step = 1; step <= steps; ++step)
            mouseAt (start + offset * ((float) step / (float) steps), held, 20);
        mouseAt (start + offset, keys, 20);
        juce::ModifierKeys::currentModifiers = {};
        settle();
    }

    /** A key press that reaches the window, as the keyboard's would. */
    void press (const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
        pump (20);
    }

    ShifterModuleComponent& shifter (int index) { return *editor->getMainComponent().getShifterModule (index); }

    std::unique_ptr<VellumarkAudioProcessor> processor;
    std::unique_ptr<VellumarkAudioProcessorEditor> editor;

private:
    /** Lets the window's messages arrive, then takes down the knobs' value bubbles (windows of
        their own below the knobs), as their fade would a moment later, so that none lies over
        the part clicked next. */
    void settle()
    {
        pump (20);
        hideValueBubbles (*editor);
    }

    static void hideValueBubbles (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* knob = dynamic_cast<RotaryKnobSlider*> (child))
                knob->hidePopupBubble();
            hideValueBubbles (*child);
        }
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};
