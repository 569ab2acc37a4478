/*
 * Tests the preset library through a complete processor: stepping through presets, handing out
 * user ids, the modified flag, the two slots and use from several threads. A parameter change
 * reaches the library only once copyState() has written it into the parameter tree, so tests call
 * that before they ask isModified(). The fixture counts change callbacks in a counter that tests
 * set back to zero after their preparations. Built-in presets have the ids 0 to numFactoryPresets,
 * user presets start at 101.
 */
#include "unit/helpers/PresetTestSupport.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>

using namespace PresetTestSupport;

namespace
{
// The processor is held by pointer so that SetUp() can replace it; one test calls SetUp() again to
// start each of its cases with a new library.
struct LibraryFixture : public ::testing::Test
{
    void SetUp() override
    {
        // Comes before the processor is built, so that the new library starts from the folder as
        // this call leaves it.
        freshPresetsFolder();
        processor = std::make_unique<VellumarkAudioProcessor>();
        library().setOnChange ([this] { ++changes; });
    }

    // The callback refers to the fixture, and one test installs one that refers to a local
    // variable. Clearing it here keeps the library from calling into either while the processor is
    // destroyed.
    void TearDown() override { library().setOnChange ({}); }

    PresetsLibrary& library() { return processor->getPresetsLibrary(); }

    /** Adds a user preset holding the current parameters. */
    int addPreset (const juce::String& name)
    {
        return library().addUserPreset (name, processor->getValueTreeState().copyState());
    }

    std::unique_ptr<VellumarkAudioProcessor> processor;
    int changes = 0;
};

using PresetsLibraryRing = LibraryFixture;
using PresetsLibraryState = LibraryFixture;
} // namespace

TEST_F (PresetsLibraryRing, PreviousAndNextRunThroughBothListsAsOneRing)
{
    enum Step { previous, next };
    struct Case { int userPresets; int from; Step step; int expected; };
    constexpr int last = numFactoryPresets; // the last built-in preset's id
    // With two user presets the ring runs 0 to last, then 101, 102 and back to 0; the unused ids
    // in between are skipped. Cases must be sorted by their number of user presets, because the
    // loop below can add presets but does not remove them.
    const Case cases[] = {
        { 0, 0, next, 1 },      { 0, 0, previous, last }, { 0, last, next, 0 }, { 0, 17, previous, 16 },
        { 0, 17, next, 18 },    { 2, last, next, 101 },   { 2, 101, next, 102 }, { 2, 102, next, 0 },
        { 2, 0, previous, 102 }, { 2, 101, previous, last }, { 2, 102, previous, 101 },
    };

    for (const auto& c : cases)
    {
        while ((int) library().getUserPresets().size() < c.userPresets)
            addPreset ("User " + juce::String (library().getUserPresets().size() + 1));

        library().selectPreset (c.from, true);
        c.step == next ? library().selectNextPreset() : library().selectPreviousPreset();
        EXPECT_EQ (library().getCurrentPresetId(), c.expected) << "from " << c.from << " with " << c.userPresets << " user presets";
    }
}

TEST_F (PresetsLibraryState, AChangeMarksThePresetModifiedOnceAndSelectingClearsIt)
{
    library().selectPreset (5, true);
    EXPECT_FALSE (library().isModified());
    // Drops the callbacks caused by the selection, so that only those of the edits are counted.
    changes = 0;

    setPlainValue (*processor, "delay1", 100.0f);
    processor->getValueTreeState().copyState(); // the parameter state writes the change into its tree
    EXPECT_TRUE (library().isModified());
    EXPECT_EQ (changes, 1);

    setPlainValue (*processor, "delay1", 200.0f);
    setPlainValue (*processor, "pitch1", 0.5f);
    processor->getValueTreeState().copyState();
    // The preset was already modified, so two further edits bring no second callback.
    EXPECT_EQ (changes, 1);

    library().selectPreset (5, true); // the same preset again reloads its stored state
    EXPECT_FALSE (library().isModified());
    EXPECT_NEAR (plainValue (*processor, "delay1"), 5.0f, 1.0e-4f);

    changes = 0;
    library().selectPreset (999, false); // no such preset: the default entry
    EXPECT_EQ (library().getCurrentPresetId(), 0);
    EXPECT_EQ (changes, 1);
}

