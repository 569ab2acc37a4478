/*
 * Keeps at most one alert window and pairs it with a shared flag that says whether its result
 * still counts. show() clears the old box, creates the new one and gives the modal callback its
 * own reference to the flag. dismiss() and the destructor lower the flag before they delete the
 * window, so a callback that arrives later does nothing.
 */
#include "editor/ScopedAlert.h"

ScopedAlert::~ScopedAlert()
{
    dismiss();
}

void ScopedAlert::dismiss()
{
    // The flag must fall before the window goes, because deleting a modal window still leads to
    // its callback being called. The callback shares the flag, so it can read it even when this
    // object no longer exists.
    if (current != nullptr)
        *current = false;

    current.reset();
    window.reset();
}

void ScopedAlert::show (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    dismiss();

    auto* component = options.getAssociatedComponent();
    // Without an associated component there is nothing to inherit a look from, so the default
    // look-and-feel creates the box.
    auto& lookAndFeel = component != nullptr ? component->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

    window.reset (lookAndFeel.createAlertWindow (options.getTitle(), options.getMessage(), options.getButtonText (0),
                                                 options.getButtonText (1), options.getButtonText (2),
                                                 options.getIconType(), options.getNumButtons(), component));
    if (window == nullptr)
        return;

    auto isCurrent = std::make_shared<bool> (true);
    current = isCurrent;

    // The final false leaves deletion to the unique_ptr; true would have the modal manager delete
    // the window as well.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([this, isCurrent, onResult] (int result) {
                                 // This test has to come before any use of the captured this,
                                 // which may be gone by now.
                                 if (! *isCurrent)
                                     return;

                                 // Closed by one of its buttons: the box goes, then the result is told.
                                 *isCurrent = false;
                                 // The members are emptied before onResult runs, so that it may
                                 // call show() again or destroy this holder. Nothing of this is
                                 // touched after that call.
                                 auto closed = std::move (window);
                                 current.reset();
                                 closed.reset();

                                 if (onResult)
                                     onResult (result);
                             }),
                             false);
}

juce::MessageBoxOptions ScopedAlert::makeOptionsOk (juce::MessageBoxIconType icon, const juce::String& title,
                                                    const juce::String& message, const juce::String& buttonText,
                                                    juce::Component* associatedComponent)
{
    // An empty text is replaced here, when the options are made, so the translation in force at
    // that moment is used.
    return juce::MessageBoxOptions()
        .withIconType (icon)
        .withTitle (title)
        .withMessage (message)
        .withButton (buttonText.isEmpty() ? TRANS ("OK") : buttonText)
        .withAssociatedComponent (associatedComponent);
}

juce::MessageBoxOptions ScopedAlert::makeOptionsOkCancel (juce::MessageBoxIconType icon, const juce::String& title,
                                                          const juce::String& message, const juce::String& button1Text,
                                                          const juce::String& button2Text,
                                                          juce::Component* associatedComponent)
{
    // The order of the withButton calls sets the indices that show() reads as getButtonText (0)
    // and (1).
    return juce::MessageBoxOptions()
        .withIconType (icon)
        .withTitle (title)
        .withMessage (message)
        .withButton (button1Text.isEmpty() ? TRANS ("OK") : button1Text)
        .withButton (button2Text.isEmpty() ? TRANS ("Cancel") : button2Text)
        .withAssociatedComponent (associatedComponent);
}
