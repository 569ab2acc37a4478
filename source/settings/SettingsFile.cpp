/*
 * Keeps a set of text keys and values in step with one file. Loading offers the file to the
 * binary, XML and JSON readers in turn and merges what the accepting one finds into the set
 * inherited from the base class. A changed value marks the set as pending and, depending on the
 * configured delay, saves at once, starts a timer or leaves the save to the destructor. Saving
 * builds the complete file in memory under the set's own lock, then replaces the file under the
 * process lock, and the pending mark goes only when that succeeds.
 */
#include "settings/SettingsFile.h"

#include "platform/AtomicFile.h"
#include "utilities/JsonReader.h"
#include "utilities/JsonWriter.h"

#include <cstring>

namespace Utils
{
namespace
{
// loadAsBinary compares these with a file's first four bytes, and saveAsBinary writes them there.
// Changing one would leave files already saved in that form unrecognised.
const char* const binaryMagic = "PROP";
const char* const compressedMagic = "CPRP";
const juce::String fileTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::String nameAttribute { "name" };
const juce::String valueAttribute { "val" };

/** The deepest nesting of elements in XML text, counted generously (a ">" inside an attribute
    value can only make it larger): the framework's XML parser recurses once per level. */
int measureXmlDepth (const juce::String& text)
{
    // For `<a><b/></a>` the depth goes 1, 2, back to 1 at the "/>" and to 0 at the closing tag, so
    // the result is 2.
    int depth = 0, deepest = 0;
    bool inOpeningTag = false;
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '<')
        {
            // The character after "<" tells the kind of tag: closing tags go up a level, while
            // declarations, comments and processing instructions leave the depth alone.
            const auto next = *(p + 1);
            inOpeningTag = next != '/' && next != '?' && next != '!';
            if (next == '/')
                --depth;
            else if (inOpeningTag)
                deepest = juce::jmax (deepest, ++depth);
        }
        else if (c == '>' && inOpeningTag)
        {
            if (previous == '/')
                --depth;
            inOpeningTag = false;
        }
        previous = c;
    }
    return deepest;
}

constexpr int maximumXmlDepth = 64;
} // namespace

//==============================================================================
juce::File SettingsFile::Options::getDefaultFile() const
{
    auto dir = juce::File::getSpecialLocation (commonToAllUsers ? juce::File::commonApplicationDataDirectory
                                                                : juce::File::userApplicationDataDirectory);
    if (dir == juce::File())
        return {};

    dir = dir.getChildFile (folderName.isNotEmpty() ? folderName : applicationName);

    // With the name "Tool", the suffix ".json" gives "Tool.json", and the suffix "settings" gives
    // "Tool.settings".
    if (filenameSuffix.startsWithChar ('.'))
        return dir.getChildFile (applicationName).withFileExtension (filenameSuffix);

    return dir.getChildFile (applicationName + "." + filenameSuffix);
}

//==============================================================================
SettingsFile::SettingsFile (const Options& optionsToUse)
    : SettingsFile (optionsToUse, optionsToUse.getDefaultFile())
{
}

SettingsFile::SettingsFile (const Options& optionsToUse, const juce::File& fileToUse)
    : juce::PropertySet (optionsToUse.ignoreCaseOfKeyNames),
      file (fileToUse),
      options (optionsToUse)
{
    // Loading needs file and options, so it waits until both are set. A JSON file goes through
    // setValue and can therefore already start the save timer here.
    reload();
}

