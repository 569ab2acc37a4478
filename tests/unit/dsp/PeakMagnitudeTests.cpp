// The meters' peak measurement against the framework's own, bit for bit.
#include "dsp/PeakMagnitude.h"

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
constexpr float infinity = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Compares representations, because == fails here both ways: it calls 0.0f and -0.0f equal, though
// their sign bits differ, and calls a NaN unequal even to itself.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** What juce::AudioBuffer::getMagnitude gives for the samples. */
float frameworkMagnitude (float* data, int count)
{
    float* channels[] = { data };
    // The buffer refers to the caller's samples rather than copying them, so the framework meets
    // the very address, and thus the alignment, that the test chose.
    const juce::AudioBuffer<float> buffer (channels, 1, count);
    return buffer.getMagnitude (0, 0, count);
}

struct Signal
{
    std::string name;
    std::vector<float> samples;
};

/** Signals of every length up to 40 and a few longer, with every kind of value a block can hold:
    NaNs and infinities at every position (the framework's result with a NaN depends on where it
    lies), signed zeros, subnormals, values past the clip. */
std::vector<Signal> signals()
{
    std::vector<Signal> all;
    // The fixed seed makes each call build the same signals, so a failure reported by name can be
    // reproduced, and the flushing pass sees the same samples as the plain one.
    juce::Random random (5);
    std::vector<int> lengths;
    // Starting at 0 puts empty signals in the set, so a count of zero is measured as well.
    for (int n = 0; n <= 40; ++n)
        lengths.push_back (n);
    for (int n : { 63, 64, 65, 512, 513 })
        lengths.push_back (n);

    for (const int n : lengths)
    {
        std::vector<float> noise (static_cast<size_t> (n));
        // nextFloat lies in [0, 1), so the noise spans -3 to 3 and passes both clip limits used
        // below, 1 and 2. A draw of 0.9, for example, gives 3 * 0.8 = 2.4.
        for (auto& x : noise)
            x = 3.0f * (2.0f * random.nextFloat() - 1.0f);
        all.push_back ({ "noise " + std::to_string (n), noise });
        all.push_back ({ "zeros " + std::to_string (n), std::vector<float> (static_cast<size_t> (n), 0.0f) });
        all.push_back ({ "negative zeros " + std::to_string (n), std::vector<float> (static_cast<size_t> (n), -0.0f) });
        // All samples are negative, so the peak of 0.75 has to come from the lowest value with its
        // sign removed.
        all.push_back ({ "constant below " + std::to_string (n), std::vector<float> (static_cast<size_t> (n), -0.75f) });
        std::vector<float> subnormals (static_cast<size_t> (n));
        // Runs through -2, -1, 0, 1 and 2 times the smallest subnormal. The inner cast to int must
        // come before the subtraction, since 0 - 2 in size_t would wrap to a huge number.
        for (size_t i = 0; i < subnormals.size(); ++i)
            subnormals[i] = static_cast<float> (static_cast<int> (i % 5) - 2) * std::numeric_limits<float>::denorm_min();
        all.push_back ({ "subnormals and zeros " + std::to_string (n), subnormals });

        // Long signals take special values at their first 40 positions only, which keeps the set
        // small: 40 * 6 = 240 signals for length 512, instead of 3072.
        for (int p = 0; p < n && p < 40; ++p)
            for (const float special : { notANumber, -notANumber, infinity, -infinity, std::numeric_limits<float>::denorm_min(), -0.0f })
            {
                auto withSpecial = noise;
                withSpecial[static_cast<size_t> (p)] = special;
                // std::to_string prints six decimals, so in a failure message the subnormal reads
                // as 0.000000 and only the sign tells it from negative zero.
                all.push_back ({ "noise " + std::to_string (n) + " with " + std::to_string (special) + " at " + std::to_string (p),
                                 withSpecial });
            }

        // Below two samples the ends would be the same element, or for an empty vector not exist
        // at all, and front() and back() need one.
        if (n >= 2)
        {
            auto twoNaNs = noise;
            twoNaNs.front() = notANumber;
            twoNaNs.back() = notANumber;
            all.push_back ({ "noise " + std::to_string (n) + " with NaN at both ends", twoNaNs });
            auto allNaN = std::vector<float> (static_cast<size_t> (n), notANumber);
            allNaN[static_cast<size_t> (n / 2)] = 0.5f;
            all.push_back ({ "NaNs but one at " + std::to_string (n / 2), allNaN });
        }
    }
    return all;
}
} // namespace

