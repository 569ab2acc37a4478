// Restarting a ring from silence a stretch at a time: what a reader asks for is silent (or was
// written since the restart), and nothing written since the restart is ever cleared.
#include "dsp/LazyRingClear.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
/** A ring of one channel or two, full of old sound, and which of its positions were written since
    the restart. */
struct RingModel
{
    RingModel (int length, int channels) : ring (channels, length), fresh (static_cast<size_t> (length), false)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                ring.setSample (c, i, 0.5f + 0.001f * static_cast<float> (i) + static_cast<float> (c));
    }

    int length() const { return ring.getNumSamples(); }
    int positionAt (int distance) const { return ((writePosition - distance) % length() + length()) % length(); }

    /** Silent, or written since the restart, at this distance behind the write position. */
    bool isValidAt (int distance) const
    {
        const int p = positionAt (distance);
        if (fresh[static_cast<size_t> (p)])
            return true;
        for (int c = 0; c < ring.getNumChannels(); ++c)
            if (ring.getSample (c, p) != 0.0f)
                return false;
        return true;
    }

    void write (int n)
    {
        for (int k = 0; k < n; ++k)
        {
            const int p = (writePosition + k) % length();
            for (int c = 0; c < ring.getNumChannels(); ++c)
                ring.setSample (c, p, -1.0f - static_cast<float> (written % 97));
            fresh[static_cast<size_t> (p)] = true;
            ++written;
        }
        writePosition = (writePosition + n) % length();
    }

    /** Whatever was written since the restart still holds what was written. */
    bool freshSamplesKept() const
    {
        for (int p = 0; p < length(); ++p)
            if (fresh[static_cast<size_t> (p)])
                for (int c = 0; c < ring.getNumChannels(); ++c)
                    if (! (ring.getSample (c, p) <= -1.0f))
                        return false;
        return true;
    }

    juce::AudioBuffer<float> ring;
    std::vector<bool> fresh;
    int writePosition = 0;
    int written = 0;
};
} // namespace

TEST (LazyRingClear, ClearsExactlyWhatAReaderFarBehindAsksForAndFollowsTheWritePosition)
{
    RingModel model (100, 2);
    model.writePosition = 10;
    LazyRingClear clear;
    clear.reset (100);
    EXPECT_TRUE (clear.isComplete());

    clear.restart();
    EXPECT_FALSE (clear.isComplete());

    // A block of 4 whose reads lie 40 to 60 behind each sample's newest input: distances 37 to
    // 60 behind the write position, ring positions 50 to 73.
    clear.prepareReads (model.ring, model.writePosition, 4, 40, 60);
    for (int p = 0; p < 100; ++p)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (model.ring.getSample (c, p) == 0.0f, p >= 50 && p <= 73) << "position " << p;
    EXPECT_EQ (clear.getNearValid(), 0);
    EXPECT_EQ (clear.getFarStart(), 37);
    EXPECT_EQ (clear.getFarEnd(), 60);

    model.write (4);
    clear.advance (4);
    EXPECT_EQ (clear.getNearValid(), 4);
    EXPECT_EQ (clear.getFarStart(), 41);
    EXPECT_EQ (clear.getFarEnd(), 64);

    // The next block's reads join the far stretch: only the 4 new distances are cleared.
    clear.prepareReads (model.ring, model.writePosition, 4, 40, 60);
    EXPECT_EQ (clear.getFarStart(), 37);
    EXPECT_EQ (clear.getFarEnd(), 64);
    for (int d = 37; d <= 64; ++d)
        EXPECT_TRUE (model.isValidAt (d)) << d;
    EXPECT_FALSE (model.isValidAt (36));
    EXPECT_FALSE (model.isValidAt (65));

    // Clearing behind the write position, as a bypassed block does, meets the far stretch.
    clear.clearBehind (model.ring, model.writePosition, 40);
    EXPECT_EQ (clear.getNearValid(), 64);
    EXPECT_GT (clear.getFarStart(), clear.getFarEnd());
    for (int d = 1; d <= 64; ++d)
        EXPECT_TRUE (model.isValidAt (d)) << d;
    EXPECT_TRUE (model.freshSamplesKept());

    // Written all round, the ring is complete again.
    model.write (40);
    clear.advance (40);
    EXPECT_TRUE (clear.isComplete());
}

TEST (LazyRingClear, WhateverComesEveryReadIsValidAndNothingWrittenSinceTheRestartIsCleared)
{
    std::mt19937 random (5);
    for (int round = 0; round < 200; ++round)
    {
        const int length = 20 + static_cast<int> (random() % 180);
        RingModel model (length, 1 + static_cast<int> (random() % 2));
        model.writePosition = static_cast<int> (random() % static_cast<unsigned> (length));
        LazyRingClear clear;
        clear.reset (length);
        clear.restart();

        for (int step = 0; step < 60; ++step)
        {
            const auto what = random() % 6;
            if (what == 0)
            {
                const int count = 1 + static_cast<int> (random() % static_cast<unsigned> (length / 3 + 1));
                clear.clearBehind (model.ring, model.writePosition, count);
            }
            else
            {
                const int n = 1 + static_cast<int> (random() % 8);
                const int farthest = static_cast<int> (random() % static_cast<unsigned> (length - n));
                const int nearest = static_cast<int> (random() % static_cast<unsigned> (farthest + 1));
                clear.prepareReads (model.ring, model.writePosition, n, nearest, farthest);
                for (int i = 0; i < n; ++i)
                {
                    for (int d = nearest; d <= farthest; ++d)
                    {
                        if (d - i >= 1) // what sample i reads, behind its newest input
                        {
                            ASSERT_TRUE (model.isValidAt (d - i))
                                << "round " << round << ", step " << step << ": distance " << d - i;
                        }
                    }
                }
                model.write (n);
                clear.advance (n);
            }

            // What the tracker holds valid is valid.
            for (int d = 1; d <= clear.getNearValid(); ++d)
                ASSERT_TRUE (model.isValidAt (d)) << "round " << round << ", step " << step << ", near " << d;
            for (int d = clear.getFarStart(); d <= clear.getFarEnd(); ++d)
                ASSERT_TRUE (model.isValidAt (d)) << "round " << round << ", step " << step << ", far " << d;
            ASSERT_TRUE (model.freshSamplesKept()) << "round " << round << ", step " << step;
        }
    }
}
