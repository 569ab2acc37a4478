// The block driver's gain ramps and clip.
#include "dsp/GainRampAndClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
/** The gain the ramp gives sample i of a block of n samples. */
float gainAt (Utils::GainRamp ramp, int i, int n)
{
    // The bit comparisons below depend on this order: multiply by the index, then divide by n.
    // Dividing by n rather than n - 1 leaves the end value to the sample after the block. Falling
    // from 0.7 to 0 over 300 samples, sample 150 gets 0.7 - 150 * 0.7 / 300 = 0.35.
    return ramp.start + static_cast<float> (i) * (ramp.end - ramp.start) / static_cast<float> (n);
}

bool sameBits (float a, float b)
{
    // Unlike ==, this tells -0.0 from 0.0 and accepts a NaN against the same NaN.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

struct RampCase
{
    const char* name;
    Utils::GainRamp ramp;
    int numSamples;
    // The lengths must add up to numSamples, or part of the block stays unprocessed.
    std::vector<int> slices; // the block cut into these lengths, in order
};

const std::vector<RampCase>& rampCases()
{
    // The uneven cut 1 + 200 + 17 + 294 = 512 puts slice starts at 1, 201 and 218, none a multiple
    // of four.
    static const std::vector<RampCase> cases = {
        { "rise in one piece", { 1.0f, 1.9952623f }, 512, { 512 } },
        { "rise in uneven slices", { 1.0f, 1.9952623f }, 512, { 1, 200, 17, 294 } },
        { "fall to silence in two slices", { 0.7f, 0.0f }, 300, { 150, 150 } },
        { "from silence, one sample", { 0.0f, 0.5f }, 1, { 1 } },
        { "equal ends", { 0.25f, 0.25f }, 96, { 64, 32 } },
        { "equal ends at unity", { 1.0f, 1.0f }, 33, { 33 } },
    };
    return cases;
}

std::vector<float> testSignal (int n, float scale)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = scale * std::sin (0.37f * static_cast<float> (i)) + 0.01f * static_cast<float> (i % 5);
    return x;
}
} // namespace

TEST (GainRamp, EachSampleGetsItsGainOfTheWholeBlockHoweverTheBlockIsSliced)
{
    for (const auto& c : rampCases())
    {
        const int n = c.numSamples;
        const auto input = testSignal (n, 0.8f);

        auto sliced = input;
        int offset = 0;
        for (const int length : c.slices)
        {
            // The pointer stays at the block's start and n stays the whole length; only offset
            // moves. The second slice of 150 in 300 thus begins at half the ramp, not at its start
            // again.
            Utils::applyGainRamp (sliced.data(), offset, length, n, c.ramp);
            offset += length;
        }
        // Stops here if a case's slices do not cover the block, before the comparison blames the
        // ramp for it.
        ASSERT_EQ (offset, n) << c.name;

        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t> (i);
            const float expected = input[k] * gainAt (c.ramp, i, n);
            ASSERT_TRUE (sameBits (sliced[k], expected)) << c.name << ", sample " << i << ": " << sliced[k] << " against " << expected;
        }

        // The ramp starts exactly at its start; the last sample stops one step short of the end.
        std::vector<float> ones (static_cast<size_t> (n), 1.0f);
        // Over a signal of ones the output is the gain itself.
        Utils::applyGainRamp (ones.data(), 0, n, n, c.ramp);
        EXPECT_EQ (ones.front(), c.ramp.start) << c.name;
        // A tolerance is needed because this groups the operations differently from gainAt. With
        // one sample the fraction is 0 / 1, so the last gain is the start.
        EXPECT_NEAR (ones.back(), c.ramp.start + static_cast<float> (n - 1) / static_cast<float> (n) * (c.ramp.end - c.ramp.start),
                     1.0e-6f)
            << c.name;
    }
}

