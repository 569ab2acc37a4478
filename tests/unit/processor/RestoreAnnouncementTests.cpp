// After a state restore the first block tells the host every parameter's value once, so that a
// host's view that still holds values from before the restore is brought up to date. The telling
// changes nothing: no value, no link partner, no preset mark; and it goes to the processor's
// listeners alone (the host's client among them), without a lock or an allocation.
#include "unit/helpers/AllocationCounter.h"
#include "unit/helpers/LockCounter.h"
#include "unit/helpers/ProcessorHarness.h"
#include "unit/helpers/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using namespace PresetTestSupport;

namespace
{
/** Records every parameter change the processor reports to its listeners, as the host's VST3
    client hears it (the client listens to the processor, not to each parameter). */
struct ChangeRecorder : juce::AudioProcessorListener
{
    explicit ChangeRecorder (VellumarkAudioProcessor& p) : processor (p)
    {
        changes.reserve (1024); // recording allocates nothing while a block runs
        processor.addListener (this);
    }

    ~ChangeRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    VellumarkAudioProcessor& processor;
    std::vector<std::pair<int, float>> changes;
};

/** Counts what the parameters tell their own listeners (the parameter state, the editor's
    attachments), from any thread. */
struct ParameterListenerCount : juce::AudioProcessorParameter::Listener
{
    explicit ParameterListenerCount (VellumarkAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterListenerCount() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    VellumarkAudioProcessor& processor;
    std::atomic<int> count { 0 };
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

TEST (RestoreAnnouncement, ReachesOnlyTheProcessorsListenersWithoutALockOrAnAllocationWithTheEditorOpenOrClosed)
{
    // On an audio thread of its own, as in a host: there the editor's attachments would post a
    // message for every parameter they were told about.
    struct Case
    {
        bool editorOpen;
        bool bypassed;
    };
    const Case runs[] = { { false, false }, { true, false }, { false, true }, { true, true } };

    freshPresetsFolder();
    const auto text = savedState (14, { { "pitch1", 1.0f }, { "delay2", 300.0f } });

    for (const auto& run : runs)
    {
        const auto name = juce::String (run.editorOpen ? "editor open, " : "editor closed, ")
                          + (run.bypassed ? "bypassed" : "processed");
        ProcessorHarness h (48000.0, 512, 1, 2);
        auto& processor = *h.processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (run.editorOpen)
            editor.reset (processor.createEditor());
        ASSERT_EQ (editor != nullptr, run.editorOpen);

        processor.setCurrentProgram (5);
        h.runSilentBlock();
        h.runSilentBlock();
        setStateText (processor, text);
        const auto restored = normalisedValues (processor);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the restore's own updates

        ChangeRecorder recorder (processor);
        ParameterListenerCount parameterListeners (processor);
        std::size_t allocations = 0, locks = 0;
        std::thread audioThread ([&] {
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            AllocationCounter allocationCounter;
            LockCounter lockCounter;
            if (run.bypassed)
                processor.processBlockBypassed (block, h.midi);
            else
                processor.processBlock (block, h.midi);
            allocations = allocationCounter.count();
            locks = lockCounter.count();
        });
        audioThread.join();

        EXPECT_EQ (allocations, 0u) << name;
        if (LockCounter::isAvailable())
        {
            EXPECT_EQ (locks, 0u) << name;
        }
        EXPECT_EQ (parameterListeners.count.load(), 0) << name;

        std::vector<int> counts (restored.size(), 0);
        for (const auto& [index, value] : recorder.changes)
        {
            ASSERT_GE (index, 0) << name;
            ASSERT_LT (static_cast<size_t> (index), restored.size()) << name;
            ++counts[static_cast<size_t> (index)];
            EXPECT_EQ (value, restored[static_cast<size_t> (index)]) << name << ", parameter " << index;
        }
        EXPECT_EQ (counts, std::vector<int> (restored.size(), 1)) << name;

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

TEST (RestoreAnnouncement, AListenerThatLeftIsNotToldAndOneAddedTwiceIsToldOnce)
{
    freshPresetsFolder();
    const auto text = savedState (14, { { "pitch1", 1.0f } });

    ProcessorHarness h (48000.0, 512, 1, 2);
    auto& processor = *h.processor;
    h.runSilentBlock();

    ChangeRecorder left (processor), twice (processor), reference (processor);
    processor.addListener (&twice);
    processor.removeListener (&left);

    setStateText (processor, text);
    h.runSilentBlock();
    EXPECT_TRUE (left.changes.empty());
    EXPECT_GE (reference.changes.size(), processor.getParameters().size());
    EXPECT_EQ (twice.changes, reference.changes);
    processor.addListener (&left); // its destructor removes it again
}
