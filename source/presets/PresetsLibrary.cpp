#include "presets/PresetsLibrary.h"

#include "platform/FileSync.h"
#include "presets/FactoryPresets.h"
#include "presets/ProductFolders.h"
#include "utilities/JsonReader.h"
#include "utilities/JsonWriter.h"
#include "utilities/SharedConstants.h"
#include "parameters/StateConversion.h"

#include <filesystem>

namespace
{
constexpr const char* presetExtension = ".preset";

/** Saves write a hidden temporary file of this pattern next to the preset first. */
constexpr const char* temporaryPrefix = ".korvendel-";
// Prefix and suffix also form the pattern by which loadUserPresets finds leftovers, so saving and
// cleaning up must use the same pair. The suffix keeps these files out of the "*.preset" search.
constexpr const char* temporarySuffix = ".tmp";

/** Longest file name stem in bytes: file systems allow 255 bytes per name, and a stem of up to 128
    characters (the framework's limit) can need four bytes each. */
constexpr int maximumStemBytes = 160;

/** Holds the shared process lock, when there is one, for its lifetime. The file work goes on even
    when the lock could not be taken. */
class ProcessLockHold
{
public:
    explicit ProcessLockHold (PresetsLibrary::ProcessLock* lockToHold)
        : processLock (lockToHold), held (lockToHold != nullptr && lockToHold->enter())
    {
    }

    /** True when the lock is held, so that no other instance is in the middle of a save. */
    bool isHeld() const noexcept { return held; }

    // Leaves the lock only if enter succeeded, so a failed enter is never paired with an exit.
    ~ProcessLockHold()
    {
        if (held)
            processLock->exit();
    }

private:
    PresetsLibrary::ProcessLock* processLock;
    bool held;

    JUCE_DECLARE_NON_COPYABLE (ProcessLockHold)
};

// Drops whole characters from the end, so a multi-byte character is never cut in half. A text of
// 161 bytes that ends in a three-byte character comes back with 158 bytes for a limit of 160.
juce::String limitUtf8Bytes (const juce::String& text, int maximumBytes)
{
    auto result = text;
    while (result.getNumBytesAsUTF8() > static_cast<size_t> (maximumBytes))
        result = result.dropLastCharacters (1);
    return result;
}

// Turns a preset name into a file name without extension: ".My Sound. " becomes "My Sound", and a
// name with nothing usable left, such as "...", becomes "Preset".
juce::String legalStem (const juce::String& name)
{
    juce::String stem;
    for (auto c : juce::File::createLegalFileName (name))
        if (c >= 32 && c != 127)
            stem << juce::String::charToString (c);

    // No hidden files, no home-relative "~" names, no "." or ".." and no trailing dots or spaces.
    stem = stem.trimCharactersAtStart (" .~").trimCharactersAtEnd (" .");
    // Trimmed a second time because the byte limit may cut right behind a dot or space.
    stem = limitUtf8Bytes (stem, maximumStemBytes).trimCharactersAtEnd (" .");
    return stem.isEmpty() ? juce::String ("Preset") : stem;
}

juce::File fileInFolder (const juce::File& folder, const juce::String& fileName)
{
    // Built explicitly, never through getChildFile: a name must not be read as a path.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    // A name that holds a separator ends up with another parent folder and gives the empty file,
    // which callers must treat as a failure.
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::String randomHex()
{
    return juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
}
} // namespace

PresetsLibrary::PresetsLibrary() = default;

PresetsLibrary::~PresetsLibrary()
{
    detach();
}

void PresetsLibrary::init (juce::AudioProcessorValueTreeState& state, ProcessLock* lock_)
{
    {
        const juce::ScopedLock sl (lock);
        // Both pointers are set before anything is loaded: loadUserPresets takes the process lock,
        // and fillEmptyValues looks up parameter defaults through apvts.
        apvts = &state;
        processLock = lock_;
    }

    defaultPreset.state = state.copyState();

    {
        const juce::ScopedLock sl (lock);
        factoryPresets.clear();
        // The default preset, a copy of the state at start-up, stays the first entry; lookups fall
        // back to the front of this list.
        factoryPresets.push_back (defaultPreset);
    }

    loadFactoryPresets();
    loadUserPresets();

    // The listener belongs to the state member itself, so it stays attached when replaceState puts
    // another tree there.
    state.state.addListener (this);
}

// Swapping the pointer out under the lock lets one caller remove the listener; a second call, such
// as the destructor's after an explicit detach, finds null and does nothing. The state object must
// still exist at the first call.
void PresetsLibrary::detach()
{
    juce::AudioProcessorValueTreeState* state = nullptr;
    {
        const juce::ScopedLock sl (lock);
        std::swap (state, apvts);
    }

    if (state != nullptr)
        state->state.removeListener (this);
}

void PresetsLibrary::setOnChange (std::function<void()> callback)
{
    const juce::ScopedLock sl (lock);
    onChange = std::move (callback);
}

void PresetsLibrary::setOnCurrentPresetChange (std::function<void()> callback)
{
    const juce::ScopedLock sl (lock);
    onCurrentPresetChange = std::move (callback);
}

void PresetsLibrary::notifyCurrentPresetChange()
{
    std::function<void()> callback;
    {
        const juce::ScopedLock sl (lock);
        callback = onCurrentPresetChange;
    }

    if (callback)
        callback();
}

// Calls a copy of the callback with the lock released, so the callback may use the library or
// replace itself, and other threads are not held up while it runs.
void PresetsLibrary::notifyChange()
{
    std::function<void()> callback;
    {
        const juce::ScopedLock sl (lock);
        callback = onChange;
    }

    if (callback)
        callback();
}

//==============================================================================
void PresetsLibrary::loadFactoryPresets()
{
    std::vector<PresetEntry> loaded;

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& record = factoryPresetTable[i];
        juce::MemoryInputStream in (record.data, record.size, false);
        // Ids start at 1 and the default preset stands in front, so record 0 gets id 1 and also
        // lands at index 1 of the list.
        loaded.push_back ({ i + 1, juce::String (record.name), juce::ValueTree::readFromStream (in), {} });
    }

