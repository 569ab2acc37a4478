/*
 * Lays out the bar's controls and turns their clicks into calls on the presets library, the
 * parameter state or the editor's callbacks. Changes in the library come back through a gate: on
 * the message thread they refresh the preset field at once, from other threads through an
 * asynchronous update. The preset field and the name editor share one place, and one of them is
 * shown at a time. Menus and the delete dialog run asynchronously, so their handlers hold safe
 * pointers and check that the bar still exists. After a deletion, unloadedPresetId changes how the
 * display and Save behave until a preset is loaded.
 */
#include "editor/ToolBar.h"

#include "platform/ExternalOpener.h"
#include "presets/PresetsLibrary.h"
#include "presets/ProductFolders.h"

#include <mutex>

/** Lets the library's change callback reach the tool bar only while it exists. A call from a host
    thread holds the gate while it schedules the refresh, and the destructor closes the gate under
    the same lock, so it waits out such a call. Message-thread calls cannot overlap the destructor. */
class ToolBar::ChangeGate
{
public:
    explicit ChangeGate (ToolBar& owner) : target (&owner) {}

    void notify()
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            // No lock is needed here: after construction only close() writes the target, and the
            // destructor calls that on this same thread.
            if (target != nullptr)
                target->presetsChanged();

            return;
        }

        // The lock is held across the trigger, so the tool bar cannot be destroyed between the
        // null test and the call. Only the scheduling happens on this thread; the components are
        // touched later, in handleAsyncUpdate().
        const std::lock_guard<std::mutex> lock (mutex);

        if (target != nullptr)
            target->triggerAsyncUpdate();
    }

    void close()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        target = nullptr;
    }

private:
    std::mutex mutex;
    ToolBar* target;
};

namespace
{
constexpr int controlY = 1;
constexpr int controlSize = 22;
constexpr int presetFieldWidth = 400;
} // namespace

ToolBar::ToolBar (juce::AudioProcessorValueTreeState& state, PresetsLibrary& presetsToUse)
    : presets (presetsToUse),
      valueTreeState (state),
      presetNameEditor ({}, 0),
      updateButton (juce::String())
{
    userGuide.findFolder = [] { return Utils::findProductFolderFromModule(); };
    userGuide.openFile = [] (const juce::File& file) { return ExternalOpener::openFile (file); };
    userGuide.showAlert = [] (const juce::MessageBoxOptions& options) { juce::AlertWindow::showAsync (options, nullptr); };

    menuButton.setIconIndex (14);
    addAndMakeVisible (menuButton);
    addAndMakeVisible (presetButton);
    addAndMakeVisible (presetNameEditor);
    presetNameEditor.setVisible (false);

    menuButton.onClick = [this] { showOptionsMenu(); };
    presetButton.onClick = [this] { showPresetsMenu(); };
    previousPresetButton.onClick = [this] { selectPreviousPreset(); };
    nextPresetButton.onClick = [this] { selectNextPreset(); };
    savePresetButton.onClick = [this] { savePreset(); };
    savePresetAsButton.onClick = [this] { savePresetAs(); };
    deletePresetButton.onClick = [this] { askDeletePreset(); };
    copyShifter1To2Button.onClick = [this] { copyShifter1To2(); };
    copyShifter2To1Button.onClick = [this] { copyShifter2To1(); };
    stateAButton.onClick = [this] { switchToStateA(); };
    stateBButton.onClick = [this] { switchToStateB(); };
    copyStateButton.onClick = [this] { copyStateToOther(); };

    presetNameEditor.onReturnKey = [this] { commitNewPresetName(); };
    presetNameEditor.onEscapeKey = [this] { cancelNewPresetName(); };
    presetNameEditor.onFocusLost = [this] { cancelNewPresetName(); };

    // The library may already be on the second slot when the bar is created, so the buttons follow
    // its state rather than assume A.
    showSlot (presets.getCurrentSlot());

    previousPresetButton.setIconIndex (3);
    nextPresetButton.setIconIndex (4);
    savePresetButton.setIconIndex (5);
    savePresetAsButton.setIconIndex (6);
    deletePresetButton.setIconIndex (7);
    copyShifter1To2Button.setIconIndex (8);
    copyShifter2To1Button.setIconIndex (9);
    stateAButton.setIconIndex (10);
    stateBButton.setIconIndex (11);

    savePresetButton.setTooltip ("Save preset");
    savePresetAsButton.setTooltip ("Save preset as...");
    deletePresetButton.setTooltip ("Delete preset");
    copyShifter1To2Button.setTooltip ("Copy shifter 1 to shifter 2");
    copyShifter2To1Button.setTooltip ("Copy shifter 2 to shifter 1");
    stateAButton.setTooltip ("Switch to state A");
    stateBButton.setTooltip ("Switch to state B");

    // Component ids name the controls for tests and accessibility tools.
    const std::pair<juce::Component*, const char*> names[] = {
        { &menuButton, "menu" }, { &presetButton, "preset" }, { &presetNameEditor, "presetName" },
        { &previousPresetButton, "previous" }, { &nextPresetButton, "next" },
        { &savePresetButton, "save" }, { &savePresetAsButton, "saveAs" }, { &deletePresetButton, "delete" },
        { &copyShifter1To2Button, "copy1To2" }, { &copyShifter2To1Button, "copy2To1" },
        { &stateAButton, "stateA" }, { &stateBButton, "stateB" }, { &copyStateButton, "copyState" },
        { &updateButton, "update" }
    };

    for (const auto& [component, name] : names)
        component->setComponentID (name);

    for (auto* button : { &previousPresetButton, &nextPresetButton, &savePresetButton, &savePresetAsButton,
                          &deletePresetButton, &copyShifter1To2Button, &copyShifter2To1Button,
                          &stateAButton, &stateBButton, &copyStateButton })
        addAndMakeVisible (button);

    // Added hidden; showUpdateButton() gives it text, bounds and an action before it appears.
    addChildComponent (updateButton);

    updatePresetDisplay();

    changeGate = std::make_shared<ChangeGate> (*this);
    // The callback owns a share of the gate and has no direct pointer to the bar. A call that is
    // still running when the bar goes away therefore finds a live gate with a null target.
    presets.setOnChange ([gate = changeGate] { gate->notify(); });
}