SettingsFile::~SettingsFile()
{
    // The lock is re-entrant, so saveIfNeeded and save can take it again on this thread.
    const juce::ScopedLock sl (getLock());
    saveIfNeeded();
    // save stops the timer itself; this covers the case where nothing was pending and save never
    // ran.
    stopTimer();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

// Only the flag changes: no timer is started or stopped here, so a set marked as changed waits for
// a timer already running, an explicit save or the destructor.
void SettingsFile::setNeedsToBeSaved (bool shouldBeSaved)
{
    const juce::ScopedLock sl (getLock());
    needsWriting = shouldBeSaved;
}

// Null means that no lock is configured, and callers go ahead. A hold that isn't locked means that
// the lock couldn't be had, and callers give up.
std::unique_ptr<SharedDataLock::ScopedHold> SettingsFile::createProcessLock() const
{
    if (options.processLock == nullptr)
        return {};

    return std::make_unique<SharedDataLock::ScopedHold> (*options.processLock);
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

void SettingsFile::propertyChanged()
{
    sendChangeMessage();
    // The mark must be set before saveIfNeeded below, which otherwise finds nothing to do.
    needsWriting = true;

    // Restarting the timer begins the delay anew: with 3000 ms, changes at 0 s and 2 s lead to one
    // save at about 5 s.
    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    // save stops the timer even when it then fails, so the timer doesn't retry; the change stays
    // pending for the next change, explicit save or the destructor.
    saveIfNeeded();
}

//==============================================================================
bool SettingsFile::reload()
{
    // Held until the function returns, so one hold covers all three readers.
    const auto hold = createProcessLock();
    if (hold != nullptr && ! hold->isLocked())
        return false;

    // No file yet is a normal first start, not a failure.
    if (file == juce::File() || ! file.exists())
        return true;

    if (file.getSize() > maximumFileSize)
        return false;

    // JSON must come last: its reader accepts any file it can open, even one that doesn't parse,
    // while the other two first check how the file begins. Keys in the set that the file lacks
    // stay as they are.
    return loadAsBinary() || loadAsXml() || loadAsJSON();
}

bool SettingsFile::loadAsBinary()
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    char magic[4] = {};
    if (in.read (magic, 4) != 4)
        return false;

    if (std::memcmp (magic, compressedMagic, 4) == 0)
    {
        // Decompression starts at byte 4, just behind the tag, and runs to the end of the file.
        juce::SubregionStream body (&in, 4, -1, false);
        juce::GZIPDecompressorInputStream unzipped (body);
        return loadFromStream (unzipped);
    }

    if (std::memcmp (magic, binaryMagic, 4) == 0)
        return loadFromStream (in);

    return false;
}

bool SettingsFile::loadFromStream (juce::InputStream& input)
{
    juce::BufferedInputStream in (input, 2048);

    // Entries are stored straight into the set: loading is no change that needs saving.
    int numValues = in.readInt();
    // Both limits are needed: a count larger than the content stops at the stream's end, and a
    // zero or negative count reads nothing.
    while (--numValues >= 0 && ! in.isExhausted())
    {
        const auto key = in.readString();
        const auto value = in.readString();

        if (key.isNotEmpty())
            getAllProperties().set (key, value);
    }

    return true;
}

bool SettingsFile::loadAsXml()
{
    // The framework's XML parser recurses once per nesting level: look before it reads.
    const auto text = file.loadFileAsString();
    // A depth of 64 is still parsed and 65 is refused. This check must stay ahead of the parser
    // call.
    if (! text.trimStart().startsWithChar ('<') || measureXmlDepth (text) > maximumXmlDepth)
        return false;

    const auto doc = juce::parseXMLIfTagMatches (text, fileTag);
    if (doc == nullptr)
        return false;

    for (auto* element : doc->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        // Reverses saveAsXml: a nested element becomes one line of XML text again, and without one
        // the value comes from the attribute.
        const auto* child = element->getFirstChildElement();
        getAllProperties().set (name, child != nullptr
                                          ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : element->getStringAttribute (valueAttribute));
    }

    return true;
}

bool SettingsFile::loadAsJSON()
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::var parsed;
    if (JsonReader::parse (in.readEntireStreamAsString(), parsed).failed())
        return true; // read, but nothing in it to keep

    // A root that isn't an object loads nothing but still counts as read. Values become text, so
    // the number 2 is stored as "2".
    if (auto* object = parsed.getDynamicObject())
    {
        // Through the ordinary setter: a loaded JSON value counts as a change and is saved again.
        const auto entries = object->getProperties();
        for (int i = 0; i < entries.size(); ++i)
            setValue (entries.getName (i).toString(), entries.getValueAt (i).toString());
    }

    return true;
}

//==============================================================================
bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();

    // The parent folder is created on demand, so the first save works before the folder exists.
    if (options.doNotSave || file == juce::File() || file.isDirectory()
        || file.getParentDirectory().createDirectory().failed())
        return false;

    switch (options.storageFormat)
    {
        case storeAsXML: return saveAsXml();
        case storeAsJSON: return saveAsJSON();
        case storeAsBinary:
        case storeAsCompressedBinary:
        default: return saveAsBinary();
    }
}

// Writes the layout that loadFromStream reads: the number of entries, then each key followed by
// its value. The two must change together.
bool SettingsFile::writeToStream (juce::OutputStream& out)
{
    const auto& keys = getAllProperties().getAllKeys();
    const auto& values = getAllProperties().getAllValues();

    if (! out.writeInt (keys.size()))
        return false;

    for (int i = 0; i < keys.size(); ++i)
        if (! out.writeString (keys[i]) || ! out.writeString (values[i]))
            return false;

    return true;
}

bool SettingsFile::saveAsBinary()
{
    juce::MemoryOutputStream content;

    if (options.storageFormat == storeAsCompressedBinary)
    {
        // The tag goes in uncompressed, ahead of the gzip data, so that loadAsBinary can recognise
        // the file before unpacking it.
        content.write (compressedMagic, 4);
        juce::GZIPCompressorOutputStream zipped (content, 9);
        if (! writeToStream (zipped))
            return false;
        // Finishes the gzip data, putting its last bytes into content; nothing more can be written
        // to this stream afterwards.
        zipped.flush();
    }
    else
    {
        content.write (binaryMagic, 4);
        if (! writeToStream (content))
            return false;
    }

    return replaceFileContent (content.getMemoryBlock());
}

bool SettingsFile::saveAsXml()
{
    juce::XmlElement doc (fileTag);
    const auto& keys = getAllProperties().getAllKeys();
    const auto& values = getAllProperties().getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        auto* element = doc.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, keys[i]);

        // A value that is itself an XML element is stored as that element.
        if (auto child = juce::parseXML (values[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, values[i]);
    }

    juce::MemoryOutputStream content;
    doc.writeTo (content, {});
    return replaceFileContent (content.getMemoryBlock());
}

bool SettingsFile::saveAsJSON()
{
    auto object = std::make_unique<juce::DynamicObject>();
    const auto& keys = getAllProperties().getAllKeys();
    const auto& values = getAllProperties().getAllValues();

    for (int i = 0; i < keys.size(); ++i)
        object->setProperty (keys[i], values[i]);

    juce::MemoryOutputStream content;
    // The var takes over the released object and frees it after writing.
    JsonWriter::write (content, juce::var (object.release()));
    return replaceFileContent (content.getMemoryBlock());
}

bool SettingsFile::replaceFileContent (const juce::MemoryBlock& content)
{
    // The content is already complete here, so other instances wait only for the file replacement,
    // not for the formatting.
    const auto hold = createProcessLock();
    if (hold != nullptr && ! hold->isLocked())
        return false;

    if (! AtomicFile::replaceContent (file, content.getData(), content.getSize()))
        return false;

    // Reached only once the new content is in place; both failure returns above leave the change
    // pending.
    needsWriting = false;
    return true;
}
} // namespace Utils