    const juce::ScopedLock sl (lock);
    factoryPresets.insert (factoryPresets.end(), loaded.begin(), loaded.end());
}

void PresetsLibrary::setPresetsFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (lock);
    presetsFolder = folder;
    // A separate flag, because an empty folder is a valid setting: loading and saving then do
    // nothing instead of using the standard folder.
    presetsFolderSet = true;
}

juce::File PresetsLibrary::getPresetsFolder() const
{
    {
        const juce::ScopedLock sl (lock);
        if (presetsFolderSet)
            return presetsFolder;
    }

    return Utils::getPresetsFolder();
}

void PresetsLibrary::loadUserPresets()
{
    const auto folder = getPresetsFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    // Files are read into a local list first, so the member lock is not held during disk access.
    std::vector<PresetEntry> found;
    {
        const ProcessLockHold hold (processLock);

        // A temporary file that is there while no other instance can be saving was left by a
        // save that never finished.
        if (hold.isHeld())
            for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, juce::String (temporaryPrefix) + "*" + temporarySuffix))
                stale.deleteFile();

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.preset"))
        {
            juce::var json;
            // An unreadable or malformed file is skipped and does not stop the others from
            // loading.
            if (Utils::JsonReader::parseFile (file, json).failed() || json.isVoid())
                continue;

            PresetEntry entry { 0, file.getFileNameWithoutExtension(), {}, file };
            presetFromJSON (json, entry);
            fillEmptyValues (entry);
            found.push_back (std::move (entry));
        }
    }

    const juce::ScopedLock sl (lock);
    for (auto& entry : found)
    {
        // Ids are handed out in the order the files were found and are not read from the file, so
        // a preset may get another id in the next run.
        entry.id = lowestFreeUserIdLocked();
        userPresets.push_back (std::move (entry));
    }
}

bool PresetsLibrary::presetFromJSON (const juce::var& json, PresetEntry& entry)
{
    entry.state = juce::ValueTree ("STATE");

    if (auto* object = json.getDynamicObject())
    {
        // The stored name wins over the one from the file name, which legalStem may have changed
        // or uniquePresetFile may have numbered.
        if (object->hasProperty (StateIds::presetName))
            entry.name = object->getProperty (StateIds::presetName).toString();

        Utils::jsonToValueTree (entry.state, object);
    }

    return true;
}

juce::var PresetsLibrary::presetToJSON (const PresetEntry& entry)
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the new object at once and frees it with the last
    // reference.
    juce::var json (object);
    object->setProperty (StateIds::presetName, entry.name);
    Utils::valueTreeToJSON (*object, entry.state);
    return json;
}