ToolBar::~ToolBar()
{
    // A host thread may be inside the change callback right now: close the gate (which waits for
    // it), detach from the library, and only then drop a refresh that it may have scheduled.
    changeGate->close();
    presets.setOnChange ({});
    cancelPendingUpdate();

    // The open delete dialog would otherwise outlive us; its result is then ignored.
    if (deleteDialog != nullptr)
        delete deleteDialog.getComponent();
}

// Runs on the message thread. Several triggers that arrive before it runs are merged into one
// refresh, which is enough because the refresh reads the library's current state.
void ToolBar::handleAsyncUpdate()
{
    presetsChanged();
}

void ToolBar::presetsChanged()
{
    updatePresetDisplay();
}

//==============================================================================
void ToolBar::mouseDown (const juce::MouseEvent&)
{
    if (presetNameEditor.isVisible())
        cancelNewPresetName();
}

void ToolBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff080808));
    // Only the top barHeight pixels are filled, even if the component is made taller.
    g.fillRect (0, 0, getWidth(), barHeight);
}

void ToolBar::resized()
{
    menuButton.setBounds (getWidth() - controlSize, controlY, controlSize, controlSize);
    // Each control from here on is placed from the right edge of an earlier one, so the order of
    // these lines matters. The steps give x = 1 and 23 for previous and next, 47 to 447 for the
    // preset field, 448, 471 and 494 for save, save as and delete, 560 and 583 for the shifter
    // copies, and 627, 649 and 671 for A, copy and B.
    previousPresetButton.setBounds (1, controlY, controlSize, controlSize);
    nextPresetButton.setBounds (previousPresetButton.getRight(), controlY, controlSize, controlSize);
    presetButton.setBounds (nextPresetButton.getRight() + 2, controlY, presetFieldWidth, controlSize);
    savePresetButton.setBounds (presetButton.getRight() + 1, controlY, controlSize, controlSize);
    savePresetAsButton.setBounds (savePresetButton.getRight() + 1, controlY, controlSize, controlSize);
    deletePresetButton.setBounds (savePresetAsButton.getRight() + 1, controlY, controlSize, controlSize);
    copyShifter1To2Button.setBounds (deletePresetButton.getRight() + 44, controlY, controlSize, controlSize);
    copyShifter2To1Button.setBounds (copyShifter1To2Button.getRight() + 1, controlY, controlSize, controlSize);
    stateAButton.setBounds (copyShifter2To1Button.getRight() + 22, controlY, controlSize, controlSize);
    copyStateButton.setBounds (stateAButton.getRight(), controlY, controlSize, controlSize);
    stateBButton.setBounds (copyStateButton.getRight(), controlY, controlSize, controlSize);

    // The editor covers exactly the preset field, so swapping the visibility of the two looks like
    // editing in place.
    presetNameEditor.setBounds (presetButton.getBounds());
    presetNameEditor.setBorder (juce::BorderSize<int> (0, 4, 0, 4));
    presetNameEditor.setFont (presetNameEditor.getFont().withStyle (juce::Font::bold));
}