TEST (PeakMagnitude, IsTheFrameworksMagnitudeBitForBitForEverySignalAndAlignment)
{
    // Also with subnormals flushed and read as zero, as on the audio thread.
    for (const bool flushing : { false, true })
    for (const auto& signal : signals())
    {
        // The flush mode lasts as long as this object, so it ends with each iteration. The signals
        // are built before any flushing starts; otherwise the products that make the subnormals
        // could come out as zero.
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (flushing)
            noDenormals.emplace();

        const int n = static_cast<int> (signal.samples.size());
        for (int offset = 0; offset < 4; ++offset) // the framework takes aligned blocks another way
        {
            // Eight spare floats cover the largest offset, 3, and keep the pointer valid when n is
            // 0. With four bytes to a float, the offsets step through the four float positions
            // within 16 bytes.
            std::vector<float> storage (static_cast<size_t> (n + 8));
            float* data = storage.data() + offset;
            std::copy (signal.samples.begin(), signal.samples.end(), data);

            const float expected = frameworkMagnitude (data, n);
            const float measured = Utils::peakMagnitude (data, n);
            // ASSERT leaves the test at the first mismatch, so one error does not repeat for
            // thousands of signals.
            ASSERT_TRUE (sameBits (measured, expected)) << signal.name << " offset " << offset << (flushing ? " flushing" : "") << ": " << measured
                                                        << " instead of " << expected;
        }
    }
}

TEST (PeakMagnitude, MeasuredWhileClippingIsTheMagnitudeBeforeTheClipAndTheClipIsUnchanged)
{
    for (const bool flushing : { false, true })
    for (const auto& signal : signals())
    {
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (flushing)
            noDenormals.emplace();

        const int n = static_cast<int> (signal.samples.size());
        for (const float limit : { 1.0f, 2.0f })
        {
            // The plain clip works on a copy of its own and serves as the reference for the
            // samples that the measuring clip leaves behind.
            auto clipped = signal.samples;
            Utils::clipSamples (clipped.data(), n, limit);

            auto data = signal.samples;
            // Has to be measured before the next call, which clips the data in place. Afterwards a
            // peak of 2.5 under a limit of 1 would be read as 1.
            const float expected = frameworkMagnitude (data.data(), n);
            const float measured = Utils::clipSamplesMeasuringPeak (data.data(), n, limit);
            ASSERT_TRUE (sameBits (measured, expected)) << signal.name << ": " << measured << " instead of " << expected;
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (data[static_cast<size_t> (i)], clipped[static_cast<size_t> (i)]))
                    << signal.name << " sample " << i;
        }
    }
}

TEST (PeakMagnitude, MeasuredWhileCopyingClippedIsTheSourcesMagnitudeAndTheCopyIsTheClippedCopy)
{
    for (const bool flushing : { false, true })
    for (const auto& signal : signals())
    {
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (flushing)
            noDenormals.emplace();

        const int n = static_cast<int> (signal.samples.size());
        for (const float limit : { 1.0f, 2.0f })
        {
            std::vector<float> clipped (static_cast<size_t> (n)), copy (static_cast<size_t> (n));
            Utils::copyClipped (clipped.data(), signal.samples.data(), n, limit);

            // A mutable copy, since frameworkMagnitude takes a non-const pointer. The untouched
            // signal then remains to show, sample by sample, that copying left its source alone.
            auto source = signal.samples;
            const float expected = frameworkMagnitude (source.data(), n);
            const float measured = Utils::copyClippedMeasuringPeak (copy.data(), source.data(), n, limit);
            ASSERT_TRUE (sameBits (measured, expected)) << signal.name << ": " << measured << " instead of " << expected;
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<size_t> (i);
                ASSERT_TRUE (sameBits (copy[k], clipped[k])) << signal.name << " sample " << i;
                ASSERT_TRUE (sameBits (source[k], signal.samples[k])) << signal.name << " source sample " << i;
            }
        }
    }
}