// Gives each PARAM child whose value is present but void the default of the parameter with that
// id; ids without a parameter stay void. It writes into the entry's own tree, so callers pass a
// copy of any state that is in use elsewhere.
void PresetsLibrary::fillEmptyValues (PresetEntry& entry) const
{
    juce::AudioProcessorValueTreeState* state = nullptr;
    {
        const juce::ScopedLock sl (lock);
        state = apvts;
    }

    if (state == nullptr)
        return;

    // The loop variable is a handle on the same child, so setting a property on it changes
    // entry.state.
    for (auto child : entry.state)
    {
        if (! child.hasType (StateIds::PARAM) || ! child.hasProperty (StateIds::id) || ! child.hasProperty (StateIds::value))
            continue;

        if (! child.getProperty (StateIds::value).isVoid())
            continue;

        // The default is stored normalised while the tree holds real values: 0.5 on a linear range
        // from 0 to 200 is written as 100.
        if (auto* parameter = state->getParameter (child.getProperty (StateIds::id).toString()))
            child.setProperty (StateIds::value, static_cast<double> (parameter->convertFrom0to1 (parameter->getDefaultValue())), nullptr);
    }
}

juce::File PresetsLibrary::presetFileFor (const juce::File& folder, const juce::String& name)
{
    return fileInFolder (folder, legalStem (name) + presetExtension);
}

// Numbers the name until it is free: with "Bass.preset" taken it tries "Bass (2).preset", then
// "Bass (3).preset". An empty file does not exist, so it also ends the loop, and savePresetFile
// then refuses it.
juce::File PresetsLibrary::uniquePresetFile (const juce::String& name) const
{
    const auto folder = getPresetsFolder();
    const auto stem = legalStem (name);

    auto file = fileInFolder (folder, stem + presetExtension);
    for (int n = 2; file.exists(); ++n)
        file = fileInFolder (folder, stem + " (" + juce::String (n) + ")" + presetExtension);

    return file;
}

// Writes the entry as JSON and stores the chosen file in entry.file, so the caller has to keep the
// changed entry for the next save to reach the same file.
bool PresetsLibrary::savePresetFile (PresetEntry& entry)
{
    const auto folder = getPresetsFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    // Taken before a free name is looked for, so that two instances holding it in turn cannot pick
    // the same one.
    const ProcessLockHold hold (processLock);

    // A new preset has no file yet, and one loaded from another folder must not be written back
    // there after the folder has changed.
    if (entry.file == juce::File() || entry.file.getParentDirectory() != folder)
        entry.file = uniquePresetFile (entry.name);

    if (entry.file == juce::File() || entry.file.isDirectory())
        return false;

    // Write a temporary file next to the preset and rename it over the old one: a crash or a full
    // disk leaves the previous file as it was.
    const auto temporary = fileInFolder (folder, temporaryPrefix + randomHex() + temporarySuffix);
    if (temporary == juce::File())
        return false;

    bool written = false;
    {
        // The inner scope closes the stream before the file is synced and renamed.
        juce::FileOutputStream out (temporary, 16384);
        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            Utils::JsonWriter::write (out, presetToJSON (entry));
            out.flush();
            // Asked only after the flush, because a failed write of buffered data may not show up
            // earlier.
            written = out.getStatus().wasOk();
        }
    }

    // The data must be on disk before the rename; otherwise a power cut could leave the new name
    // with empty content.
    written = written && FileSync::flushToDisk (temporary);

    if (written)
    {
        std::error_code error;
        // Replaces an existing preset file in one step; the error_code form reports a failure
        // instead of throwing.
        std::filesystem::rename (temporary.getFullPathName().toStdString(), entry.file.getFullPathName().toStdString(), error);
        written = ! error;
    }

    if (! written)
        temporary.deleteFile();

    return written;
}

bool PresetsLibrary::deletePresetFile (const PresetEntry& entry)
{
    const auto folder = getPresetsFolder();
    // Deletes nothing outside the current presets folder: an entry loaded before the folder
    // changed keeps its file.
    if (entry.file == juce::File() || entry.file.getParentDirectory() != folder)
        return false;

    const ProcessLockHold hold (processLock);
    return entry.file.existsAsFile() && entry.file.deleteFile();
}

//==============================================================================
const std::vector<PresetsLibrary::PresetEntry>& PresetsLibrary::getFactoryPresets() const
{
    return factoryPresets;
}

std::vector<PresetsLibrary::PresetEntry> PresetsLibrary::getUserPresets() const
{
    const juce::ScopedLock sl (lock);
    // The vector is a copy, but its state trees are still handles on the library's own trees; call
    // createCopy before changing one.
    return userPresets;
}

// The caller must hold the lock and use the pointer only while holding it, since adding or erasing
// a preset can move the entries.
const PresetsLibrary::PresetEntry* PresetsLibrary::findEntryLocked (int id) const
{
    for (const auto* list : { &factoryPresets, &userPresets })
        for (const auto& entry : *list)
            if (entry.id == id)
                return &entry;

    return nullptr;
}