//==============================================================================
void ToolBar::setCheckingForUpdates (bool isChecking)
{
    // Only the flag changes. buildOptionsMenu() reads it, so a menu that is already open keeps its
    // item as it was.
    checkingForUpdates = isChecking;
}

void ToolBar::showUpdateButton (const juce::String& text, std::function<void()> action)
{
    updateButton.setButtonText (text);
    updateButton.setWantsKeyboardFocus (true);
    updateButton.setExplicitFocusOrder (1);
    updateButton.setMouseClickGrabsKeyboardFocus (false);
    // With no command manager set, a click runs onClick alone.
    updateButton.setCommandToTrigger (nullptr, 1, false);
    // Clearing first leaves exactly one shortcut, Return, however often the notice is shown.
    updateButton.clearShortcuts();
    updateButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    updateButton.onClick = std::move (action);

    // The width follows the text, and the right edge touches the menu button. That button must
    // have its bounds by now, so the bar has to be laid out before this is called.
    const int width = getLookAndFeel().getTextButtonWidthToFitText (updateButton, getHeight());
    updateButton.setBounds (menuButton.getX() - width, 0, width, getHeight());
    updateButton.setVisible (true);
}

void ToolBar::hideUpdateButton()
{
    updateButton.setVisible (false);
}

void ToolBar::updatePresetDisplay()
{
    const auto& entry = presets.getCurrentPreset();

    // After a deletion the library names a preset that was not loaded. While that same preset is
    // current and still counts as modified, the blank field and the button states are left alone.
    // A different id, or the modified mark going away, means that a preset was really loaded, and
    // the normal display resumes.
    if (unloadedPresetId >= 0)
    {
        if (entry.id == unloadedPresetId && presets.isModified())
            return;

        unloadedPresetId = -1;
    }

    presetButton.setButtonText (presets.isModified() ? entry.name + " *" : entry.name);

    const bool isUser = presets.isUserPreset();
    deletePresetButton.setEnabled (isUser);
    savePresetButton.setEnabled (isUser);
}

//==============================================================================
void ToolBar::selectPreviousPreset()
{
    // The field is not updated here; its new text arrives through the library's change callback.
    presets.selectPreviousPreset();
}

void ToolBar::selectNextPreset()
{
    presets.selectNextPreset();
}

// Slot 0 is A and any other value is treated as B. The copy button always points away from the
// active slot: with slot 0 it shows icon 12 and "Copy A to B".
void ToolBar::showSlot (int slot)
{
    const bool isA = slot == 0;
    stateAButton.setActive (isA);
    stateBButton.setActive (! isA);
    copyStateButton.setIconIndex (isA ? 12 : 13);
    copyStateButton.setTooltip (isA ? "Copy A to B" : "Copy B to A");
}

void ToolBar::switchToStateA()
{
    presets.switchToSlot (0);
    showSlot (0);
}

void ToolBar::switchToStateB()
{
    presets.switchToSlot (1);
    showSlot (1);
}

