#pragma once

#include "editor/PresetButton.h"
#include "editor/ToolBarButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PresetsLibrary;

/** The 24-pixel strip across the top of the editor: preset stepping, the preset field with its
    menu, save / save as / delete, copying one shifter onto the other, the A/B state buttons, the
    options menu and the update notice.

    It works on the processor's presets library and parameter state directly; whatever belongs to
    the editor (window scale, About window, update checks, copying a shifter inside the processor)
    goes through the four public callbacks. Message thread only, except that the library's change
    callback may arrive on a host thread: that only schedules a refresh. */
class ToolBar : public juce::Component,
                private juce::AsyncUpdater
{
public:
    ToolBar (juce::AudioProcessorValueTreeState& state, PresetsLibrary& presets);
    ~ToolBar() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The update-check flow sets this while a check runs; it disables "Check for updates...". */
    void setCheckingForUpdates (bool isChecking);
    bool isCheckingForUpdates() const noexcept { return checkingForUpdates; }

    /** Shows the update notice with this text at the right end of the bar; a click runs action. */
    void showUpdateButton (const juce::String& text, std::function<void()> action);
    void hideUpdateButton();

    /** Shows the current preset's name (" *" appended while modified) and enables save and delete
        for user presets only. */
    void updatePresetDisplay();

    /** The options menu: "Resize" with 75% to 150%, "Check for updates...", "User guide", "About". */
    juce::PopupMenu buildOptionsMenu();

    /** The presets menu: the "User" sub-menu, a separator, then the 41 built-in entries. */
    juce::PopupMenu buildPresetsMenu();

    void showOptionsMenu();
    void showPresetsMenu();

    void selectPreviousPreset();
    void selectNextPreset();
    void switchToStateA();
    void switchToStateB();
    void copyStateToOther();
    void copyShifter1To2();
    void copyShifter2To1();

    /** Overwrites the current user preset; for any other preset asks for a new name instead. */
    void savePreset();

    /** Puts the name field with "New preset", all selected, over the preset field and focuses it. */
    void savePresetAs();

    /** Return in the name field: adds a user preset of the typed name and selects it. */
    void commitNewPresetName();

    /** Escape, focus loss or a press on the bar: back to the preset field; nothing is saved. */
    void cancelNewPresetName();

    /** Asks whether to delete the current user preset. */
    void askDeletePreset();

    /** The delete dialog's result for the preset it named (id and name, as taken when asking):
        deletes only on 1 and only while that preset is still the current one. */
    void deletePresetConfirmed (int result, int presetId, const juce::String& presetName);

    /** Opens "userguide.pdf" of the product folder, or says that it cannot be found there. */
    void openUserGuide();

    /** The window scales that the Resize items offer. */
    static constexpr float scaleFactors[] = { 0.75f, 1.0f, 1.25f, 1.5f };

    static constexpr int barHeight = 24;

    std::function<void (float)> onScaleChange;
    std::function<void (unsigned char)> onCopyShifter;
    std::function<void()> onAbout;
    std::function<void()> onCheckForUpdates;

    /** How the user guide is found, opened and reported missing. The defaults search upward from
        the plug-in module, hand the file to the desktop's opener (never run as a program, no shell)
        and show an asynchronous alert; tests replace them. */
    struct UserGuideHandling
    {
        std::function<juce::File()> findFolder;
        std::function<bool (const juce::File&)> openFile;
        std::function<void (const juce::MessageBoxOptions&)> showAlert;
    };

    UserGuideHandling userGuide;

    /** The user guide's file name inside the product folder. */
    static constexpr const char* userGuideFileName = "userguide.pdf";

private:
    class ChangeGate;

    void handleAsyncUpdate() override;
    void presetsChanged();
    void showSlot (int slot);
    juce::ValueTree copyParameterState();

    PresetsLibrary& presets;
    juce::AudioProcessorValueTreeState& valueTreeState;

    ToolBarButton menuButton;
    PresetButton presetButton;
    ToolBarButton previousPresetButton;
    ToolBarButton nextPresetButton;
    ToolBarButton savePresetButton;
    ToolBarButton savePresetAsButton;
    ToolBarButton deletePresetButton;
    ToolBarButton copyShifter1To2Button;
    ToolBarButton copyShifter2To1Button;
    ToolBarButton stateAButton;
    ToolBarButton stateBButton;
    ToolBarButton copyStateButton;
    juce::TextEditor presetNameEditor;
    juce::TextButton updateButton;
    bool checkingForUpdates = false;

    // After a confirmed delete the library names a preset whose settings were never loaded: until
    // that preset is loaded or another one is selected the field stays blank, and Save asks for a
    // new name rather than writing those settings into that preset's file.
    int unloadedPresetId = -1;

    juce::Component::SafePointer<juce::AlertWindow> deleteDialog;
    std::shared_ptr<ChangeGate> changeGate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolBar)
};