PresetsLibrary::PresetEntry PresetsLibrary::findPreset (int id) const
{
    const juce::ScopedLock sl (lock);
    if (const auto* entry = findEntryLocked (id))
        return *entry;

    return factoryPresets.empty() ? defaultPreset : factoryPresets.front();
}

PresetsLibrary::PresetEntry PresetsLibrary::getCurrentPreset() const
{
    const juce::ScopedLock sl (lock);
    // Takes the same lock again, which a juce::CriticalSection allows on one thread, so the id
    // cannot change before the lookup.
    return findPreset (currentPresetId);
}

int PresetsLibrary::getCurrentPresetId() const
{
    const juce::ScopedLock sl (lock);
    return currentPresetId;
}

bool PresetsLibrary::isUserPreset() const
{
    const juce::ScopedLock sl (lock);
    return currentPresetId >= firstUserId;
}

bool PresetsLibrary::isModified() const
{
    const juce::ScopedLock sl (lock);
    return modified;
}

int PresetsLibrary::findPresetIdByName (const juce::String& name, bool user) const
{
    const juce::ScopedLock sl (lock);
    for (const auto& entry : user ? userPresets : factoryPresets)
        if (entry.name == name)
            return entry.id;

    // No entry of either list is loaded with id 0 by this code, so it stands for "not found".
    return 0;
}

// Fills gaps first, starting above firstUserId: with firstUserId + 1 and + 3 in use it returns +
// 2, and with an empty list + 1. The caller holds the lock until the id is in the list, or the
// same id could be given out twice.
int PresetsLibrary::lowestFreeUserIdLocked() const
{
    int highest = firstUserId;
    for (const auto& entry : userPresets)
        highest = juce::jmax (highest, entry.id);

    for (int id = firstUserId + 1; id <= highest; ++id)
        if (std::none_of (userPresets.begin(), userPresets.end(), [id] (const PresetEntry& e) { return e.id == id; }))
            return id;

    return highest + 1;
}

int PresetsLibrary::getLowestFreeUserId() const
{
    const juce::ScopedLock sl (lock);
    return lowestFreeUserIdLocked();
}

juce::uint8 PresetsLibrary::getCurrentSlot() const
{
    const juce::ScopedLock sl (lock);
    return currentSlot;
}

//==============================================================================
void PresetsLibrary::applyState (const juce::ValueTree& state)
{
    juce::AudioProcessorValueTreeState* target = nullptr;
    {
        const juce::ScopedLock sl (lock);
        target = apvts;
    }

    if (target == nullptr || ! state.isValid())
        return;

    // A stored value that is no finite number (a slot taken while a parameter held one) loads as
    // a missing value: that parameter takes its default.
    auto tree = state;
    Utils::removeNonFiniteValues (tree);
    target->replaceState (tree);
}

void PresetsLibrary::selectPreset (int id, bool shouldApplyState)
{
    juce::ValueTree toApply;
    {
        const juce::ScopedLock sl (lock);
        const auto* entry = findEntryLocked (id);
        currentPresetId = entry != nullptr ? id : 0;
        currentLoaded = true;

        if (entry == nullptr)
            entry = factoryPresets.empty() ? &defaultPreset : &factoryPresets.front();

        if (shouldApplyState)
            toApply = entry->state.createCopy();
    }

    if (shouldApplyState)
    {
        applyState (toApply);
        const juce::ScopedLock sl (lock);
        modified = false;
    }

    notifyCurrentPresetChange();
    notifyChange();
}

void PresetsLibrary::selectPreviousPreset()
{
    stepPreset (-1);
}

void PresetsLibrary::selectNextPreset()
{
    stepPreset (1);
}

// Moves through both lists as one ring. With three factory and two user presets, a step forward
// from factory index 2 gives 3, outside the list, and goes to the first user preset; a step back
// from factory index 0 gives -1 and goes to the last user preset.
void PresetsLibrary::stepPreset (int step)
{
    int target = 0;
    {
        const juce::ScopedLock sl (lock);
        const bool inUserList = currentPresetId >= firstUserId;
        const auto& current = inUserList ? userPresets : factoryPresets;
        const auto& other = inUserList ? factoryPresets : userPresets;
        if (current.empty())
            return;

        const auto it = std::find_if (current.begin(), current.end(), [this] (const PresetEntry& e) { return e.id == currentPresetId; });
        // An id that is no longer in the list counts as the first entry.
        const auto index = static_cast<int> (it == current.end() ? 0 : it - current.begin());
        const auto neighbour = index + step;

        // Past either end of one list the ring goes on in the other (or wraps when it is empty).
        if (neighbour >= 0 && neighbour < static_cast<int> (current.size()))
            target = current[static_cast<size_t> (neighbour)].id;
        else
        {
            const auto& next = other.empty() ? current : other;
            target = step < 0 ? next.back().id : next.front().id;
        }
    }

    selectPreset (target, true);
}

