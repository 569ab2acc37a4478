// The host's bypass: the input passes as it came in, with the processing path's channel rule.
#include "unit/helpers/AllocationCounter.h"
#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
juce::AudioBuffer<float> sines (int channels, int samples, int start)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (0.6f - 0.2f * static_cast<float> (c)) * std::sin (0.013f * static_cast<float> ((start + i) * (c + 1))));
    return b;
}

/** One bypassed block of the given input (ins channels) in a host's buffer of max (ins, outs)
    channels, whose other channels hold leftovers. */
juce::AudioBuffer<float>& runBypassed (ProcessorHarness& h, const juce::AudioBuffer<float>& input)
{
    const int n = input.getNumSamples();
    h.block.setSize (std::max (h.numOutputs, input.getNumChannels()), n, false, false, true);
    for (int c = 0; c < h.block.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (h.block.getWritePointer (c), 0.9f, n);
    for (int c = 0; c < input.getNumChannels(); ++c)
        h.block.copyFrom (c, 0, input, c, 0, n);
    h.processor->processBlockBypassed (h.block, h.midi);
    return h.block;
}

/** Settings that change the sound a lot, so that anything of the processing would show. */
void colourEverything (ProcessorHarness& h)
{
    h.set ("inLvl", 6.0f);
    h.set ("mono", 1.0f);
    h.set ("dryLvl", -10.0f);
    h.set ("dryPan", 0.8f);
    h.set ("pitch1", 0.5f);
    h.set ("delay2", 300.0f);
    h.set ("feedback2", 70.0f);
}
} // namespace

TEST (Bypass, TheInputPassesUnchangedAndAMonoInputFeedsBothOutputs)
{
    struct Case { int ins, outs; };
    const Case cases[] = { { 1, 2 }, { 2, 2 }, { 1, 1 } };

    for (const auto& c : cases)
    {
        ProcessorHarness h (48000.0, 512, c.ins, c.outs);
        colourEverything (h);
        h.runBlock (sines (c.ins, 512, 0)); // the processing path has run before the bypass
        EXPECT_EQ (h.processor->getLatencySamples(), 0);

        for (int blockIndex = 1; blockIndex <= 4; ++blockIndex)
        {
            const auto input = sines (c.ins, 300, 300 * blockIndex);
            auto& out = runBypassed (h, input);
            ASSERT_EQ (out.getNumChannels(), std::max (c.ins, c.outs));
            for (int ch = 0; ch < c.outs; ++ch)
            {
                const int from = ch < c.ins ? ch : 0; // a mono input feeds every output
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (ch, i), input.getSample (from, i))
                        << c.ins << " in, " << c.outs << " out: channel " << ch << " sample " << i;
            }
        }
    }
}

TEST (Bypass, TheMetersFollowWhatPassesAndNothingIsAllocated)
{
    for (const int ins : { 1, 2 })
    {
        ProcessorHarness h (48000.0, 512, ins, 2);
        h.set ("dryLvl", -32.0f); // the processed output would be quiet
        h.runBlock (sines (ins, 512, 0));

        juce::AudioBuffer<float> input (ins, 256);
        for (int c = 0; c < ins; ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c), c == 0 ? 0.9f : 0.7f, 256); // a rise shows at once

        AllocationCounter counter;
        runBypassed (h, input);
        EXPECT_EQ (counter.count(), 0u);

        const float left = juce::Decibels::gainToDecibels (0.9f);
        const float right = juce::Decibels::gainToDecibels (ins == 2 ? 0.7f : 0.9f);
        EXPECT_NEAR (h.processor->getInputLevelLeft(), left, 1.0e-4f) << ins;
        EXPECT_NEAR (h.processor->getInputLevelRight(), right, 1.0e-4f) << ins;
        EXPECT_NEAR (h.processor->getOutputLevelLeft(), left, 1.0e-4f) << ins;
        EXPECT_NEAR (h.processor->getOutputLevelRight(), right, 1.0e-4f) << ins;
    }
}