void ToolBar::copyStateToOther()
{
    // The active slot stays the same, so showSlot() is not needed.
    presets.copyStateToOtherSlot();
}

void ToolBar::copyShifter1To2()
{
    // The argument is the number of the source shifter: 1 copies shifter 1 onto shifter 2, and 2
    // the other way round. Without a callback the click does nothing.
    if (onCopyShifter)
        onCopyShifter (1);
}

void ToolBar::copyShifter2To1()
{
    if (onCopyShifter)
        onCopyShifter (2);
}

//==============================================================================
juce::PopupMenu ToolBar::buildOptionsMenu()
{
    juce::PopupMenu menu;
    // The menu is shown asynchronously and an item may be chosen after the bar is gone, so the
    // handlers test this pointer first.
    const SafePointer<ToolBar> safeThis (this);

    menu.addSectionHeader ("Resize");

    const auto currentScale = juce::Desktop::getInstance().getGlobalScaleFactor();

    for (const auto factor : scaleFactors)
    {
        // The tick needs an exact match with the desktop's scale: 1.25 ticks "125%", while a scale
        // that is not in the list, such as 1.1, ticks nothing.
        menu.addItem (juce::String ((int) (factor * 100.0f)) + "%", true, currentScale == factor,
                      [safeThis, factor]
                      {
                          if (safeThis != nullptr && safeThis->onScaleChange)
                              safeThis->onScaleChange (factor);
                      });
    }

    menu.addSeparator();

    // The callback is copied when the menu is built, so assigning onCheckForUpdates later affects
    // only the next menu. The resize items differ: they look up onScaleChange when clicked.
    menu.addItem ("Check for updates...", ! checkingForUpdates, false,
                  [safeThis, callback = onCheckForUpdates]
                  {
                      if (safeThis != nullptr && callback)
                          callback();
                  });

    menu.addSeparator();

    menu.addItem ("User guide",
                  [safeThis]
                  {
                      if (safeThis != nullptr)
                          safeThis->openUserGuide();
                  });

    menu.addItem ("About",
                  [safeThis, callback = onAbout]
                  {
                      if (safeThis != nullptr && callback)
                          callback();
                  });

    return menu;
}

juce::PopupMenu ToolBar::buildPresetsMenu()
{
    const SafePointer<ToolBar> safeThis (this);

    const auto addPresetItem = [safeThis] (juce::PopupMenu& menu, const PresetsLibrary::PresetEntry& entry)
    {
        // The handler keeps the id and not a reference to the entry, because the library's list
        // may have changed by the time the item is chosen.
        menu.addItem (entry.name, true, false,
                      [safeThis, id = entry.id]
                      {
                          if (safeThis != nullptr)
                              safeThis->presets.selectPreset (id, true);
                      });
    };

    juce::PopupMenu userMenu;

    for (const auto& entry : presets.getUserPresets())
        addPresetItem (userMenu, entry);

    // Built as an item of its own: addSubMenu would disable "User" while the sub-menu is empty.
    juce::PopupMenu::Item userItem ("User");
    userItem.subMenu = std::make_unique<juce::PopupMenu> (std::move (userMenu));
    userItem.isEnabled = true;

    juce::PopupMenu menu;
    menu.addItem (std::move (userItem));
    menu.addSeparator();

    for (const auto& entry : presets.getFactoryPresets())
        addPresetItem (menu, entry);

    return menu;
}

void ToolBar::showOptionsMenu()
{
    auto menu = buildOptionsMenu();
    // A pop-up opens in a window of its own rather than as a child of the bar, so it is handed the
    // bar's look-and-feel explicitly.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton));
}

void ToolBar::showPresetsMenu()
{
    auto menu = buildPresetsMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu is at least as wide as the field, and a long list scrolls in its single column
    // instead of spreading sideways.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&presetButton)
                            .withMinimumWidth (presetFieldWidth)
                            .withMaximumNumColumns (1));
}

//==============================================================================
juce::ValueTree ToolBar::copyParameterState()
{
    // copyState() returns an independent copy of the tree, so parameter changes made afterwards do
    // not reach the preset being saved.
    return valueTreeState.copyState();
}

