// The output mix, clip and peak in one pass against the steps it stands for, bit for bit.
#include "dsp/MixAndClip.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    // Compares representations, so signed zeros count as different and identical NaNs as equal.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Each call advances the caller's generator, so the order of calls decides the data. The seed is
// fixed, which makes a failure repeatable.
std::vector<float> noise (juce::Random& random, int n, float amplitude)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return x;
}
} // namespace

TEST (MixAndClip, GivesTheSamplesAndThePeakOfMultiplyAddWithMultiplyAndTheClip)
{
    juce::Random random (21);
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    struct Gains { float dry, wet0, wet1; };
    // The sets include unity, a silent dry signal, a silent second wet signal, and gains large
    // enough to push the mix past the clip limit.
    const Gains gainSets[] = {
        { 1.0f, 1.0f, 1.0f }, { 0.7071f, 1.3554030f, 0.0f }, { 0.0f, 0.25f, 1.6817928f }, { 3.98f, 3.98f, 3.98f },
    };

    for (const bool flushing : { false, true })
        for (int numWet = 0; numWet <= 2; ++numWet)
            for (int n = 0; n <= 40; ++n)
                for (const auto& g : gainSets)
                    for (int special = 0; special < 4; ++special)
                    {
                        // Lives for one combination, so the floating-point mode is restored before
                        // the next. Both the separate steps and the single pass run under the same
                        // mode.
                        std::optional<juce::ScopedNoDenormals> noDenormals;
                        if (flushing)
                            noDenormals.emplace();

                        auto dry = noise (random, n, 1.5f);
                        const auto wet0 = noise (random, n, 1.0f);
                        auto wet1 = noise (random, n, 1.0f);
                        // Values that the steps must carry through alike: a NaN, an infinity,
                        // subnormals.
                        if (n > 0 && special == 1)
                            dry[static_cast<size_t> (n / 2)] = notANumber;
                        // This reaches the mix only when numWet is 2. With the gain set whose wet1
                        // is 0, minus infinity times zero then makes a NaN at the last sample.
                        if (n > 0 && special == 2)
                            wet1[static_cast<size_t> (n - 1)] = -infinity;
                        // Noise of at most 1.5 becomes at most 1.5e-39, below the smallest normal
                        // float of about 1.18e-38.
                        if (special == 3)
                            for (auto& v : dry)
                                v *= 1.0e-39f;

                        const float wetGains[] = { g.wet0, g.wet1 };
                        const float* wets[] = { wet0.data(), wet1.data() };

                        // The steps.
                        auto expected = dry;
                        // Dry gain first, then the wet signals by index: floating-point sums
                        // depend on order, so the single pass has to round in this same sequence.
                        juce::FloatVectorOperations::multiply (expected.data(), g.dry, n);
                        for (int j = 0; j < numWet; ++j)
                            juce::FloatVectorOperations::addWithMultiply (expected.data(), wets[j], wetGains[j], n);
                        // The buffer refers to these samples through the pointer array instead of
                        // copying them.
                        float* channels[] = { expected.data() };
                        // The peak is taken before the clip. A dry sample of 1.5 at gain 3.98
                        // counts as 5.97, though the output holds 2.
                        const float expectedPeak = juce::AudioBuffer<float> (channels, 1, n).getMagnitude (0, 0, n);
                        Utils::clipSamples (expected.data(), n, 2.0f);

                        // In one pass.
                        auto mixed = dry;
                        // The mix works in place: channel holds the dry signal on entry and the
                        // clipped result afterwards.
                        Utils::ConstantMix mix;
                        mix.channel = mixed.data();
                        mix.dryGain = g.dry;
                        for (int j = 0; j < numWet; ++j)
                        {
                            mix.wet[j] = wets[j];
                            mix.wetGains[j] = wetGains[j];
                        }
                        // Tells the mix how many entries of wet and wetGains to use; the loop
                        // above filled just these.
                        mix.numWet = numWet;
                        const float peak = Utils::mixClippedMeasuringPeak (mix, n, 2.0f);

                        // Names the combination, as the nested loops give no other hint of which
                        // one failed.
                        const std::string what = std::to_string (numWet) + " wet, " + std::to_string (n) + " samples, dry gain "
                                                 + std::to_string (g.dry) + ", case " + std::to_string (special)
                                                 + (flushing ? ", flushing" : "");
                        ASSERT_TRUE (sameBits (peak, expectedPeak)) << what << ": " << peak << " instead of " << expectedPeak;
                        for (int i = 0; i < n; ++i)
                            ASSERT_TRUE (sameBits (mixed[static_cast<size_t> (i)], expected[static_cast<size_t> (i)])) << what << " sample " << i;
                    }
}
