#include "dsp/LagrangeInterpolation.h"
#include "dsp/ReadHead.h"
#include "dsp/ReadKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace
{
constexpr int longestStretch = 128;

/** Restores the kernels' own choice when a test ends. */
struct VectorKernelsChoice
{
    ~VectorKernelsChoice() { Utils::ReadKernels::allowVectorKernels (true); }
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** What a module hands a head, sample by sample: the write index moves on one per sample (round
    the ring), the newest sample lies the delay ahead of it, and the step is the pitch ratio,
    swung by an LFO when one runs. */
struct Feed
{
    std::vector<float> ring;
    std::vector<int> writeIndices, newestIndices;
    std::vector<float> steps;
};

Feed makeFeed (int ringLength, int firstWriteIndex, int delay, float ratio, float lfoOctaves, int numSamples)
{
    Feed feed;
    std::mt19937 generator (static_cast<unsigned> (ringLength + firstWriteIndex));
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    feed.ring.resize (static_cast<size_t> (ringLength));
    for (auto& v : feed.ring)
        v = noise (generator);

    for (int k = 0; k < numSamples; ++k)
    {
        const int writeIndex = (firstWriteIndex + k) % ringLength;
        feed.writeIndices.push_back (writeIndex);
        feed.newestIndices.push_back ((writeIndex + delay) % ringLength);
        const double swing = lfoOctaves * std::sin (0.013 * k);
        feed.steps.push_back (ratio * static_cast<float> (std::pow (2.0, swing)));
    }
    return feed;
}

/** Why a plain stretch ended where it did, told from what the head does at that sample. */
enum Ending
{
    stateChanges,  // the head fades in to playing, starts to fade, or ends its fade-out
    ringEnd,       // the interpolation's nodes wrap the ring's ends
    newestReached, // the nodes reach past the newest sample (the head holds there)
    plainRead,     // a fading-out head reads the plain sample near its write index
    fadePending,   // the head waits for its fade-out to start
    runEnd         // the stretch took every sample it was given
};

/** The positions the per-sample head takes, the stretch's planned ones against them. */
struct Reach
{
    int index, writeIndex, newestIndex, ringLength;

    /** How far position p lies ahead of index i the short way round the ring. */
    int ahead (int p, int i) const
    {
        int d = p - i;
        if (d > ringLength / 2)
            d -= ringLength;
        if (d < -ringLength / 2)
            d += ringLength;
        return d;
    }
};

std::set<Ending> endingsOf (const ReadHead& before, const ReadHead& after, const Reach& r)
{
    std::set<Ending> endings;
    if (after.getState() != before.getState())
        endings.insert (stateChanges);
    if (before.getState() == ReadHead::FadePending)
        endings.insert (fadePending);
    if (r.index < 2 || r.index >= r.ringLength - 2)
        endings.insert (ringEnd);
    int delay = r.newestIndex - r.writeIndex;
    if (delay < 0)
        delay += r.ringLength;
    if (r.ahead (r.index + 2, r.writeIndex) > delay)
        endings.insert (newestReached);
    if (before.getState() == ReadHead::FadingOut && r.ahead (r.writeIndex, r.index) <= 2)
        endings.insert (plainRead);
    return endings;
}

struct Scenario
{
    const char* name;
    float ratio;
    float lfoOctaves;
    int ringLength;
    int firstWriteIndex;
    int startBehind; // the head starts this far behind the first write index
    int delay;       // the newest sample lies this far ahead of the write index
    int spliceLength;
    int fadeLength;
    std::set<Ending> endings; // each must end at least one stretch
    std::set<ReadHead::State> states; // each must start at least one stretch
};
} // namespace

TEST (ReadHeadStretch, PlannedReadsAreThePerSampleReadsToTheBitAndEndOnlyWhereAReadIsSpecial)
{
    // From every sample of a head's life (fading in, playing, fading out, idle), stretches of 1 to
    // 128 samples are planned and read through the kernels, and a copy of the head reads the same
    // samples one by one: the samples, the positions and the states must agree to the bit, and a
    // stretch that stops short must stop at a sample the head reads in a special way.
    const VectorKernelsChoice restore;
    using S = ReadHead;
    const Scenario scenarios[] = {
        { "an octave up: fades in, plays, fades at the near distance, reaches the write index",
          2.0f, 0.0f, 9000, 3000, 900, 40, 600, 300, { stateChanges, plainRead, fadePending, runEnd },
          { S::FadingIn, S::Playing, S::FadingOut, S::Idle } },
        { "two octaves down: falls behind to the far distance and fades out slowly",
          0.25f, 0.0f, 9000, 3000, 100, 0, 600, 300, { stateChanges, fadePending, runEnd },
          { S::FadingIn, S::Playing, S::FadingOut } },
        { "a fifth down with an LFO swinging an octave", 0.667f, 1.0f, 9000, 5000, 650, 12, 600, 300,
          { stateChanges, runEnd }, { S::FadingIn, S::Playing, S::FadingOut } },
        { "an LFO from one octave down to one up", 1.0f, 1.0f, 9000, 5000, 650, 3, 600, 300, { stateChanges, runEnd },
          { S::FadingIn, S::Playing, S::FadingOut } },
        { "unison: plays on at a fixed distance", 1.0f, 0.0f, 9000, 100, 700, 0, 600, 300, { stateChanges, runEnd },
          { S::FadingIn, S::Playing } },
        { "crossing the ring's end while fading in and playing", 1.5f, 0.0f, 2500, 2400, 700, 5, 600, 300,
          { stateChanges, ringEnd, runEnd }, { S::FadingIn, S::Playing } },
        { "crossing the ring's end while fading out", 0.5f, 0.0f, 2500, 1950, 400, 5, 600, 300,
          { stateChanges, ringEnd, runEnd }, { S::FadingOut } },
        { "fading in near the write index with no delay: holds at the newest sample", 2.0f, 0.0f, 9000, 3000, 60, 0,
          600, 300, { newestReached, runEnd }, { S::FadingIn } },
        { "a fast LFO about an octave up with a long fade", 2.0f, 0.5f, 9000, 3000, 1300, 0, 1500, 1200,
          { stateChanges, runEnd }, { S::FadingIn, S::FadingOut } },
    };

    const Utils::LagrangeInterpolator interpolator;
    const int numSamples = 4000;

    for (const bool vector : { true, false })
    {
        Utils::ReadKernels::allowVectorKernels (vector);
        for (const auto& scenario : scenarios)
        {
            SCOPED_TRACE (std::string (scenario.name) + (vector ? " (vector reads)" : " (scalar reads)"));
            const Feed feed = makeFeed (scenario.ringLength, scenario.firstWriteIndex, scenario.delay, scenario.ratio,
                                        scenario.lfoOctaves, numSamples + longestStretch);
            const float* ring = feed.ring.data();

            ReadHead head;
            head.reserveWindow (scenario.fadeLength);
            head.startFadeIn (ring, scenario.ringLength,
                              (scenario.firstWriteIndex - scenario.startBehind + scenario.ringLength) % scenario.ringLength,
                              scenario.spliceLength, scenario.fadeLength);

            std::set<Ending> endingsSeen;
            std::set<ReadHead::State> statesSeen;
            int samplesInStretches = 0;

            for (int start = 0; start < numSamples; ++start)
            {
                const int count = 1 + (start * 37) % longestStretch;
                int indices[longestStretch];
                float fractions[longestStretch], gains[longestStretch], reads[longestStretch];
                double positions[longestStretch + 1];
                const ReadHead::PlainReads plan { indices, fractions, gains, positions };

                ReadHead planned = head;
                const int length = planned.planPlainReads (feed.writeIndices[static_cast<size_t> (start)],
                                                           feed.newestIndices[static_cast<size_t> (start)],
                                                           feed.steps.data() + start, count, interpolator.getLookAhead(), plan);
                ASSERT_GE (length, 0);
                ASSERT_LE (length, count);
                if (length > 0)
                {
                    statesSeen.insert (head.getState());
                    samplesInStretches += length;
                    if (head.getState() == ReadHead::Idle)
                        std::fill (reads, reads + length, 0.0f);
                    else
                        Utils::ReadKernels::lagrangeReads (ring, indices, fractions,
                                                           head.getState() == ReadHead::Playing ? nullptr : gains, length,
                                                           reads);
                    planned.takePlainReads (length, plan, feed.writeIndices[static_cast<size_t> (start + length - 1)],
                                            feed.newestIndices[static_cast<size_t> (start + length - 1)]);
                }

                ReadHead single = head;
                for (int k = 0; k < length; ++k)
                {
                    const auto at = static_cast<size_t> (start + k);
                    single.setWriteIndex (feed.writeIndices[at]);
                    single.setNewestIndex (feed.newestIndices[at]);
                    const float y = single.readSample (feed.steps[at], interpolator);
                    ASSERT_TRUE (sameBits (y, reads[k])) << "from sample " << start << ", sample " << k << " of "
                                                         << length << ": " << y << " against " << reads[k];
                    ASSERT_EQ (single.getState(), head.getState()) << "from sample " << start << ", sample " << k;
                }
                if (length > 0)
                {
                    ASSERT_EQ (planned.getReadPosition(), single.getReadPosition()) << "from sample " << start;
                    ASSERT_EQ (planned.getWriteIndex(), single.getWriteIndex());
                    ASSERT_EQ (planned.getState(), single.getState());
                }

                if (length < count)
                {
                    // The sample after the stretch: what the head does there.
                    const auto at = static_cast<size_t> (start + length);
                    const Reach reach { static_cast<int> (single.getReadPosition()), feed.writeIndices[at],
                                        feed.newestIndices[at], scenario.ringLength };
                    const ReadHead before = single;
                    single.setWriteIndex (feed.writeIndices[at]);
                    single.setNewestIndex (feed.newestIndices[at]);
                    single.readSample (feed.steps[at], interpolator);
                    const auto endings = endingsOf (before, single, reach);
                    EXPECT_FALSE (endings.empty()) << "a stretch from sample " << start << " stopped after " << length
                                                   << " of " << count << " at an ordinary sample";
                    endingsSeen.insert (endings.begin(), endings.end());
                }
                else
                    endingsSeen.insert (runEnd);

                // The head itself goes on one sample at a time.
                const auto at = static_cast<size_t> (start);
                head.setWriteIndex (feed.writeIndices[at]);
                head.setNewestIndex (feed.newestIndices[at]);
                head.readSample (feed.steps[at], interpolator);
            }

            for (const auto ending : scenario.endings)
                EXPECT_TRUE (endingsSeen.count (ending) == 1) << "no stretch ended for reason " << ending;
            for (const auto state : scenario.states)
                EXPECT_TRUE (statesSeen.count (state) == 1) << "no stretch started in state " << state;
            EXPECT_GT (samplesInStretches, numSamples * 8) << "the stretches cover too little";
        }
    }
}