void PresetsLibrary::setModified (bool shouldBeModified)
{
    {
        const juce::ScopedLock sl (lock);
        // Only a real change is passed on, so a stream of parameter edits causes one notification
        // and not one for each edit.
        if (modified == shouldBeModified)
            return;
        modified = shouldBeModified;
    }

    notifyChange();
}

void PresetsLibrary::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    setModified (true);
}

bool PresetsLibrary::overwriteCurrentUserPreset (const juce::ValueTree& state)
{
    PresetEntry entry;
    {
        const juce::ScopedLock sl (lock);
        const auto it = std::find_if (userPresets.begin(), userPresets.end(), [this] (const PresetEntry& e) { return e.id == currentPresetId; });
        // After a deletion the neighbouring preset is current without having been loaded; saving
        // now would overwrite it with an unrelated sound.
        if (it == userPresets.end() || ! currentLoaded)
            return false;
        entry = *it;
    }

    entry.state = state.createCopy();
    fillEmptyValues (entry);
    const bool written = savePresetFile (entry);

    bool wasModified = false;
    {
        const juce::ScopedLock sl (lock);
        // Looked up again by id, because the lock was free during the file work and the list may
        // have changed.
        const auto it = std::find_if (userPresets.begin(), userPresets.end(), [&] (const PresetEntry& e) { return e.id == entry.id; });
        if (it != userPresets.end())
        {
            it->state = entry.state;
            // Kept because savePresetFile may have chosen a new file.
            it->file = entry.file;
        }

        wasModified = modified;
        modified = false;
    }

    if (wasModified)
        notifyChange();

    return written;
}

// Adds the preset to the list even when its file could not be written; the caller learns of that
// through fileWritten, which may be null. The new preset is not selected.
int PresetsLibrary::addUserPreset (const juce::String& name, const juce::ValueTree& state, bool* fileWritten)
{
    PresetEntry entry { 0, name, state.createCopy(), {} };
    fillEmptyValues (entry);
    const bool written = savePresetFile (entry);

    if (fileWritten != nullptr)
        *fileWritten = written;

    const juce::ScopedLock sl (lock);
    entry.id = lowestFreeUserIdLocked();
    userPresets.push_back (entry);
    return entry.id;
}

bool PresetsLibrary::deleteCurrentUserPreset()
{
    PresetEntry victim;
    {
        const juce::ScopedLock sl (lock);
        if (currentPresetId < firstUserId)
            return false;

        const auto it = std::find_if (userPresets.begin(), userPresets.end(), [this] (const PresetEntry& e) { return e.id == currentPresetId; });
        if (it == userPresets.end())
            return false;

        currentPresetId = it == userPresets.begin() ? 0 : std::prev (it)->id;
        currentLoaded = false;
        victim = *it;
        userPresets.erase (it);
    }

    deletePresetFile (victim);
    notifyCurrentPresetChange();
    return true;
}

// Stores the live state in the slot being left and loads the other one. A slot that was never
// filled applies nothing, so the first switch keeps the present sound. Slots other than 0 and 1
// and the current slot are ignored.
void PresetsLibrary::switchToSlot (juce::uint8 slot)
{
    juce::AudioProcessorValueTreeState* state = nullptr;
    {
        const juce::ScopedLock sl (lock);
        if (slot > 1 || slot == currentSlot || apvts == nullptr)
            return;
        state = apvts;
    }

    const auto present = state->copyState();
    juce::ValueTree toApply;
    {
        const juce::ScopedLock sl (lock);
        stateSlots[currentSlot] = { true, present };
        // A copy, so that edits made after the switch do not reach the stored slot.
        if (stateSlots[slot].filled)
            toApply = stateSlots[slot].state.createCopy();
        currentSlot = slot;
    }

    if (toApply.isValid())
        applyState (toApply);
}

void PresetsLibrary::copyStateToOtherSlot()
{
    juce::AudioProcessorValueTreeState* state = nullptr;
    {
        const juce::ScopedLock sl (lock);
        state = apvts;
    }

    if (state == nullptr)
        return;

    const auto present = state->copyState();
    const juce::ScopedLock sl (lock);
    // 1 - currentSlot turns 0 into 1 and 1 into 0. The live state and current slot stay, and a
    // switch right afterwards brings the same sound.
    stateSlots[1 - currentSlot] = { true, present };
}
