/*
 * Checks how settings are loaded, changed and saved, by comparing what a SettingsFile holds in
 * memory with the raw bytes on disk. The fixture gives each test a scratch folder, a lock and
 * matching options, while small helpers write and read the file without going through
 * SettingsFile. Destroying a SettingsFile saves a pending change, so many tests end an inner scope
 * before they look at the file, or clear the changed flag to keep it as it is. The last test
 * builds whole processors instead, which use the product folder and a process-wide service address
 * that it has to reset.
 */
#include "common/TestEnvironment.h"
#include "unit/helpers/ScratchFolderTest.h"
#include "online/OnlineServices.h"
#include "presets/ProductFolders.h"
#include "processor/VellumarkAudioProcessor.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
using Utils::SettingsFile;

/** The bytes of a binary settings body: count, then key and value texts, each ending in 0. */
juce::MemoryBlock binaryBody (int count, const std::vector<std::pair<std::string, std::string>>& entries)
{
    juce::MemoryOutputStream out;
    // Four bytes, lowest first. The count is passed apart from the entries so that a test can
    // write one that doesn't match them.
    out.writeInt (count);
    for (const auto& [key, value] : entries)
    {
        // The extra byte is the 0 that c_str() guarantees after the text.
        out.write (key.c_str(), key.size() + 1);
        out.write (value.c_str(), value.size() + 1);
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock withMagic (const char* magic, const juce::MemoryBlock& body)
{
    // Takes just the four letters, without the 0 that ends the literal.
    juce::MemoryBlock block (magic, 4);
    block.append (body.getData(), body.getSize());
    return block;
}

juce::MemoryBlock compressed (const juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    // The magic stays outside the compressed part, so a reader can tell the format before
    // unzipping.
    out.write ("CPRP", 4);
    {
        // The inner scope matters: the compressor writes its last bytes when it is destroyed, and
        // taking the block earlier would give a cut-off stream.
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.write (body.getData(), body.getSize());
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock text (const std::string& s)
{
    // Goes by size, not by a closing 0, so texts with zeros inside are kept whole and nothing is
    // added at the end.
    return juce::MemoryBlock (s.data(), s.size());
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // A missing file and an empty one both give an empty string; tests that need to tell them
    // apart ask exists().
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** Keys and values in the set's order, as "key=value;" pairs. */
std::string contentOf (SettingsFile& settings)
{
    std::string all;
    const auto& properties = settings.getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
        all += (properties.getAllKeys()[i] + "=" + properties.getAllValues()[i] + ";").toStdString();
    return all;
}

class SettingsFileTest : public ScratchFolderTest
{
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the lock would be made without a usable folder.
        if (HasFatalFailure())
            return;
        lock = std::make_unique<SharedDataLock> ("TestSettingsLock", folder);
    }

    SettingsFile::Options options (int delayMs = 2000, SettingsFile::StorageFormat format = SettingsFile::storeAsJSON)
    {
        SettingsFile::Options o;
        o.applicationName = "Test";
        o.filenameSuffix = ".cfg";
        // An absolute path is used as it stands, so together with the name and suffix above the
        // file is the one settingsPath() returns. Change these together.
        o.folderName = folder.getFullPathName();
        o.millisecondsBeforeSaving = delayMs;
        o.storageFormat = format;
        // A plain pointer: the fixture owns the lock and outlives the SettingsFile objects local
        // to a test.
        o.processLock = lock.get();
        return o;
    }

    juce::File settingsPath() const { return folder.getChildFile ("Test.cfg"); }

    void writeFile (const juce::MemoryBlock& bytes) const
    {
        // When this fails, only the helper returns; the test is marked as failed but runs on.
        ASSERT_TRUE (settingsPath().replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Runs the message loop for this long. Delayed saves need it, since nothing is dispatched
    // while a test merely computes.
    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static ino_t inodeOf (const juce::File& file)
    {
        // A save that replaces the file gives it a new inode, which lets a test count saves. 0
        // stands for no file.
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    }

    std::unique_ptr<SharedDataLock> lock;
};
} // namespace

TEST_F (SettingsFileTest, DefaultFileFollowsTheOptions)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    struct Case { const char* app; const char* suffix; const char* folderName; juce::File expected; };
    // An empty folder name falls back to the application name, a relative one goes below the
    // application data folder, and an absolute one is taken as is. The suffix works with or
    // without its dot and replaces what follows the last dot of the name, so Name.old becomes
    // Name.cfg, while its folder keeps the full name.
    const Case cases[] = {
        { "Korvendel", ".cfg", "", appData.getChildFile ("Korvendel/Korvendel.cfg") },
        { "Korvendel", "cfg", "", appData.getChildFile ("Korvendel/Korvendel.cfg") },
        { "Korvendel", "settings", "Sub/Folder", appData.getChildFile ("Sub/Folder/Korvendel.settings") },
        { "Name.old", ".cfg", "", appData.getChildFile ("Name.old/Name.cfg") },
        { "Korvendel", ".cfg", "/abs/place", juce::File ("/abs/place/Korvendel.cfg") },
    };

    for (const auto& c : cases)
    {
        SettingsFile::Options o;
        o.applicationName = c.app;
        o.filenameSuffix = c.suffix;
        o.folderName = c.folderName;
        EXPECT_EQ (o.getDefaultFile(), c.expected) << c.app << " " << c.suffix << " " << c.folderName;
    }
}

TEST_F (SettingsFileTest, ReadsEveryStorageFormatAndSurvivesDamagedFiles)
{
    // The content is written as contentOf() gives it; dirty tells whether loading alone leaves
    // something to save.
    struct Case { const char* what; juce::MemoryBlock bytes; std::string content; bool dirty; };
    // The root tag is 12 characters long and replaces the first 12, so 99988 opening brackets
    // follow it, enough to exhaust the stack of a parser that recursed without a limit.
    const std::string deepXml = std::string (100000, '<').replace (0, 12, "<PROPERTIES>");
    // Damaged input gives what could be read before the damage, or nothing, but no failure. The
    // entry cut after k2 is kept with an empty value; its length of 16 is spelled out because the
    // text contains zeros. Only the first JSON case is dirty: 2 and true are not texts and would
    // be saved as "2" and "1".
    const Case cases[] = {
        { "binary", withMagic ("PROP", binaryBody (2, { { "Scale", "1.25" }, { "ServiceURL", "http://127.0.0.1/" } })),
          "Scale=1.25;ServiceURL=http://127.0.0.1/;", false },
        { "binary, count larger than the entries", withMagic ("PROP", binaryBody (5, { { "a", "1" } })), "a=1;", false },
        { "binary, empty key skipped", withMagic ("PROP", binaryBody (2, { { "", "x" }, { "b", "2" } })), "b=2;", false },
        { "binary, no count", text ("PROP"), "", false },
        { "binary, cut inside an entry", text (std::string ("PROP\x02\0\0\0k1\0v1\0k2", 16)), "k1=v1;k2=;", false },
        { "compressed", compressed (binaryBody (2, { { "Scale", "0.75" }, { "x", "y" } })), "Scale=0.75;x=y;", false },
        { "compressed, damaged body", text ("CPRP\x78\xda garbage"), "", false },
        { "xml", text ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"Scale\" val=\"1.5\"/>"
                       "<OTHER name=\"o\" val=\"1\"/><VALUE val=\"nameless\"/>"
                       "<VALUE name=\"tree\"><T a=\"1\"><U/></T></VALUE></PROPERTIES>"),
          "Scale=1.5;tree=<T a=\"1\"><U/></T>;", false },
        { "xml with another root", text ("<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>"), "", false },
        { "xml nested too deeply", text (deepXml), "", false },
        { "json", text ("{ \"Scale\": \"1.25\", \"n\": 2, \"t\": true }"), "Scale=1.25;n=2;t=1;", true },
        { "json array", text ("[1, 2]"), "", false },
        { "json nested too deeply", text ("{\"a\":" + std::string (5000, '[')), "", false },
        { "empty file", juce::MemoryBlock(), "", false },
        { "garbage", text (std::string ("\x01\xff\x00\x13 not settings", 18)), "", false },
    };

    for (const auto& c : cases)
    {
        writeFile (c.bytes);
        const auto before = bytesOf (settingsPath());
        {
            SettingsFile settings (options (-1));
            EXPECT_EQ (contentOf (settings), c.content) << c.what;
            EXPECT_EQ (settings.needsToBeSaved(), c.dirty) << c.what;
            // Otherwise the destructor would rewrite the dirty JSON case, and the comparison below
            // would no longer be about reading.
            settings.setNeedsToBeSaved (false);
        }
        EXPECT_EQ (bytesOf (settingsPath()), before) << c.what << ": reading changed the file";
    }
}

TEST_F (SettingsFileTest, WritesTheProjectJsonLayout)
{
    SettingsFile settings (options (-1));
    settings.setValue ("Scale", 1.25);
    settings.setValue ("ServiceURL", juce::String::fromUTF8 ("https://127.0.0.1/caf\xc3\xa9 \"q\""));
    ASSERT_TRUE (settings.save());

    // Fixes the layout byte for byte: CRLF line ends, two spaces of indent, no line end after the
    // closing brace, numbers as quoted texts, and the accented letter as raw UTF-8 instead of an
    // escape.
    EXPECT_EQ (bytesOf (settingsPath()),
               "{\r\n  \"Scale\": \"1.25\",\r\n  \"ServiceURL\": \"https://127.0.0.1/caf\xc3\xa9 \\\"q\\\"\"\r\n}");
    EXPECT_FALSE (settings.needsToBeSaved());
}

TEST_F (SettingsFileTest, EachFormatReadsBackWhatItWrote)
{
    // The 7 matches none of the named formats; it too must produce a file that can be read back.
    for (auto format : { SettingsFile::storeAsBinary, SettingsFile::storeAsCompressedBinary,
                         SettingsFile::storeAsXML, SettingsFile::storeAsJSON, static_cast<SettingsFile::StorageFormat> (7) })
    {
        {
            SettingsFile settings (options (-1, format));
            // From the second round on, the constructor loads the previous round's file. Without
            // clearing, setting the same texts again would be no change.
            settings.clear();
            settings.setValue ("Scale", "1.5");
            settings.setValue ("tree", "<T a=\"1\"/>");
            settings.setValue ("text", juce::String::fromUTF8 ("caf\xc3\xa9"));
            ASSERT_TRUE (settings.save()) << format;
        }
        // Opened with the JSON options whatever was written, so the format must be recognised from
        // the file itself.
        SettingsFile reread (options (-1));
        EXPECT_EQ (contentOf (reread), "Scale=1.5;tree=<T a=\"1\"/>;text=caf\xc3\xa9;") << format;
        reread.setNeedsToBeSaved (false);
    }
}

TEST_F (SettingsFileTest, BinaryFormsHaveTheirByteLayout)
{
    {
        SettingsFile settings (options (-1, SettingsFile::storeAsBinary));
        settings.setValue ("a", "1");
        settings.setValue ("b", "2");
        ASSERT_TRUE (settings.save());
    }
    // The literal is split because \0 followed by the digit 1 would be read as one octal escape.
    // The length is 4 for the magic, 4 for the count and 8 for the two entries.
    EXPECT_EQ (bytesOf (settingsPath()), std::string ("PROP\x02\0\0\0a\0" "1\0b\0" "2\0", 16));
    // Left in place, the file would be loaded below with a and b already set, and setting them
    // again would change nothing.
    ASSERT_TRUE (settingsPath().deleteFile());

    {
        SettingsFile settings (options (-1, SettingsFile::storeAsCompressedBinary));
        settings.setValue ("a", "1");
        settings.setValue ("b", "2");
        ASSERT_TRUE (settings.save());
    }
    const auto bytes = bytesOf (settingsPath());
    ASSERT_GT (bytes.size(), 6u);
    EXPECT_EQ (bytes.substr (0, 6), "CPRP\x78\xda"); // zlib header of the best compression

    // Skips the four magic bytes. The stream reads from the string without copying it, so bytes
    // has to outlive it.
    juce::MemoryInputStream body (bytes.data() + 4, bytes.size() - 4, false);
    juce::GZIPDecompressorInputStream unzipped (body);
    EXPECT_EQ (unzipped.readEntireStreamAsString(), juce::String::fromUTF8 ("\x02\0\0\0a\0" "1\0b\0" "2", 11));
}

TEST_F (SettingsFileTest, OlderFormatIsKeptUntilTheFirstChangeThenJsonReplacesIt)
{
    writeFile (withMagic ("PROP", binaryBody (1, { { "Scale", "1.25" } })));
    const auto original = bytesOf (settingsPath());

    {
        SettingsFile settings (options());
        settings.setValue ("Scale", "1.25"); // the text it already holds: no change
        EXPECT_FALSE (settings.needsToBeSaved());
    }
    // Still binary although the options ask for JSON: opening a file doesn't convert it.
    EXPECT_EQ (bytesOf (settingsPath()), original);

    {
        // The end of this scope saves the change, and the whole file turns into JSON.
        SettingsFile settings (options());
        settings.setValue ("Scale", 1.5);
    }
    EXPECT_EQ (bytesOf (settingsPath()), "{\r\n  \"Scale\": \"1.5\"\r\n}");
}

TEST_F (SettingsFileTest, JsonNumberComesBackAsAString)
{
    writeFile (text ("{\"Scale\": 1.25}"));
    {
        SettingsFile settings (options());
        // The number was turned into a text on loading, which already counts as a change, so the
        // destructor writes it back quoted.
        EXPECT_TRUE (settings.needsToBeSaved());
    }
    EXPECT_EQ (bytesOf (settingsPath()), "{\r\n  \"Scale\": \"1.25\"\r\n}");
}

TEST_F (SettingsFileTest, SavesOnceTwoSecondsAfterTheLastChange)
{
    SettingsFile settings (options (2000));
    settings.setValue ("Scale", 1.25);
    pump (300);
    EXPECT_FALSE (settingsPath().exists()) << "saved long before the delay";

    // This second change has to restart the delay. Counted from the first one, the save would come
    // about 1700 ms after this line and miss the 1900 ms checked below.
    settings.setValue ("Scale", 1.5);
    const auto lastChange = juce::Time::getMillisecondCounter();

    // Collects the different files seen at the path; a second save seen while polling would add
    // another inode.
    std::set<ino_t> versions;
    // The 20 seconds only keep a save that never comes from hanging the test. The unsigned
    // difference stays right when the millisecond counter wraps.
    while (settings.needsToBeSaved() && juce::Time::getMillisecondCounter() - lastChange < 20000)
    {
        pump (20);
        if (const auto inode = inodeOf (settingsPath()); inode != 0)
            versions.insert (inode);
    }
    const auto saved = juce::Time::getMillisecondCounter();

    EXPECT_FALSE (settings.needsToBeSaved());
    EXPECT_GE (saved - lastChange, 1900u);
    EXPECT_EQ (versions.size(), 1u) << "more than one save";
    EXPECT_EQ (bytesOf (settingsPath()), "{\r\n  \"Scale\": \"1.5\"\r\n}");
}

TEST_F (SettingsFileTest, ZeroDelaySavesAtOnceAndNegativeDelayOnlyOnDestruction)
{
    {
        SettingsFile settings (options (0));
        settings.setValue ("Scale", 2.0);
        // Checked inside the scope, so that it is setValue() that saved and not the destructor.
        EXPECT_FALSE (settings.needsToBeSaved());
        EXPECT_EQ (bytesOf (settingsPath()), "{\r\n  \"Scale\": \"2.0\"\r\n}");
    }
    ASSERT_TRUE (settingsPath().deleteFile());

    {
        SettingsFile settings (options (-1));
        settings.setValue ("Scale", 0.75);
        // Gives a timer the chance to fire, which it must not do with a negative delay.
        pump (200);
        EXPECT_TRUE (settings.needsToBeSaved());
        EXPECT_FALSE (settingsPath().exists());
    }
    EXPECT_EQ (bytesOf (settingsPath()), "{\r\n  \"Scale\": \"0.75\"\r\n}");
}

TEST_F (SettingsFileTest, PendingChangeIsSavedOnDestruction)
{
    {
        // The message loop never runs here, so the delayed save can't happen and only the
        // destructor can have written the file.
        SettingsFile settings (options (2000));
        settings.setValue ("Scale", 1.25);
    }
    EXPECT_EQ (bytesOf (settingsPath()), "{\r\n  \"Scale\": \"1.25\"\r\n}");
}

TEST_F (SettingsFileTest, KeysAreCaseSensitiveUnlessAskedOtherwise)
{
    writeFile (text ("{\"scale\": \"2\"}"));

    SettingsFile exact (options (-1));
    EXPECT_FALSE (exact.containsKey ("Scale"));
    EXPECT_EQ (SettingsKeys::readScale (exact), 1.0);
    exact.setValue ("Scale", 1.5);
    EXPECT_EQ (contentOf (exact), "scale=2;Scale=1.5;");
    // Keeps this object from writing its two keys over the file when the test ends.
    exact.setNeedsToBeSaved (false);

    auto o = options (-1);
    o.ignoreCaseOfKeyNames = true;
    SettingsFile relaxed (o);
    EXPECT_EQ (SettingsKeys::readScale (relaxed), 2.0);
    relaxed.setValue ("SCALE", 1.5);
    // The entry keeps the spelling it was loaded with; only its value is replaced.
    EXPECT_EQ (contentOf (relaxed), "scale=1.5;");
    relaxed.setNeedsToBeSaved (false);
}

TEST_F (SettingsFileTest, ScaleThatIsNoPositiveNumberReadsAsOne)
{
    struct Case { const char* stored; double scale; };
    // A null pointer stands for a key that isn't there. 1e999 is too large for a double, and like
    // nan and inf it falls back to 1.
    const Case cases[] = { { nullptr, 1.0 }, { "1.25", 1.25 }, { "0.75", 0.75 }, { "abc", 1.0 }, { "", 1.0 },
                           { "0", 1.0 }, { "-1.5", 1.0 }, { "1e999", 1.0 }, { "nan", 1.0 }, { "inf", 1.0 } };

    SettingsFile settings (options (-1));
    for (const auto& c : cases)
    {
        settings.clear();
        if (c.stored != nullptr)
            settings.setValue ("Scale", c.stored);
        EXPECT_DOUBLE_EQ (SettingsKeys::readScale (settings), c.scale) << (c.stored ? c.stored : "(missing)");
    }
    settings.setNeedsToBeSaved (false);
}

TEST_F (SettingsFileTest, FailedWriteIsReportedAndLeavesTheOldFileWhole)
{
    writeFile (text ("{\"Scale\": \"1.25\"}"));
    SettingsFile settings (options (-1));
    // Long enough that the new file can't fit in the 16 bytes allowed below.
    settings.setValue ("ServiceURL", juce::String::repeatedString ("x", 100));

    // A file size limit makes the write itself fail, as a full disk would.
    rlimit previous {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process; ignored, the write returns an error instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Lowers only the soft limit. The hard one stays, so the old value can be set again without
    // special rights.
    small.rlim_cur = 16;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

    // The result is kept and checked later, because the limit holds for every file this process
    // writes, the test's own output included.
    const bool saved = settings.save();

    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved);
    // The change stays pending after a failure, which is what lets the second save() below succeed
    // with the same object.
    EXPECT_TRUE (settings.needsToBeSaved());
    EXPECT_EQ (bytesOf (settingsPath()), "{\"Scale\": \"1.25\"}");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp-*").size(), 0) << "temporary file left behind";

    EXPECT_TRUE (settings.save());
    EXPECT_NE (bytesOf (settingsPath()).find ("ServiceURL"), std::string::npos);
}

TEST_F (SettingsFileTest, SaveFailsWhereThereIsNowhereToWrite)
{
    // A plain file in the middle of the path stops the folder from being created, even for a user
    // whose rights would allow it.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    SharedDataLock unusable ("TestSettingsLock", juce::File());

    struct Case { const char* what; std::function<void (SettingsFile::Options&)> change; };
    const Case cases[] = {
        { "do not save", [] (auto& o) { o.doNotSave = true; } },
        { "file is a folder", [&] (auto& o) { o.applicationName = "AFolder"; folder.getChildFile ("AFolder.cfg").createDirectory(); } },
        { "parent can't be created", [&] (auto& o) { o.folderName = blocker.getChildFile ("sub").getFullPathName(); } },
        { "lock can't be had", [&] (auto& o) { o.processLock = &unusable; } },
    };

    for (const auto& c : cases)
    {
        auto o = options (-1);
        c.change (o);
        SettingsFile settings (o);
        settings.setValue ("Scale", 1.5);
        EXPECT_FALSE (settings.save()) << c.what;
        EXPECT_TRUE (settings.needsToBeSaved()) << c.what;
        // Without this the destructor would try the save once more.
        settings.setNeedsToBeSaved (false);
    }
    EXPECT_FALSE (settingsPath().exists());
}

TEST_F (SettingsFileTest, NothingIsLoadedWithoutTheLock)
{
    writeFile (text ("{\"Scale\": \"1.25\"}"));
    SharedDataLock unusable ("TestSettingsLock", juce::File());
    auto o = options (-1);
    o.processLock = &unusable;

    // The file is there and well formed, so the empty content comes from the lock alone, and
    // reload() reports the same by returning false.
    SettingsFile settings (o);
    EXPECT_EQ (contentOf (settings), "");
    EXPECT_FALSE (settings.reload());
}

TEST_F (SettingsFileTest, ProcessorKeepsItsSettingsInTheDocumentsProductFolder)
{
    const auto expected = Utils::getDocumentsProductFolder().getChildFile ("Korvendel.cfg");
    // This file lies outside the scratch folder, so one left by an earlier run has to go first.
    expected.deleteFile();
    // Set to show that creating a processor clears an old override when the settings hold no
    // ServiceURL.
    OnlineServices::setServiceBaseURL ("stale");

    {
        VellumarkAudioProcessor processor;
        auto& settings = processor.getSettingsFile();
        EXPECT_EQ (settings.getFile(), expected);
        EXPECT_EQ (settings.getOptions().processLock, &processor.getSharedInstanceData().getLock());
        EXPECT_EQ (settings.getOptions().millisecondsBeforeSaving, 2000);
        EXPECT_EQ (SettingsKeys::readScale (settings), 1.0);
        EXPECT_EQ (OnlineServices::serviceBaseURLOverride, "");
    }
    EXPECT_FALSE (expected.exists()) << "written without a change";

    // The space at the end of the address is deliberate: it must come through loading and saving
    // unchanged.
    ASSERT_TRUE (expected.replaceWithText ("{\"ServiceURL\": \"http://127.0.0.1:9/ \", \"Scale\": \"1.25\"}"));
    {
        VellumarkAudioProcessor processor;
        EXPECT_EQ (OnlineServices::getServiceBaseURL(), "http://127.0.0.1:9/ ");
        EXPECT_EQ (SettingsKeys::readScale (processor.getSettingsFile()), 1.25);
        processor.getSettingsFile().setValue ("Scale", 1.5);
    }
    // The processor's destruction saved the new scale, and the untouched entry kept its value and
    // place.
    EXPECT_EQ (bytesOf (expected), "{\r\n  \"ServiceURL\": \"http://127.0.0.1:9/ \",\r\n  \"Scale\": \"1.5\"\r\n}");

    // Later processors of the same test process must not pick these settings up.
    expected.deleteFile();
    OnlineServices::setServiceBaseURL ({});
}