void ToolBar::savePreset()
{
    // Overwriting needs a user preset whose settings are the ones in use. After a deletion the
    // current preset may be a user preset that was never loaded, and the second test keeps its
    // stored settings from being replaced.
    if (! presets.isUserPreset() || unloadedPresetId >= 0)
    {
        savePresetAs();
        return;
    }

    presets.overwriteCurrentUserPreset (copyParameterState());
}

void ToolBar::savePresetAs()
{
    presetNameEditor.setText ("New preset", true);
    presetButton.setVisible (false);
    presetNameEditor.setVisible (true);
    // The editor must be visible before this call, since a hidden component cannot take the
    // keyboard focus.
    presetNameEditor.grabKeyboardFocus();

    // The offered name is selected, so that typing replaces it rather than adding to it.
    presetNameEditor.selectAll();
}

void ToolBar::commitNewPresetName()
{
    // Hiding the focused editor makes it lose focus, which can lead to cancelNewPresetName(). That
    // only repeats these two visibility changes, so the commit goes on unaffected, and the hidden
    // editor still holds its text.
    presetButton.setVisible (true);
    presetNameEditor.setVisible (false);

    const auto name = presetNameEditor.getText();
    const int id = presets.addUserPreset (name, copyParameterState());
    presets.selectPreset (id, true);
}

void ToolBar::cancelNewPresetName()
{
    presetButton.setVisible (true);
    presetNameEditor.setVisible (false);
}

void ToolBar::askDeletePreset()
{
    // A second click while the dialog is open is ignored. The safe pointer becomes null once the
    // dialog is deleted, which allows the next request.
    if (! presets.isUserPreset() || deleteDialog != nullptr)
        return;

    const auto& entry = presets.getCurrentPreset();
    // Id and name are copied because the dialog outlasts this call, and the entry behind the
    // reference may have changed by the time it is answered.
    const int presetId = entry.id;
    const auto presetName = entry.name;
    const auto message = "Permanently delete preset\n" + presetName + " ?";

    auto* dialog = new juce::AlertWindow ("Warning", message, juce::MessageBoxIconType::WarningIcon, this);
    dialog->setDescription (message);
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    deleteDialog = dialog;

    const SafePointer<ToolBar> safeThis (this);
    // The final true makes the dialog delete itself when it is dismissed, so there is no owner to
    // free it in the normal case; only the bar's destructor deletes it early.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis, presetId, presetName] (int result)
                                 {
                                     if (safeThis != nullptr)
                                         safeThis->deletePresetConfirmed (result, presetId, presetName);
                                 }),
                             true);
}

void ToolBar::deletePresetConfirmed (int result, int presetId, const juce::String& presetName)
{
    // The library is checked again because the current preset can change while the dialog is open.
    // If the user was asked about one preset and another has been selected since, confirming
    // deletes nothing.
    if (result != 1 || ! presets.isUserPreset())
        return;

    {
        // The inner block ends this reference before the deletion, which may alter the list that
        // it refers to.
        const auto& current = presets.getCurrentPreset();

        if (current.id != presetId || current.name != presetName)
            return;
    }

    if (presets.deleteCurrentUserPreset())
    {
        // This follows the deletion, so the blank text replaces any name that a change callback
        // showed during it. The id is read afterwards too, because it must be that of the preset
        // which the library names now. If the deletion fails, the display stays as it is.
        presetButton.setButtonText ({});
        unloadedPresetId = presets.getCurrentPreset().id;
    }
}

void ToolBar::openUserGuide()
{
    // Each of the three hooks may be empty and is tested before use, since calling an empty
    // std::function throws.
    const auto folder = userGuide.findFolder ? userGuide.findFolder() : juce::File();
    const auto guide = folder.getChildFile (userGuideFileName);

    if (guide.existsAsFile())
    {
        if (userGuide.openFile)
            userGuide.openFile (guide);

        return;
    }

    // The message names the folder that was searched, not the file.
    if (userGuide.showAlert)
        userGuide.showAlert (juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("User Guide")
                                 .withMessage ("Can't find " + folder.getFullPathName())
                                 .withButton (TRANS ("OK")));
}