TEST (Bypass, SwitchingItOnAndOffIsSeamlessWhereTheProcessingPassesTheInput)
{
    // Modules off, levels at 0 dB, pans centred: processing passes the input too, so a bypass
    // switched on and off between blocks leaves no step of its own in the output.
    ProcessorHarness h (48000.0, 512, 1, 2);
    h.set ("off1", 1.0f);
    h.set ("off2", 1.0f);
    h.runSilentBlock (0);

    int start = 0;
    for (const bool bypassed : { false, true, true, false, true, false, false })
    {
        const auto input = sines (1, 200, start);
        auto& out = bypassed ? runBypassed (h, input) : h.runBlock (input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 200; ++i)
                ASSERT_NEAR (out.getSample (ch, i), input.getSample (0, i), 1.0e-6f)
                    << (bypassed ? "bypassed" : "processed") << " block at " << start << ", channel " << ch;
        start += 200;
    }
}

TEST (Bypass, AfterABypassTheShiftersStartAfreshWithoutWhatCameBefore)
{
    // Module 1 alone, wet only, a second behind: a loud second, then a bypass, then silence. The
    // ring still held the loud second; none of it may come out after the bypass.
    ProcessorHarness h (48000.0, 480, 1, 2);
    h.set ("off2", 1.0f);
    h.set ("dryLvl", -32.0f);
    h.set ("delay1", 1000.0f);
    h.set ("feedback1", 50.0f);
    h.runSilentBlock (0);

    for (int i = 0; i < 100; ++i)
        h.runBlock (sines (1, 480, 480 * i));
    runBypassed (h, juce::AudioBuffer<float> (1, 480)).clear();

    juce::AudioBuffer<float> silence (1, 480);
    silence.clear();
    float peak = 0.0f;
    for (int i = 0; i < 250; ++i) // 2.5 s: past the delay and the whole ring
    {
        auto& out = h.runBlock (silence);
        peak = std::max ({ peak, out.getMagnitude (0, 0, 480), out.getMagnitude (1, 0, 480) });
    }
    EXPECT_EQ (peak, 0.0f);

    // And the shifter works again: a signal comes back out a second later.
    float later = 0.0f;
    for (int i = 0; i < 150; ++i)
        later = std::max (later, h.runBlock (sines (1, 480, 480 * i)).getMagnitude (0, 0, 480));
    EXPECT_GT (later, 0.1f);
}

namespace
{
/** Noise plus a sine per channel, different for each start, so that the ring is full of sound. */
juce::AudioBuffer<float> noisyInput (int channels, int samples, juce::uint32 seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (static_cast<juce::int64> (seed));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, 0.4f * (random.nextFloat() - 0.5f) + 0.4f * std::sin (0.021f * static_cast<float> (i * (c + 2))));
    return b;
}

struct RestartCase
{
    const char* name;
    double sampleRate;
    int maximumBlock;
    int ins, outs;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<int> blocks;                              // block sizes after the bypass, repeated
    std::vector<std::tuple<double, const char*, float>> events; // seconds after the restart, id, value
};

/** Runs the same sound and settings through a processor, bypasses it for bypassBlocks blocks, and
    returns what it gives after the bypass. */
juce::AudioBuffer<float> renderAfterBypass (const RestartCase& c, int bypassBlocks, bool expectSilentRing,
                                            bool expectOldSoundInRing)
{
    ProcessorHarness h (c.sampleRate, c.maximumBlock, c.ins, c.outs);
    for (const auto& [id, value] : c.settings)
        h.set (id, value);

    // Longer than the ring: the ring has wrapped and holds sound everywhere.
    h.render (noisyInput (c.ins, static_cast<int> (1.9 * c.sampleRate), 1), { c.maximumBlock, 37 });

    const auto bypassInput = noisyInput (c.ins, c.maximumBlock, 2);
    for (int k = 0; k < bypassBlocks; ++k)
        runBypassed (h, bypassInput);

    const auto& ring = h.processor->getDelayBuffer();
    float oldSound = 0.0f;
    for (int ch = 0; ch < ring.getNumChannels(); ++ch)
        oldSound = std::max (oldSound, ring.getMagnitude (ch, 0, ring.getNumSamples()));
    if (expectSilentRing)
    {
        EXPECT_EQ (oldSound, 0.0f) << c.name << ": the long bypass leaves the ring silent";
    }
    if (expectOldSoundInRing)
    {
        EXPECT_GT (oldSound, 0.0f) << c.name << ": a short bypass leaves sound in the ring";
    }

    const auto after = noisyInput (c.ins, static_cast<int> (3.6 * c.sampleRate), 3); // past two wraps
    juce::AudioBuffer<float> output (c.outs, after.getNumSamples());
    size_t nextEvent = 0, nextBlock = 0;
    juce::AudioBuffer<float> slice;
    for (int position = 0; position < after.getNumSamples();)
    {
        while (nextEvent < c.events.size() && std::get<0> (c.events[nextEvent]) * c.sampleRate <= position)
        {
            h.set (std::get<1> (c.events[nextEvent]), std::get<2> (c.events[nextEvent]));
            ++nextEvent;
        }
        const int n = std::min (c.blocks[nextBlock++ % c.blocks.size()], after.getNumSamples() - position);
        slice.setSize (c.ins, n, false, false, true);
        for (int ch = 0; ch < c.ins; ++ch)
            slice.copyFrom (ch, 0, after, ch, position, n);
        auto& out = h.runBlock (slice);
        for (int ch = 0; ch < c.outs; ++ch)
            output.copyFrom (ch, position, out, ch, 0, n);
        position += n;
    }
    return output;
}
} // namespace

