#pragma once

#include "settings/SharedDataLock.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace Utils
{
/** The plug-in's store of user settings: text keys with text values, loaded from one file when it
    is constructed, saved automatically a while after the last change and again when it is
    destroyed. It works like the framework's properties file, with JSON as a fourth storage format
    (the one it writes by default); it still reads the binary, compressed binary and XML forms.

    Every load and save holds the shared data lock when one is given, so no instance in this or
    another process reads a half-written file. A save writes a temporary file beside the settings
    file and renames it over the old one, so a failed save leaves the old content whole. */
class SettingsFile : public juce::PropertySet,
                     public juce::ChangeBroadcaster,
                     private juce::Timer
{
public:
    enum StorageFormat : int
    {
        storeAsBinary,
        storeAsCompressedBinary,
        storeAsXML,
        storeAsJSON
    };

    struct Options
    {
        /** The file name without its extension; also the folder name when folderName is empty. */
        juce::String applicationName;
        /** The extension when it starts with "."; otherwise joined to the name with ".". */
        juce::String filenameSuffix;
        /** A path relative to the application-data folder, or an absolute path. */
        juce::String folderName;
        /** The machine-wide application-data folder instead of the user's. */
        bool commonToAllUsers = false;
        bool ignoreCaseOfKeyNames = false;
        /** Every save fails. */
        bool doNotSave = false;
        /** Delay of the automatic save after a change; 0 saves at once; negative leaves saving to
            the destructor. */
        int millisecondsBeforeSaving = 3000;
        StorageFormat storageFormat = storeAsJSON;
        /** Held around every load and save; not owned; null for none. */
        SharedDataLock* processLock = nullptr;

        /** The file these options name (empty when the application-data folder is unknown). */
        juce::File getDefaultFile() const;
    };

    /** Loads the file the options name. */
    explicit SettingsFile (const Options& options);

    /** Loads the given file (the empty file: nowhere to load from or save to). */
    SettingsFile (const Options& options, const juce::File& fileToUse);

    /** Saves a pending change first. */
    ~SettingsFile() override;

    /** Loads the file into the set; false when the lock can't be had or no reader accepts it. */
    bool reload();

    /** Writes the whole set in the storage format; true when the new file is in place. */
    bool save();

    /** True when nothing is pending, else the result of a save. */
    bool saveIfNeeded();

    /** True while a change waits to be saved. */
    bool needsToBeSaved() const;

    /** Marks the set as changed or as saved, without saving. */
    void setNeedsToBeSaved (bool needsToBeSaved);

    const juce::File& getFile() const noexcept { return file; }
    const Options& getOptions() const noexcept { return options; }

    /** Files larger than this are not read: settings are a few lines of text. */
    static constexpr juce::int64 maximumFileSize = 1024 * 1024;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;

    std::unique_ptr<SharedDataLock::ScopedHold> createProcessLock() const;

    bool loadAsBinary();
    bool loadFromStream (juce::InputStream& input);
    bool loadAsXml();
    bool loadAsJSON();

    bool saveAsBinary();
    bool writeToStream (juce::OutputStream& out);
    bool saveAsXml();
    bool saveAsJSON();

    /** Replaces the settings file with content through a temporary file in the same folder,
        holding the process lock for the file work; true when the new content is in place. */
    bool replaceFileContent (const juce::MemoryBlock& content);

    juce::File file;
    Options options;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace Utils
