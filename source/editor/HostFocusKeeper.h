#pragma once

#include "platform/HostKeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives the keyboard back to the host once the user has used the editor with the mouse.

    The framework's X11 window takes the keyboard focus on every mouse press in it, so the host
    would see none of its keys (Space for its transport) after a click on a knob. After a click in
    the editor, and whenever a part of ours that held the keyboard focus lets it go (the name field
    closes, a dialog or the About window goes away), this hands the focus back to the host's window
    around the editor. It waits while something of ours still needs the keys: a component that
    holds the keyboard focus (the name field while a name is typed, a dialog's button) or an open
    menu or dialog, whose keys move through the menu or answer the dialog.

    Where the pointer comes into the editor it notes the host's focus window, the one to give the
    focus back to (see HostKeyboardFocus). An editor that lies directly on the desktop has no host
    and keeps whatever focus it gets. Message thread only. */
class HostFocusKeeper : private juce::MouseListener,
                        private juce::FocusChangeListener,
                        private juce::Timer
{
public:
    explicit HostFocusKeeper (juce::Component& editorToWatch);
    ~HostFocusKeeper() override;

    /** Whether a part of ours needs the keys: a component holds the keyboard focus, or a menu or
        a modal dialog is open. Any window of this plug-in counts, not only this editor's. */
    static bool pluginNeedsKeys();

    /** Hands the focus back as soon as nothing of ours needs the keys. The check runs from the
        message loop, after the events already waiting there (a menu that has just been dismissed
        is then gone, with its window). */
    void handBackWhenFree();

    /** How often a pending hand-back looks again whether the keys are free. */
    static constexpr int checkIntervalMs = 40;

    HostKeyboardFocus& getHostKeyboardFocus() noexcept { return hostFocus; }

private:
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void timerCallback() override;

    /** The editor's X window (its peer's), or 0 while it has none. */
    unsigned long windowHandle() const;

    juce::Component& editor;
    HostKeyboardFocus hostFocus;

    JUCE_DECLARE_NON_COPYABLE (HostFocusKeeper)
};
