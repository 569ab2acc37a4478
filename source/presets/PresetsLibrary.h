#pragma once

#include "settings/SharedDataLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

/** Everything the plug-in knows about presets: the "default" entry (the parameter state at
    start-up), the 40 built-in presets, the user presets found on disk, which preset is current and
    whether the parameters changed since it was selected, and the two A/B state slots.

    Selecting a preset replaces the whole parameter state with a copy of the preset's tree. The host
    calls the program and state functions on its own threads while the editor uses the library on
    the message thread, so the lists, the current id, the flags and the change callback are guarded
    by a lock of the library's own. The callback is always called outside that lock, on the thread
    that caused the change (which need not be the message thread). The library never holds its lock
    while it calls into the parameter state or touches preset files, so it cannot deadlock with the
    parameter state's lock or the shared inter-process lock. */
class PresetsLibrary : private juce::ValueTree::Listener
{
public:
    /** The named lock guarding preset files, shared with the user's other running instances. */
    using ProcessLock = SharedDataLock;

    struct PresetEntry
    {
        int id = 0;
        juce::String name;
        /** A "STATE" tree of "PARAM" children. */
        juce::ValueTree state;
        /** For user presets: the file the preset was read from or written to. Overwriting and
            deleting act on this file, never on one derived from the name again. */
        juce::File file;
    };

    struct StateSlot
    {
        bool filled = false;
        juce::ValueTree state;
    };

    static constexpr int firstUserId = 100;

    PresetsLibrary();
    ~PresetsLibrary() override;

    /** Takes the start-up parameter state as the "default" entry, loads the built-in and the user
        presets and starts listening to the parameter state. lock may be null (no other instances
        are then kept out of the preset files). */
    void init (juce::AudioProcessorValueTreeState& state, ProcessLock* lock);

    /** Stops listening to the parameter state and forgets it; called before the parameter state
        is destroyed. */
    void detach();

    /** Replaces the change callback; an empty function removes it. */
    void setOnChange (std::function<void()> callback);

    /** Replaces the callback for a change of the current preset (a selection, also of the same
        preset again, or a delete that made another preset current); an empty function removes it.
        It runs before the change callback, on the thread that made the change and outside the
        library's lock. The processor uses it to tell its host that the program changed. Saving,
        the modified flag and the A/B slots never change the current preset and never call it. */
    void setOnCurrentPresetChange (std::function<void()> callback);

    //==============================================================================
    /** The built-in list: "default" (id 0), then the built-in presets 1 to 40. Fixed after init. */
    const std::vector<PresetEntry>& getFactoryPresets() const;

    /** A copy of the user list, in the order the presets were loaded or added. */
    std::vector<PresetEntry> getUserPresets() const;

    /** The entry with this id (built-in list first); the default entry when there is none. */
    PresetEntry findPreset (int id) const;
    PresetEntry getCurrentPreset() const;
    int getCurrentPresetId() const;
    bool isUserPreset() const;
    bool isModified() const;

    /** The id of the first entry with exactly this name in the user list (user true) or in the
        built-in list; 0 when there is none. */
    int findPresetIdByName (const juce::String& name, bool user) const;

    /** The smallest free user id from 101 up. */
    int getLowestFreeUserId() const;

    //==============================================================================
    /** Makes the preset with this id current (the default entry when no preset has it); with
        applyState, replaces the parameter state with a copy of the preset's and clears the
        modified flag. Calls the change callback in every case. */
    void selectPreset (int id, bool applyState);

    /** Steps through default, built-in 1 to 40 and the user presets as one ring, applying each. */
    void selectPreviousPreset();
    void selectNextPreset();

    /** Sets the modified flag, calling the change callback when it changes. */
    void setModified (bool shouldBeModified);

    /** Writes state into the current user preset and its file, then clears the modified flag.
        Does nothing (false) when the current preset is not a user preset, or when its settings were
        never loaded (after a delete made the previous preset current without loading it). False
        when the file could not be written; the entry holds the new state all the same. */
    bool overwriteCurrentUserPreset (const juce::ValueTree& state);

    /** Adds a user preset under the lowest free id and writes its file; returns the id. The name
        is kept as given (it may be empty or repeat another preset's); the file gets a name of its
        own that stays inside the presets folder. fileWritten, when given, tells whether the file
        was written. */
    int addUserPreset (const juce::String& name, const juce::ValueTree& state, bool* fileWritten = nullptr);

    /** Deletes the current user preset and its file; the entry before it (or "default") becomes
        current without being loaded. False when the current preset is not a user preset. */
    bool deleteCurrentUserPreset();

    /** A/B: stores the parameters in the current slot and loads the target slot when filled. */
    void switchToSlot (juce::uint8 slot);
    /** Copies the parameters into the slot that is not current. */
    void copyStateToOtherSlot();
    juce::uint8 getCurrentSlot() const;

    //==============================================================================
    /** The user preset folder in use; by default the "Presets" folder under Documents. Tests and
        init set it before the scan. */
    void setPresetsFolder (const juce::File& folder);
    juce::File getPresetsFolder() const;

    /** Fills the user list from the presets folder (once, by init). */
    void loadUserPresets();

    /** A parsed preset file to an entry: the name from "presetName" (else the entry's name is kept),
        every other property a "PARAM" child. Always true. */
    static bool presetFromJSON (const juce::var& json, PresetEntry& entry);
    /** An entry to the object of its file: "presetName" first, then its parameters. */
    static juce::var presetToJSON (const PresetEntry& entry);

    /** Gives "PARAM" children whose value is void the parameter's default (plain units). */
    void fillEmptyValues (PresetEntry& entry) const;

    /** The file name a preset of this name gets in folder: its legal file name with ".preset",
        mended so that it is a plain name inside folder (never empty, ".", "..", hidden or
        starting with "~"). */
    static juce::File presetFileFor (const juce::File& folder, const juce::String& name);

private:
    /** Selects the neighbour of the current preset one step back (-1) or on (+1) in the ring. */
    void stepPreset (int step);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void loadFactoryPresets();
    /** Replaces the parameter state with a tree of the caller's own (a copy: values that are no
        finite number are removed from it first). */
    void applyState (const juce::ValueTree& state);
    void notifyChange();
    void notifyCurrentPresetChange();
    bool savePresetFile (PresetEntry& entry);
    bool deletePresetFile (const PresetEntry& entry);
    juce::File uniquePresetFile (const juce::String& name) const;
    const PresetEntry* findEntryLocked (int id) const;
    int lowestFreeUserIdLocked() const;

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    std::function<void()> onChange;
    std::function<void()> onCurrentPresetChange;
    std::vector<PresetEntry> factoryPresets;
    std::vector<PresetEntry> userPresets;
    PresetEntry defaultPreset { 0, "default", {}, {} };
    StateSlot stateSlots[2];
    juce::uint8 currentSlot = 0;
    int currentPresetId = 0;
    bool modified = false;
    /** False while the current preset's settings were never loaded (right after a delete). */
    bool currentLoaded = true;
    ProcessLock* processLock = nullptr;
    juce::File presetsFolder;
    bool presetsFolderSet = false;

    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsLibrary)
};