TEST (GainRamp, AddingWithARampAddsTheSourceTimesTheGainAtTheBlockPositions)
{
    for (const auto& c : rampCases())
    {
        const int n = c.numSamples;
        const auto source = testSignal (n, 0.6f);
        // A non-zero destination exposes a kernel that overwrites instead of adding.
        const auto initial = testSignal (n, -0.3f);

        auto dest = initial;
        int offset = 0;
        for (const int length : c.slices)
        {
            // The source of a slice starts at the slice's first sample, as a wet buffer holds it.
            Utils::addWithGainRamp (dest.data(), source.data() + offset, offset, length, n, c.ramp);
            offset += length;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t> (i);
            // The kernel has to round as this expression does, since the result is compared to the
            // bit.
            const float expected = initial[k] + source[k] * gainAt (c.ramp, i, n);
            ASSERT_TRUE (sameBits (dest[k], expected)) << c.name << ", sample " << i << ": " << dest[k] << " against " << expected;
        }
    }
}

TEST (Clip, LimitsBothWaysKeepsWhatIsWithinAndTurnsNaNIntoZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();

    struct Case { float limit, in, out; };
    // Several rows need the bit comparison: -0.0 must keep its sign, and a NaN of either sign must
    // become +0.0. The subnormal row would fail if tiny values were flushed, and 1.0000001f is the
    // first float above its limit.
    const Case cases[] = {
        { 2.0f, 0.5f, 0.5f },    { 2.0f, 2.5f, 2.0f },     { 2.0f, -3.0f, -2.0f },  { 2.0f, 2.0f, 2.0f },
        { 2.0f, -2.0f, -2.0f },  { 2.0f, inf, 2.0f },      { 2.0f, -inf, -2.0f },   { 2.0f, nan, 0.0f },
        { 2.0f, -nan, 0.0f },    { 2.0f, -0.0f, -0.0f },   { 2.0f, tiny, tiny },    { 1.0f, 1.0000001f, 1.0f },
        { 1.0f, -0.9999999f, -0.9999999f }, { 1.0f, 1.0e30f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameBits (Utils::clipSample (c.in, c.limit), c.out))
            << c.in << " within " << c.limit << " gave " << Utils::clipSample (c.in, c.limit);

    // The block clip gives the sample clip's very bits, four at a time and in the tail, at every
    // alignment and count.
    std::vector<float> values;
    // Only the inputs are reused; the block clip below runs with a limit of 2 for all of them.
    for (const auto& c : cases)
        values.push_back (c.in);
    // Counts up to 11 cover an empty call, a tail alone, and one or two groups of four with every
    // tail length from 0 to 3.
    for (int count = 0; count <= 11; ++count)
    {
        for (int start = 0; start < 4; ++start)
        {
            std::vector<float> data (static_cast<size_t> (start + count));
            // There are 14 values and 5 shares no factor with 14, so the walk meets each value
            // before repeating. The count shifts its beginning: for count 3 the indices run 3, 8,
            // 13, 4.
            for (size_t k = 0; k < data.size(); ++k)
                data[k] = values[(k * 5 + static_cast<size_t> (count)) % values.size()];
            const auto original = data;

            Utils::clipSamples (data.data() + start, count, 2.0f);
            for (int k = 0; k < start + count; ++k)
            {
                const auto i = static_cast<size_t> (k);
                // Samples before start lie outside the call and must come through untouched.
                const float expected = k < start ? original[i] : Utils::clipSample (original[i], 2.0f);
                ASSERT_TRUE (sameBits (data[i], expected)) << "count " << count << ", start " << start << ", sample " << k;
            }
        }
    }
}

TEST (Clip, ACopyClippedIsTheCopyClippedAfterwards)
{
    juce::Random random (9);
    for (int n = 0; n <= 37; ++n)
    {
        std::vector<float> source (static_cast<size_t> (n));
        // Values from -4 to 4 against a limit of 1 put about three quarters of the samples beyond
        // it.
        for (auto& x : source)
            x = 4.0f * (2.0f * random.nextFloat() - 1.0f);
        // Every fifth sample is special: 0 and 10 become NaN, 5 and 15 minus infinity.
        for (size_t i = 0; i < source.size(); i += 5)
            source[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();

        auto expected = source;
        Utils::clipSamples (expected.data(), n, 1.0f);
        // The filler lies outside the limit, so a sample that copyClipped fails to write cannot
        // pass for a clipped one.
        std::vector<float> copy (source.size(), 123.0f);
        Utils::copyClipped (copy.data(), source.data(), n, 1.0f);
        for (size_t i = 0; i < source.size(); ++i)
            ASSERT_TRUE (sameBits (copy[i], expected[i])) << n << " sample " << i;
    }
}
