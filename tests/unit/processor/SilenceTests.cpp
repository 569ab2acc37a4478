// After the sound stops, the feedback and the high-cut filters decay to exact zero: a host that
// detects silence sees it, and the splice search finds a silent ring.
#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST (Silence, AfterSoundWithFeedbackTheOutputFallsToExactZeroAndStaysThere)
{
    // Flush-to-zero on, as hosts and processBlock set it. There the high-cut at 20 kHz and
    // 192 kHz settled to a constant output near ±3.5e-38 instead of zero, which the feedback kept
    // writing back into the ring; and the ring, the read heads and the filter kept a level of
    // that order going among themselves (a fifth up at 48 kHz).
    struct Case
    {
        const char* name;
        double rate;
        int block;
        std::vector<std::pair<const char*, float>> values;
    };
    const Case cases[] = {
        { "unison", 192000.0, 64, {} },
        { "up and down", 192000.0, 64, { { "pitch1", 0.5f }, { "pitch2", -0.3f } } },
        { "octaves", 192000.0, 64, { { "pitch1", 1.0f }, { "pitch2", -1.0f } } },
        { "down with a delay", 192000.0, 64, { { "pitch2", -0.6f }, { "delay1", 5.0f } } },
        { "high-cut at 8 kHz", 96000.0, 64, { { "pitch1", 0.5f }, { "hicut1", 8000.0f } } },
        { "a fifth up", 48000.0, 512, { { "pitch1", 7.0f / 12.0f }, { "hicut2", 3000.0f } } },
    };
    const double soundSeconds = 2.0, boundSeconds = 2.0, silenceSeconds = 6.0;

    for (const auto& c : cases)
    {
        const juce::ScopedNoDenormals noDenormals;
        ProcessorHarness h (c.rate, c.block);
        h.set ("feedback1", 50.0f);
        h.set ("feedback2", 50.0f);
        for (const auto& [id, value] : c.values)
            h.set (id, value);
        h.runSilentBlock (0);

        juce::Random random (3);
        juce::AudioBuffer<float> input (2, c.block);
        const auto soundBlocks = static_cast<int> (soundSeconds * c.rate) / c.block;
        for (int b = 0; b < soundBlocks; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < c.block; ++i)
                    input.setSample (channel, i, 0.8f * (random.nextFloat() - 0.5f));
            h.runBlock (input);
        }

        // The time after the end of the sound by which the last non-zero output sample came.
        const auto silentBlocks = static_cast<int> (silenceSeconds * c.rate) / c.block;
        int lastAudibleBlock = -1;
        for (int b = 0; b < silentBlocks; ++b)
        {
            const auto& out = h.runSilentBlock (c.block);
            for (int channel = 0; channel < out.getNumChannels(); ++channel)
                for (int i = 0; i < c.block; ++i)
                    if (out.getSample (channel, i) != 0.0f)
                        lastAudibleBlock = b;
        }
        const double silentAfter = (lastAudibleBlock + 1) * c.block / c.rate;
        EXPECT_LE (silentAfter, boundSeconds) << c.name;
        EXPECT_GT (silentAfter, 0.0) << c.name << ": the echoes are heard after the sound";

        // The ring that the modules read and search is silent too.
        const auto& ring = h.processor->getDelayBuffer();
        int nonZero = 0;
        for (int channel = 0; channel < ring.getNumChannels(); ++channel)
            for (int i = 0; i < ring.getNumSamples(); ++i)
                nonZero += ring.getSample (channel, i) != 0.0f ? 1 : 0;
        EXPECT_EQ (nonZero, 0) << c.name;
    }
}
