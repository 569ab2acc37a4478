// After a state restore the first block tells the host every parameter's value once, so that a
// host's view that still holds values from before the restore is brought up to date. The telling
// changes nothing: no value, no link partner, no preset mark.
#include "unit/helpers/AllocationCounter.h"
#include "unit/helpers/ProcessorHarness.h"
#include "unit/helpers/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace PresetTestSupport;

namespace
{
/** Records every value change a parameter reports to its listeners, as the VST3 client hears it. */
struct ChangeRecorder : juce::AudioProcessorParameter::Listener
{
    explicit ChangeRecorder (VellumarkAudioProcessor& p) : processor (p)
    {
        changes.reserve (1024); // recording allocates nothing while a block runs
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ChangeRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float value) override { changes.emplace_back (index, value); }
    void parameterGestureChanged (int, bool) override {}

    VellumarkAudioProcessor& processor;
    std::vector<std::pair<int, float>> changes;
};

std::vector<float> normalisedValues (VellumarkAudioProcessor& processor)
{
    std::vector<float> result;
    for (auto* parameter : processor.getParameters())
        result.push_back (parameter->getValue());
    return result;
}

/** A saved state: a built-in program and some changes on top, saved after a few blocks, so that
    linked values have reached their partners as in a running session. */
juce::String savedState (int program, const std::vector<std::pair<const char*, float>>& changes)
{
    ProcessorHarness source (48000.0, 512, 1, 2);
    source.processor->setCurrentProgram (program);
    for (const auto& [id, value] : changes)
        source.set (id, value);
    source.runSilentBlock();
    source.runSilentBlock();
    return stateText (*source.processor);
}

struct Case
{
    const char* name;
    int programBefore;                                 // what the host selected before the restore
    std::vector<std::pair<const char*, float>> before; // and changed on top of it
    int savedProgram;
    std::vector<std::pair<const char*, float>> saved;
    bool linked; // linked values changed by the restore are set again, to the same values, by the link
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        { "program 14 selected first, changed 14 restored", 14, {}, 14, { { "pitch1", 1.0f }, { "outLvl", 0.0f } }, false },
        { "program 5 selected first, changed 5 restored", 5, {}, 5, { { "pitch1", 1.0f } }, false },
        { "no program, changed default restored", 0, {}, 0, { { "pitch1", 1.0f }, { "outLvl", -6.0f } }, false },
        { "changes before, unchanged program restored", 19, { { "pitch2", -0.5f }, { "dryLvl", -12.0f } }, 19, {}, false },
        { "linked before, linked state restored", 0, { { "link", 1.0f } }, 0, { { "link", 1.0f }, { "pitch1", 0.25f } }, true },
        { "reverse linked before, reverse linked state restored", 0, { { "revLink", 1.0f }, { "panLink", 1.0f } },
          0, { { "revLink", 1.0f }, { "panLink", 1.0f }, { "wetPan1", -0.5f } }, true },
    };
    return table;
}
} // namespace

TEST (RestoreAnnouncement, TheFirstBlockAfterARestoreTellsEveryRestoredValueOnceAndTheNextNothing)
{
    for (const auto& c : cases())
    {
        freshPresetsFolder();
        const auto text = savedState (c.savedProgram, c.saved);

        ProcessorHarness h (48000.0, 512, 1, 2);
        auto& processor = *h.processor;
        processor.setCurrentProgram (c.programBefore);
        for (const auto& [id, value] : c.before)
            h.set (id, value);
        h.runSilentBlock();
        h.runSilentBlock(); // switches and links settled

        setStateText (processor, text);
        const auto restored = normalisedValues (processor);
        const bool restoredModified = processor.getPresetsLibrary().isModified();
        const int restoredProgram = processor.getCurrentProgram();

        ChangeRecorder recorder (processor);
        {
            AllocationCounter counter;
            h.runSilentBlock();
            EXPECT_EQ (counter.count(), 0u) << c.name;
        }
        const auto firstBlock = recorder.changes;
        recorder.changes.clear();
        h.runSilentBlock();

        // Nothing moved: not the values, not a link partner, not the preset's mark.
        EXPECT_EQ (normalisedValues (processor), restored) << c.name;
        processor.getValueTreeState().copyState(); // brings the tree up to date, as a save would
        EXPECT_EQ (processor.getPresetsLibrary().isModified(), restoredModified) << c.name;
        EXPECT_EQ (processor.getCurrentProgram(), restoredProgram) << c.name;
        EXPECT_TRUE (recorder.changes.empty()) << c.name << ": the second block told " << recorder.changes.size();

        // Every parameter is told once, with its restored value. Under a link, a partner's value
        // that the restore changed is also set again to the same value by the link itself.
        std::vector<int> counts (restored.size(), 0);
        for (const auto& [index, value] : firstBlock)
        {
            ASSERT_GE (index, 0);
            ASSERT_LT (static_cast<size_t> (index), restored.size());
            ++counts[static_cast<size_t> (index)];
            EXPECT_EQ (value, restored[static_cast<size_t> (index)]) << c.name << ", parameter " << index;
        }
        for (size_t i = 0; i < counts.size(); ++i)
        {
            if (c.linked)
                EXPECT_GE (counts[i], 1) << c.name << ", parameter " << i;
            else
                EXPECT_EQ (counts[i], 1) << c.name << ", parameter " << i;
        }
    }
}

TEST (RestoreAnnouncement, StateThatIsNotRestoredAndProgramChangesTellNothing)
{
    ProcessorHarness h (48000.0, 512, 1, 2);
    auto& processor = *h.processor;
    h.runSilentBlock();

    ChangeRecorder recorder (processor);
    setStateText (processor, "not a state");
    h.runSilentBlock();
    EXPECT_TRUE (recorder.changes.empty());

    processor.setCurrentProgram (14);
    recorder.changes.clear(); // the program's own changes
    h.runSilentBlock();
    EXPECT_TRUE (recorder.changes.empty());
}

TEST (RestoreAnnouncement, AFirstBlockThatIsBypassedTellsTheRestoredValuesToo)
{
    freshPresetsFolder();
    const auto text = savedState (14, { { "pitch1", 1.0f } });

    ProcessorHarness h (48000.0, 512, 1, 2);
    auto& processor = *h.processor;
    processor.setCurrentProgram (14);
    h.runSilentBlock();
    h.runSilentBlock();
    setStateText (processor, text);
    const auto restored = normalisedValues (processor);

    ChangeRecorder recorder (processor);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    processor.processBlockBypassed (block, h.midi);
    std::vector<int> counts (restored.size(), 0);
    for (const auto& [index, value] : recorder.changes)
    {
        ++counts[static_cast<size_t> (index)];
        EXPECT_EQ (value, restored[static_cast<size_t> (index)]) << "parameter " << index;
    }
    EXPECT_EQ (counts, std::vector<int> (restored.size(), 1));

    recorder.changes.clear();
    h.runSilentBlock();
    EXPECT_TRUE (recorder.changes.empty());
    EXPECT_EQ (normalisedValues (processor), restored);
}
