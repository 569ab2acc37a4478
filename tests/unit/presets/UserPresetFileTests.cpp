/*
 * Runs a whole processor against a presets folder on disk and checks what saving, overwriting,
 * deleting and scanning do to the files in it. A test gets its folder from the fixture, may plant
 * files there by hand, then starts a processor and works through its PresetsLibrary. Planting
 * comes before start(), because the tests expect the library to hold the presets as soon as the
 * processor is built. Results are judged from outside the library where possible: by the directory
 * listing, the parsed JSON and the parameter values after a preset is selected.
 */
#include "utilities/JsonReader.h"
#include "unit/helpers/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

using namespace PresetTestSupport;

namespace
{
// GoogleTest builds a new fixture object for each test and runs SetUp before the body, so folder
// is set before any processor is started.
struct UserPresetFiles : public ::testing::Test
{
    void SetUp() override { folder = freshPresetsFolder(); }

    // One call stands for one start of the plug-in. The caller owns the processor, and destroying
    // it ends that session, so a second call shows what survived on disk.
    std::unique_ptr<VellumarkAudioProcessor> start() { return std::make_unique<VellumarkAudioProcessor>(); }

    // Lists directories and hidden files too, without going into subfolders, so a leftover
    // temporary file or a stray folder makes an equality check fail.
    juce::StringArray presetFileNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    static juce::var readJson (const juce::File& file)
    {
        juce::var json;
        Utils::JsonReader::parseFile (file, json);
        return json;
    }

    juce::File folder;
};
} // namespace

TEST_F (UserPresetFiles, TheFirstStartCreatesTheFoldersUnderDocuments)
{
    // Two levels above Presets is the topmost product folder, so the start has to create all three
    // levels again and not just the last.
    folder.getParentDirectory().getParentDirectory().deleteRecursively();
    auto processor = start();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_TRUE (documents.getChildFile ("Mervo engineering/Korvendel/Presets").isDirectory());
    EXPECT_TRUE (processor->getPresetsLibrary().getUserPresets().empty());
}

TEST_F (UserPresetFiles, SaveOverwriteAndDeleteActOnTheFile)
{
    auto processor = start();
    auto& library = processor->getPresetsLibrary();

    setPlainValue (*processor, "delay1", 250.0f);
    // Starts as the opposite of the expected result, so the check also proves that the call wrote
    // to it.
    bool written = false;
    const int id = library.addUserPreset ("Big Room", processor->getValueTreeState().copyState(), &written);
    EXPECT_TRUE (written);
    const auto file = folder.getChildFile ("Big Room.preset");
    ASSERT_TRUE (file.existsAsFile());

    const auto text = file.loadFileAsString();
    // The layout is compared character by character: CRLF line ends, an indent of two spaces, the
    // name first, and a whole number written with its decimal, 250.0.
    EXPECT_TRUE (text.startsWith ("{\r\n  \"presetName\": \"Big Room\",\r\n  \"delay1\": 250.0,\r\n")) << text;
    EXPECT_FALSE (text.contains ("userPreset"));
    EXPECT_TRUE (text.endsWith ("\r\n}"));

    // Overwriting and deleting act on the current preset, so it is selected first. The new delay
    // is set after that, because selecting loads the stored 250 into the parameter.
    library.selectPreset (id, true);
    setPlainValue (*processor, "delay1", 500.0f);
    EXPECT_TRUE (library.overwriteCurrentUserPreset (processor->getValueTreeState().copyState()));
    EXPECT_EQ (static_cast<double> (readJson (file)["delay1"]), 500.0);
    EXPECT_EQ (presetFileNames(), juce::StringArray ("Big Room.preset")); // no temporary file left

    EXPECT_TRUE (library.deleteCurrentUserPreset());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (presetFileNames().isEmpty());
}