TEST_F (PresetsLibraryState, UserIdsTakeTheLowestFreeId)
{
    // After deleting 101 and 103 only 102 is left, and the next id is 101: gaps are filled from
    // the bottom before the numbers go on upwards.
    struct Case { std::vector<int> deleteIds; int expectedNext; };
    const Case cases[] = {
        { {}, 104 },
        { { 102 }, 102 },
        { { 101, 103 }, 101 },
        { { 103 }, 103 },
    };

    for (const auto& c : cases)
    {
        // Without a new library, presets of the case before would still be there and "a" would not
        // get 101.
        SetUp();
        EXPECT_EQ (addPreset ("a"), 101);
        EXPECT_EQ (addPreset ("b"), 102);
        EXPECT_EQ (addPreset ("c"), 103);

        for (int id : c.deleteIds)
        {
            // Deleting works on the current preset only, so each one has to be selected first.
            library().selectPreset (id, true);
            EXPECT_TRUE (library().deleteCurrentUserPreset());
        }

        // Asked before the next preset is added, since adding takes this id.
        EXPECT_EQ (library().getLowestFreeUserId(), c.expectedNext);
        EXPECT_EQ (addPreset ("d"), c.expectedNext);
    }
}

TEST_F (PresetsLibraryState, DeletingMakesThePreviousEntryCurrentWithoutLoadingIt)
{
    // Each preset stores the parameters at the time it is added: "first" becomes 101 with 111,
    // "second" becomes 102 with 222.
    setPlainValue (*processor, "delay1", 111.0f);
    addPreset ("first");
    setPlainValue (*processor, "delay1", 222.0f);
    addPreset ("second");

    library().selectPreset (102, true);
    changes = 0;
    EXPECT_TRUE (library().deleteCurrentUserPreset());
    EXPECT_EQ (library().getCurrentPresetId(), 101);
    EXPECT_NEAR (plainValue (*processor, "delay1"), 222.0f, 1.0e-3f); // the deleted preset's values stay
    EXPECT_EQ (changes, 0);

    // The settings of "first" were never loaded: saving must not write the deleted preset's
    // values into its file.
    EXPECT_FALSE (library().overwriteCurrentUserPreset (processor->getValueTreeState().copyState()));
    EXPECT_NEAR (library().getUserPresets()[0].state.getChildWithProperty ("id", "delay1").getProperty ("value").operator float(), 111.0f, 1.0e-3f);

    // Deleting the entry is still allowed although overwriting it was refused. With no user preset
    // left, the default entry becomes current, and that one cannot be deleted.
    EXPECT_TRUE (library().deleteCurrentUserPreset());
    EXPECT_EQ (library().getCurrentPresetId(), 0);
    EXPECT_FALSE (library().deleteCurrentUserPreset());

    // Built-in presets refuse both deletion and overwriting, and the refusal leaves the selection
    // where it was.
    library().selectPreset (7, true);
    EXPECT_FALSE (library().deleteCurrentUserPreset());
    EXPECT_FALSE (library().overwriteCurrentUserPreset (processor->getValueTreeState().copyState()));
    EXPECT_EQ (library().getCurrentPresetId(), 7);
}

TEST_F (PresetsLibraryState, OverwritingTheCurrentUserPresetClearsTheModifiedFlag)
{
    const int id = addPreset ("mine");
    library().selectPreset (id, true);
    setPlainValue (*processor, "wetLvl1", -12.0f);
    // Does two jobs: it makes the state to save and writes the edit into the tree, without which
    // the check on the next line would fail.
    const auto state = processor->getValueTreeState().copyState();
    ASSERT_TRUE (library().isModified());

    changes = 0;
    EXPECT_TRUE (library().overwriteCurrentUserPreset (state));
    EXPECT_FALSE (library().isModified());
    EXPECT_EQ (changes, 1);

    // Moves the parameter away, so that the -12 below must come from the stored preset.
    setPlainValue (*processor, "wetLvl1", 0.0f);
    library().selectPreset (id, true);
    EXPECT_NEAR (plainValue (*processor, "wetLvl1"), -12.0f, 1.0e-4f);
}

// Slot 0 is A and slot 1 is B. Leaving a slot stores the current parameters in it, and entering
// one loads what it holds: A keeps 10 while B goes on to 20, and each switch brings back the
// matching value.
TEST_F (PresetsLibraryState, SlotsAAndBFollowTheSwitchSequence)
{
    setPlainValue (*processor, "delay1", 10.0f); // the parameters while in A

    library().switchToSlot (1); // B was empty: nothing changes
    EXPECT_NEAR (plainValue (*processor, "delay1"), 10.0f, 1.0e-4f);
    setPlainValue (*processor, "delay1", 20.0f); // the parameters while in B

    library().switchToSlot (0); // back to what A held at the switch
    EXPECT_NEAR (plainValue (*processor, "delay1"), 10.0f, 1.0e-4f);

    library().switchToSlot (1); // back to what the parameters were when leaving B
    EXPECT_NEAR (plainValue (*processor, "delay1"), 20.0f, 1.0e-4f);

    library().switchToSlot (1); // the current slot: nothing
    EXPECT_EQ (library().getCurrentSlot(), 1);
    EXPECT_EQ (library().getCurrentPresetId(), 0);
}

