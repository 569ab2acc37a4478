// The mix's gains as the cache keeps them from block to block, against gains computed afresh.
#include "unit/helpers/BareProcessor.h"
#include "dsp/MixGainCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const char* const ids[] = { "in", "out", "dry", "dryPan", "wet1", "wetPan1", "wet2", "wetPan2" };

struct MixFixture : public BareProcessor
{
    MixFixture() : state (*this, nullptr, "STATE", makeLayout())
    {
        for (size_t i = 0; i < std::size (ids); ++i)
            readers[i].bind (state, ids[i]);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (const char* id : ids)
        {
            const bool pan = juce::String (id).contains ("Pan");
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID { id, 1 }, id,
                pan ? juce::NormalisableRange<float> (-1.0f, 1.0f, 0.0f, 1.0f) : juce::NormalisableRange<float> (-32.0f, 12.0f, 0.1f, 1.0f),
                0.0f));
        }
        return layout;
    }

    MixGainCache::Readers cacheReaders() const
    {
        return { &readers[0], &readers[1], &readers[2], &readers[3], { &readers[4], &readers[6] }, { &readers[5], &readers[7] } };
    }

    void set (int index, float plain)
    {
        auto* p = state.getParameter (ids[index]);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    void update()
    {
        for (auto& r : readers)
            r.update();
    }

    juce::AudioProcessorValueTreeState state;
    FloatParameterReader readers[8];
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

void expectSameGains (const MixGainCache::Gains& a, const MixGainCache::Gains& b, const std::string& what)
{
    for (int side = 0; side < 2; ++side)
    {
        EXPECT_TRUE (sameBits (a.dry[side].start, b.dry[side].start) && sameBits (a.dry[side].end, b.dry[side].end))
            << what << ", dry side " << side;
        for (int j = 0; j < 2; ++j)
            EXPECT_TRUE (sameBits (a.wet[j][side].start, b.wet[j][side].start) && sameBits (a.wet[j][side].end, b.wet[j][side].end))
                << what << ", module " << j << " side " << side;
    }
}
} // namespace

TEST (MixGainCache, GivesTheGainsComputedAfreshInEveryBlockWhateverChangedBefore)
{
    // Each step: the parameters to set (index, plain value) before the block's update, how many
    // extra updates run before the block asks for its gains (a poll the mix did not see), and the
    // block's output channels.
    struct Step { std::vector<std::pair<int, float>> set; int extraUpdates; int outputs; };
    const Step steps[] = {
        { {}, 0, 2 },                                   // the first block after binding: all changed
        { {}, 0, 2 },                                   // steady
        { {}, 0, 2 },                                   // the set of the block before serves
        { { { 1, -6.0f } }, 0, 2 },                     // the output level ramps
        { {}, 0, 2 },                                   // and holds
        { {}, 0, 2 },
        { { { 3, 0.4f }, { 5, -0.7f } }, 0, 2 },        // pans
        { { { 3, -0.2f } }, 0, 2 },                     // a pan again, while the other holds
        { { { 3, 0.4f } }, 0, 2 },                      // and back
        { {}, 0, 2 },
        { { { 6, -32.0f } }, 0, 2 },                    // a module to silence
        { {}, 0, 1 },                                   // one output channel: no pan
        { {}, 0, 1 },
        { { { 5, 0.3f } }, 0, 1 },                      // a pan moves meanwhile
        { {}, 0, 1 },
        { {}, 0, 2 },                                   // and two again
        { {}, 0, 2 },
        { { { 4, 3.0f } }, 1, 2 },                      // a change the mix did not see (polled twice)
        { {}, 0, 2 },
        { { { 2, -12.0f } }, 0, 2 },
        { { { 2, 0.0f } }, 1, 2 },                      // changed back unseen
        { {}, 0, 2 },
        { { { 0, 6.0f } }, 0, 2 },                      // the input level has its own gain
        { {}, 0, 2 },
    };

    MixFixture fixture;
    MixGainCache cache;
    cache.setReaders (fixture.cacheReaders());

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        for (const auto& [index, value] : s.set)
            fixture.set (index, value);
        fixture.update();
        for (int k = 0; k < s.extraUpdates; ++k)
            fixture.update();

        const auto& kept = cache.mixGains (s.outputs);
        const auto keptInput = cache.inputGain();

        MixGainCache fresh;
        fresh.setReaders (fixture.cacheReaders());
        expectSameGains (kept, fresh.mixGains (s.outputs), "step " + std::to_string (i));
        const auto freshInput = fresh.inputGain();
        EXPECT_TRUE (sameBits (keptInput.start, freshInput.start) && sameBits (keptInput.end, freshInput.end)) << "step " << i;
    }
}

TEST (MixGainCache, RampsFromThePreviousValuesGainsAndAppliesTheOutputLevelToEveryPath)
{
    MixFixture fixture;
    MixGainCache cache;
    cache.setReaders (fixture.cacheReaders());
    fixture.update();
    cache.mixGains (2);

    fixture.set (1, -6.0f); // output
    fixture.set (4, -12.0f); // module 1's wet level
    fixture.update();
    const auto& g = cache.mixGains (2);

    const float out = MixGainCache::levelToGain (-6.0f), wet = MixGainCache::levelToGain (-12.0f);
    EXPECT_FLOAT_EQ (g.dry[0].start, 1.0f);
    EXPECT_FLOAT_EQ (g.dry[0].end, out);
    EXPECT_FLOAT_EQ (g.wet[0][1].start, 1.0f);
    EXPECT_FLOAT_EQ (g.wet[0][1].end, wet * out);
    EXPECT_FLOAT_EQ (g.wet[1][0].end, out);
    EXPECT_EQ (MixGainCache::levelToGain (-32.0f), 0.0f);
}