TEST_F (UserPresetFiles, PresetsComeBackAtTheNextStartByName)
{
    {
        // The inner scope destroys this processor before the next one starts, so the presets found
        // later have come from the files.
        auto processor = start();
        setPlainValue (*processor, "pitch1", 0.5f);
        processor->getPresetsLibrary().addUserPreset ("One", processor->getValueTreeState().copyState());
        processor->getPresetsLibrary().addUserPreset ("Two", processor->getValueTreeState().copyState());
    }

    auto processor = start();
    const auto presets = processor->getPresetsLibrary().getUserPresets();
    ASSERT_EQ (presets.size(), 2u);

    // Ids follow the directory listing, whose order is not known: only the set is.
    std::set<juce::String> names { presets[0].name, presets[1].name };
    EXPECT_EQ (names, (std::set<juce::String> { "One", "Two" }));
    // Ids of user presets start at 101 and rise in list order, whichever file was listed first.
    EXPECT_EQ (presets[0].id, 101);
    EXPECT_EQ (presets[1].id, 102);

    // The new processor has not been given a pitch, and the parameter's default is 0, so reading
    // 0.5 shows that the preset was loaded from its file.
    processor->getPresetsLibrary().selectPreset (processor->getPresetsLibrary().findPresetIdByName ("Two", true), true);
    EXPECT_NEAR (plainValue (*processor, "pitch1"), 0.5f, 1.0e-6f);
}

TEST_F (UserPresetFiles, AFileRenamedOnDiskIsOverwrittenAndDeletedUnderItsOwnName)
{
    // The names are crossed on purpose: the preset called Warm lives in another file, while
    // Warm.preset holds a preset called Other. A library that rebuilt the path from the preset's
    // name would turn the 90 in Warm.preset into 41 and later delete that file.
    ASSERT_TRUE (folder.getChildFile ("renamed by hand.preset").replaceWithText ("{\"presetName\": \"Warm\", \"delay1\": 40.0}"));
    ASSERT_TRUE (folder.getChildFile ("Warm.preset").replaceWithText ("{\"presetName\": \"Other\", \"delay1\": 90.0}"));

    auto processor = start();
    auto& library = processor->getPresetsLibrary();
    library.selectPreset (library.findPresetIdByName ("Warm", true), true);
    EXPECT_NEAR (plainValue (*processor, "delay1"), 40.0f, 1.0e-4f);

    setPlainValue (*processor, "delay1", 41.0f);
    EXPECT_TRUE (library.overwriteCurrentUserPreset (processor->getValueTreeState().copyState()));
    EXPECT_EQ (static_cast<double> (readJson (folder.getChildFile ("renamed by hand.preset"))["delay1"]), 41.0);
    EXPECT_EQ (static_cast<double> (readJson (folder.getChildFile ("Warm.preset"))["delay1"]), 90.0); // untouched

    EXPECT_TRUE (library.deleteCurrentUserPreset());
    EXPECT_EQ (presetFileNames(), juce::StringArray ("Warm.preset"));
}

TEST_F (UserPresetFiles, HostileNamesStayPlainFilesInsideThePresetsFolder)
{
    struct Case { const char* name; const char* fileName; };
    // The order of the rows matters, as they share one folder. The first four names leave nothing
    // usable and fall back to Preset, numbered from (2) on as each name is taken. Likewise
    // "../../escape" is reduced to the same word as "~/escape" before it and so becomes "escape
    // (2)".
    const Case cases[] = {
        { "", "Preset.preset" },
        { ".", "Preset (2).preset" },
        { "..", "Preset (3).preset" },
        { "~", "Preset (4).preset" },
        { "~/escape", "escape.preset" },
        { "../../escape", "escape (2).preset" },
        { "a/b:c\\d", "abcd.preset" },
        { ".hidden", "hidden.preset" },
        { "tab\there", "tabhere.preset" },
        { "  spaced  ", "spaced.preset" },
    };

    auto processor = start();
    auto& library = processor->getPresetsLibrary();
    // JUCE expands a leading tilde to the home folder, so this is where "~/escape" would land if
    // the name were used as a path.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    for (const auto& c : cases)
    {
        bool written = false;
        const int id = library.addUserPreset (c.name, processor->getValueTreeState().copyState(), &written);
        EXPECT_TRUE (written) << c.name;
        const auto file = folder.getChildFile (c.fileName);
        EXPECT_TRUE (file.existsAsFile()) << c.name << " -> " << c.fileName;
        // Cleaning applies to the file name alone: the JSON keeps the tab, the slashes and the
        // outer spaces as they were typed.
        EXPECT_EQ (readJson (file)["presetName"].toString(), juce::String (c.name));
        EXPECT_EQ (library.findPreset (id).name, juce::String (c.name)); // the name itself is kept
    }

    EXPECT_FALSE (home.getChildFile ("escape.preset").exists());
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("escape.preset").exists());
    // Ten names must give ten files; fewer would mean that one save replaced another.
    EXPECT_EQ (presetFileNames().size(), (int) std::size (cases));

    // A long name of four-byte characters still makes a name the file system takes.
    juce::String longName;
    // 200 characters of four bytes make 800 bytes, far past the 255 that common file systems allow
    // for a name.
    for (int i = 0; i < 200; ++i)
        longName << juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8"));
    bool written = false;
    library.addUserPreset (longName, processor->getValueTreeState().copyState(), &written);
    EXPECT_TRUE (written);
}

