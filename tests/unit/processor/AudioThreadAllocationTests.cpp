// The audio thread allocates nothing: every block, with parameter changes, timing switches,
// links and splices, runs without a single call of operator new.
#include "unit/helpers/AllocationCounter.h"
#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

TEST (AudioThread, BlocksAllocateNothingWhateverChangesBetweenThem)
{
    ProcessorHarness h (48000.0, 1024);
    h.runSilentBlock (512);

    juce::Random random (4);
    juce::AudioBuffer<float> block (2, 1024);
    juce::MidiBuffer midi;

    // Each step changes something between two blocks, as a user or the host would.
    const std::vector<std::pair<const char*, float>> changes = {
        { "pitch1", 0.5f },    { "delay2", 700.0f },  { "vintage1", 1.0f }, { "link", 1.0f },
        { "pitch1", -0.25f },  { "flange2", 1.0f },   { "lfo1", 3.0f },     { "revLink", 1.0f },
        { "feedback1", 80.0f }, { "pingPong", 1.0f }, { "fbBoth", 1.0f },   { "vintage1", 0.0f },
        { "off2", 1.0f },      { "off2", 0.0f },      { "hicut1", 800.0f }, { "mono", 1.0f },
        { "inLvl", 6.0f },     { "dryPan", -0.5f },   { "wetPan2", 0.7f },  { "delay1", 1500.0f },
    };

    for (const auto& [id, value] : changes)
    {
        h.set (id, value);
        for (int repeat = 0; repeat < 8; ++repeat)
        {
            const int n = 1 + random.nextInt (1024);
            block.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, random.nextFloat() - 0.5f);

            AllocationCounter counter;
            h.processor->processBlock (block, midi);
            ASSERT_EQ (counter.count(), 0u) << "after " << id << " = " << value << ", block of " << n;
        }
    }
}