TEST_F (PresetsLibraryState, CopyingToTheOtherSlotThenSwitchingKeepsTheParameters)
{
    setPlainValue (*processor, "pitch2", -0.25f);
    library().copyStateToOtherSlot();
    setPlainValue (*processor, "pitch2", 0.75f);
    // The second copy replaces the first, so the slot holds 0.75 and no longer -0.25.
    library().copyStateToOtherSlot();
    library().switchToSlot (1);
    EXPECT_NEAR (plainValue (*processor, "pitch2"), 0.75f, 1.0e-5f);
    EXPECT_EQ (library().getCurrentSlot(), 1);
}

TEST_F (PresetsLibraryState, ASlotValueThatIsNotAFiniteNumberLoadsAsTheDefault)
{
    // A parameter that a host set to no number at all is stored that way in the slot.
    for (const char* id : { "pitch1", "delay2", "hicut1", "flange2" })
        processor->getValueTreeState().getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // A finite value beside the others shows that just the unusable ones are replaced on loading.
    setPlainValue (*processor, "wetPan1", -0.5f);
    library().copyStateToOtherSlot();

    // Gives the four parameters finite values again, so that what is checked after the switch
    // comes from the slot.
    for (const char* id : { "pitch1", "delay2", "hicut1", "flange2" })
        setPlainValue (*processor, id, 1.0f);
    library().switchToSlot (1);

    struct Case { const char* id; float expected; };
    const Case cases[] = { { "pitch1", 0.0f }, { "delay2", 0.0f }, { "hicut1", 20000.0f }, { "flange2", 0.0f }, { "wetPan1", -0.5f } };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (std::isfinite (processor->getValueTreeState().getParameter (c.id)->getValue())) << c.id;
        EXPECT_NEAR (plainValue (*processor, c.id), c.expected, 1.0e-4f) << c.id;
    }
}

TEST_F (PresetsLibraryState, TheChangeCallbackRunsOutsideTheLibrarysLock)
{
    // The callback asks the library from another thread and waits for the answer: if the library
    // held its lock while calling back, that thread could never get in.
    bool answered = false;
    library().setOnChange ([this, &answered]
    {
        // std::launch::async forces a separate thread; a deferred call would not start here and
        // wait_for() would not report it as ready.
        auto answer = std::async (std::launch::async, [this] { return library().getCurrentPresetId(); });
        answered = answer.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    });

    std::thread host ([this] { processor->setCurrentProgram (3); });
    // Joined before answered is read, so the read cannot overlap with the host thread's work.
    host.join();
    EXPECT_TRUE (answered);
    EXPECT_EQ (processor->getCurrentProgram(), 3);
}

TEST_F (PresetsLibraryState, HostAndEditorThreadsCanUseTheLibraryAtOnce)
{
    // The host restores and saves state and changes programs on its thread while the editor
    // selects presets and switches slots on another; neither may deadlock or break the lists.
    juce::MemoryBlock saved;
    processor->setCurrentProgram (22);
    processor->getStateInformation (saved);

    std::thread host ([this, &saved]
    {
        for (int i = 0; i < 200; ++i)
        {
            processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            // Runs through 1 to numFactoryPresets and leaves out 0, which would load nothing.
            processor->setCurrentProgram (1 + i % numFactoryPresets);
            juce::MemoryBlock block;
            processor->getStateInformation (block);
        }
    });

    std::thread editor ([this]
    {
        for (int i = 0; i < 200; ++i)
        {
            library().selectNextPreset();
            library().switchToSlot (static_cast<juce::uint8> (i % 2));
            library().copyStateToOtherSlot();
            setPlainValue (*processor, "delay1", static_cast<float> (i));
            processor->getValueTreeState().copyState();
        }
    });

    // Both threads use the fixture, and the host also reads saved, so they must end before these
    // go out of scope.
    host.join();
    editor.join();

    EXPECT_EQ (library().getFactoryPresets().size(), static_cast<size_t> (numFactoryPresets + 1));
    const int id = library().getCurrentPresetId();
    // Which preset ends up current depends on how the threads interleave, so only the range is
    // checked. No user presets were added, so an id above numFactoryPresets would be wrong.
    EXPECT_TRUE (id >= 0 && id <= numFactoryPresets);
}