TEST_F (UserPresetFiles, ASecondPresetOfTheSameNameGetsAFileOfItsOwn)
{
    auto processor = start();
    auto& library = processor->getPresetsLibrary();
    setPlainValue (*processor, "delay1", 1.0f);
    library.addUserPreset ("Twin", processor->getValueTreeState().copyState());
    setPlainValue (*processor, "delay1", 2.0f);
    library.addUserPreset ("Twin", processor->getValueTreeState().copyState());

    // A space sorts before a dot, so the numbered file comes first in the list.
    EXPECT_EQ (presetFileNames(), juce::StringArray ("Twin (2).preset", "Twin.preset"));
    // The first file still holds 1.0, so the second save did not write over it.
    EXPECT_EQ (static_cast<double> (readJson (folder.getChildFile ("Twin.preset"))["delay1"]), 1.0);

    // The comma operator destroys the old processor before the next one is built. The library
    // reference points into the old one and must not be used from here on.
    auto again = (processor.reset(), start());
    EXPECT_EQ (again->getPresetsLibrary().getUserPresets().size(), 2u);
}

TEST_F (UserPresetFiles, UnreadableAndInvalidFilesAreSkippedWithoutUsingAnId)
{
    // Of the files planted here, this one and the array are to become presets; the other eight
    // entries each give the scan a different reason to pass them over.
    ASSERT_TRUE (folder.getChildFile ("good.preset").replaceWithText ("{\"presetName\": \"Good\", \"pitch1\": null, \"delay1\": 3.0}"));
    ASSERT_TRUE (folder.getChildFile ("array.preset").replaceWithText ("[1, 2]"));
    ASSERT_TRUE (folder.getChildFile ("broken.preset").replaceWithText ("{\"presetName\": "));
    ASSERT_TRUE (folder.getChildFile ("empty.preset").create());
    // A parser that calls itself once per bracket would run out of stack at this depth.
    ASSERT_TRUE (folder.getChildFile ("deep.preset").replaceWithText (juce::String::repeatedString ("[", 200000)));
    // This is well-formed JSON, unlike the broken file, so it is its size of over 2 MiB that has
    // to rule it out.
    ASSERT_TRUE (folder.getChildFile ("huge.preset").replaceWithText ("{\"x\": \"" + juce::String::repeatedString ("y", 2 * 1024 * 1024) + "\"}"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("{\"presetName\": \"Text\"}"));
    // The extension matches but the entry is a directory, so the name alone must not decide.
    ASSERT_TRUE (folder.getChildFile ("folder.preset").createDirectory());
    // A link to nothing.
    ASSERT_TRUE (folder.getChildFile ("nowhere.json").createSymbolicLink (folder.getChildFile ("dangling.preset"), false));
    // A pipe would block a reader forever: it must not even be opened.
    ASSERT_EQ (mkfifo (folder.getChildFile ("pipe.preset").getFullPathName().toRawUTF8(), 0600), 0);

    auto processor = start();
    const auto presets = processor->getPresetsLibrary().getUserPresets();
    ASSERT_EQ (presets.size(), 2u);

    std::map<juce::String, PresetsLibrary::PresetEntry> byName;
    for (const auto& p : presets)
        byName[p.name] = p;

    ASSERT_EQ (byName.count ("Good"), 1u);
    ASSERT_EQ (byName.count ("array"), 1u); // not an object: named after its file, no parameters
    EXPECT_EQ (byName["array"].state.getNumChildren(), 0);
    // Compared as a set, because either preset may be listed first. A skipped entry that used up
    // an id would push one of them past 102.
    EXPECT_EQ (std::set<int> ({ presets[0].id, presets[1].id }), (std::set<int> { 101, 102 }));

    // A null value gets the parameter's default in plain units.
    const auto pitch = byName["Good"].state.getChildWithProperty ("id", "pitch1");
    EXPECT_TRUE (pitch.getProperty ("value").isDouble());
    EXPECT_EQ (static_cast<double> (pitch.getProperty ("value")), 0.0);
}

TEST_F (UserPresetFiles, AFailedWriteIsReported)
{
    auto processor = start();
    auto& library = processor->getPresetsLibrary();
    // The folder is not created for the save, so the write has nowhere to go.
    library.setPresetsFolder (folder.getChildFile ("does not exist"));

    // Starts as true, so a call that reported nothing would fail the check.
    bool written = true;
    const int id = library.addUserPreset ("Lost", processor->getValueTreeState().copyState(), &written);
    EXPECT_FALSE (written);
    EXPECT_EQ (id, 101); // the preset is kept for this session all the same

    library.selectPreset (id, true);
    EXPECT_FALSE (library.overwriteCurrentUserPreset (processor->getValueTreeState().copyState()));
}

TEST_F (UserPresetFiles, AScanUnderTheSharedLockRemovesTemporaryFilesOfUnfinishedSaves)
{
    // This is what a save cut off halfway leaves behind: a hidden file with unfinished JSON.
    ASSERT_TRUE (folder.getChildFile (".korvendel-1234abcd.tmp").replaceWithText ("{\"presetName\": \"half"));
    ASSERT_TRUE (folder.getChildFile ("Kept.preset").replaceWithText ("{\"delay1\": 12.0}"));

    auto processor = start();
    // The library is given a pointer to the lock, so the lock is declared first and, as locals go
    // in reverse order, destroyed last.
    SharedDataLock lock ("KorvendelSharedDataLock");
    // The processor supplies the parameter tree here; the scan under test is that of this second
    // library.
    PresetsLibrary library;
    library.init (processor->getValueTreeState(), &lock);

    EXPECT_EQ (presetFileNames(), juce::StringArray ("Kept.preset"));
    ASSERT_EQ (library.getUserPresets().size(), 1u);
    // The file has no presetName, so the preset takes its name from the file.
    EXPECT_EQ (library.getUserPresets()[0].name, "Kept");

    bool written = false;
    library.addUserPreset ("Locked Save", processor->getValueTreeState().copyState(), &written);
    EXPECT_TRUE (written);
    EXPECT_EQ (presetFileNames(), juce::StringArray ("Kept.preset", "Locked Save.preset"));
}

TEST_F (UserPresetFiles, AValueThatIsNotAFiniteNumberLoadsAsTheDefaultAndOthersAreClamped)
{
    // The number -1e999 overflows to minus infinity, so hicut1 must load its default of 20000
    // rather than be clamped to its lower end. Finite values out of range are clamped: 1e300 gives
    // 12 and the text "-40" gives -12.
    ASSERT_TRUE (folder.getChildFile ("odd.preset").replaceWithText (
        "{\"presetName\": \"Odd\", \"pitch1\": \"NaN\", \"delay1\": \"inf\", \"hicut1\": -1e999, \"lfo1\": \"-inf\","
        " \"mono\": \"nan\", \"outLvl\": 1e300, \"inLvl\": \"-40\", \"delay2\": \"250\", \"wetPan1\": 0.5}"));

    auto processor = start();
    auto& library = processor->getPresetsLibrary();
    const int id = library.findPresetIdByName ("Odd", true);
    ASSERT_GT (id, 100);

    // Moves these parameters off their defaults first, so that finding a default afterwards proves
    // the preset set it. A default of 0 is moved to 0.5, and the 20000 of hicut1 to 1000.
    for (const char* moved : { "pitch1", "delay1", "hicut1", "lfo1", "mono" })
        setPlainValue (*processor, moved, defaultValue (*processor, moved) == 0.0f ? 0.5f : 1000.0f);
    library.selectPreset (id, true);

    struct Case { const char* id; float expected; };
    const Case cases[] = {
        { "pitch1", 0.0f }, { "delay1", 0.0f }, { "hicut1", 20000.0f }, { "lfo1", 0.0f }, { "mono", 0.0f },
        { "outLvl", 12.0f }, { "inLvl", -12.0f }, { "delay2", 250.0f }, { "wetPan1", 0.5f },
    };
    for (const auto& c : cases)
    {
        const float normalised = processor->getValueTreeState().getParameter (c.id)->getValue();
        EXPECT_TRUE (std::isfinite (normalised)) << c.id;
        EXPECT_NEAR (plainValue (*processor, c.id), c.expected, 1.0e-3f) << c.id;
    }
}
