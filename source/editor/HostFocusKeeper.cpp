#include "editor/HostFocusKeeper.h"

HostFocusKeeper::HostFocusKeeper (juce::Component& editorToWatch) : editor (editorToWatch)
{
    editor.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

HostFocusKeeper::~HostFocusKeeper()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeMouseListener (this);
}

bool HostFocusKeeper::pluginNeedsKeys()
{
    return juce::Component::getCurrentlyFocusedComponent() != nullptr
           || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

void HostFocusKeeper::handBackWhenFree()
{
    startTimer (checkIntervalMs);
}

void HostFocusKeeper::mouseEnter (const juce::MouseEvent&)
{
    hostFocus.noteFocusOutside (windowHandle());
}

void HostFocusKeeper::mouseUp (const juce::MouseEvent&)
{
    // The framework's window took the X focus on the press. Whatever the click opened (a menu,
    // the name field) keeps it as long as it needs the keys; then it goes back to the host.
    handBackWhenFree();
}

void HostFocusKeeper::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent == nullptr)
        handBackWhenFree();
}

void HostFocusKeeper::timerCallback()
{
    // An open menu or dialog closes by itself: look again. A focused part (the name field) tells
    // through globalFocusChanged when it lets the focus go.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    stopTimer();

    if (! pluginNeedsKeys())
        hostFocus.handBack (windowHandle());
}

unsigned long HostFocusKeeper::windowHandle() const
{
    if (auto* peer = editor.getPeer())
        return static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    return 0;
}
