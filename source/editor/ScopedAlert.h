#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** An asynchronous alert box owned by a scope. Showing a new box dismisses the previous one, and
    destroying the holder dismisses the box it shows. A box that was dismissed, replaced or whose
    holder is gone never calls back; only a box closed by one of its buttons reports the result. */
class ScopedAlert
{
public:
    ScopedAlert() = default;
    ~ScopedAlert();

    /** Shows a box drawn by the look-and-feel of the options' associated component (else the
        default look-and-feel). For two buttons the first gives 1 and the second 0; a single
        button gives 0. */
    void show (const juce::MessageBoxOptions& options, std::function<void (int)> onResult = {});

    /** Closes the box without calling back. */
    void dismiss();

    /** The box on screen, or null. */
    juce::AlertWindow* getAlertWindow() const noexcept { return window.get(); }

    /** A box with one button; an empty button text gives "OK". */
    static juce::MessageBoxOptions makeOptionsOk (juce::MessageBoxIconType icon, const juce::String& title,
                                                  const juce::String& message, const juce::String& buttonText = {},
                                                  juce::Component* associatedComponent = nullptr);

    /** A box with two buttons; empty button texts give "OK" and "Cancel". */
    static juce::MessageBoxOptions makeOptionsOkCancel (juce::MessageBoxIconType icon, const juce::String& title,
                                                        const juce::String& message, const juce::String& button1Text = {},
                                                        const juce::String& button2Text = {},
                                                        juce::Component* associatedComponent = nullptr);

private:
    std::unique_ptr<juce::AlertWindow> window;
    std::shared_ptr<bool> current;

    JUCE_DECLARE_NON_COPYABLE (ScopedAlert)
};