TEST (Bypass, AfterABypassOfAnyLengthTheSoundIsBitForBitThatOfARestartFromASilentRing)
{
    // The reference is bypassed long enough for its ring to be silent when processing resumes:
    // the fresh start from a silent ring. A short bypass leaves sound in the ring; what follows
    // must be the same to the bit, feedback, wraps of the ring and delay jumps included.
    const std::vector<RestartCase> cases = {
        { "fifth and fourth with feedback", 48000.0, 512, 2, 2,
          { { "pitch1", 7.0f / 12.0f }, { "pitch2", -5.0f / 12.0f }, { "delay1", 100.0f }, { "delay2", 250.0f },
            { "feedback1", 60.0f }, { "feedback2", 40.0f } },
          { 512 }, {} },
        { "the longest delays, ping-pong", 48000.0, 512, 2, 2,
          { { "pitch1", 0.3f }, { "pitch2", -0.2f }, { "delay1", 1500.0f }, { "delay2", 1200.0f },
            { "feedback1", 50.0f }, { "feedback2", 70.0f }, { "pingPong", 1.0f } },
          { 512, 100, 7 }, {} },
        { "vintage, flange, LFO, octaves", 44100.0, 256, 2, 2,
          { { "pitch1", -1.0f }, { "vintage1", 1.0f }, { "lfo1", 2.0f }, { "delay1", 700.0f }, { "feedback1", 40.0f },
            { "pitch2", 1.0f }, { "flange2", 1.0f }, { "delay2", 40.0f }, { "feedback2", 30.0f } },
          { 256 }, {} },
        { "mono, one ring channel for both, feedback to both", 48000.0, 480, 1, 1,
          { { "pitch1", 0.5f }, { "delay1", 30.0f }, { "pitch2", -0.5f }, { "delay2", 1400.0f },
            { "feedback1", 80.0f }, { "fbBoth", 1.0f } },
          { 480 }, {} },
        { "small blocks, long delays, an octave up and down", 48000.0, 16, 2, 2,
          { { "pitch1", 1.0f }, { "delay1", 1000.0f }, { "feedback1", 60.0f }, { "pitch2", -1.0f },
            { "delay2", 1450.0f }, { "feedback2", 60.0f } },
          { 16, 5, 16, 1 }, {} },
        { "delays that jump and glide after the restart", 96000.0, 128, 1, 2,
          { { "pitch1", 0.1f }, { "delay1", 20.0f }, { "pitch2", -0.7f }, { "delay2", 5.0f }, { "feedback2", 50.0f } },
          { 128, 31 },
          { { 0.2, "delay1", 1500.0f }, { 0.5, "delay2", 900.0f }, { 0.9, "delay2", 1500.0f }, { 1.3, "delay1", 0.0f },
            { 1.4, "vintage2", 1.0f }, { 2.0, "delay1", 1300.0f } } },
    };

    for (const auto& c : cases)
    {
        const int longBypass = 200; // clears far more than the whole ring at any of these settings
        const auto reference = renderAfterBypass (c, longBypass, true, false);
        for (const int bypassBlocks : { 1, 4 })
        {
            const auto output = renderAfterBypass (c, bypassBlocks, false, bypassBlocks == 1);
            for (int ch = 0; ch < c.outs; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (std::memcmp (output.getReadPointer (ch, i), reference.getReadPointer (ch, i), sizeof (float)), 0)
                        << c.name << ", bypassed for " << bypassBlocks << " blocks: channel " << ch << ", sample " << i
                        << ": " << output.getSample (ch, i) << " against " << reference.getSample (ch, i);
        }
    }
}
