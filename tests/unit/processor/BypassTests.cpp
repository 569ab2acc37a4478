// The host's bypass: the input passes as it came in, with the processing path's channel rule.
#include "unit/helpers/AllocationCounter.h"
#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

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
