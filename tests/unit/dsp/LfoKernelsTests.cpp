#include "dsp/LfoKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
using namespace Utils::LfoKernels;

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

float floatOf (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

/** The arguments whose sines differ from the library's (static_cast<float> (std::sin (x))), to
    the bit; the library calls taken are added to libraryCalls. */
std::vector<double> sinesThatDiffer (const std::vector<double>& arguments, long& libraryCalls)
{
    std::vector<double> differing;
    std::vector<float> sines (257);
    size_t start = 0, run = 0;
    while (start < arguments.size())
    {
        // Runs of many lengths, so that the four-wide loop's tail is tried too.
        const auto count = std::min (1 + (run++ * 37) % sines.size(), arguments.size() - start);
        libraryCalls += sinesAsFloats (arguments.data() + start, sines.data(), static_cast<int> (count));
        for (size_t k = 0; k < count; ++k)
            if (bitsOf (sines[k]) != bitsOf (static_cast<float> (std::sin (arguments[start + k]))))
                differing.push_back (arguments[start + k]);
        start += count;
    }
    return differing;
}

/** Arguments of every kind the LFO gives and more: its own (2 (f t) π for rates from 0.05 to
    10 Hz over hours, at 44.1 to 192 kHz), spread over every magnitude up to twice the limit of
    the range reduction, both signs, and around the multiples of π/2, where the reduction cancels
    most, and around the limit. */
std::vector<double> sineArguments()
{
    std::vector<double> x;
    const double pi = juce::MathConstants<double>::pi;

    for (const double rate : { 44100.0, 48000.0, 192000.0 })
        for (const float frequency : { 0.05f, 0.5f, 2.0f, 7.35f, 10.0f })
            for (const double start : { 0.0, 3600.0, 86400.0 * 30.0 })
                for (int i = 0; i < 40000; ++i)
                {
                    const double t = static_cast<double> (i) / rate + start;
                    x.push_back (2.0 * (static_cast<double> (frequency) * t) * pi);
                }

    std::mt19937_64 generator (17);
    std::uniform_real_distribution<double> exponent (-30.0, 31.0), unit (0.0, 1.0);
    for (int k = 0; k < 1000000; ++k)
    {
        const double magnitude = std::exp2 (exponent (generator));
        x.push_back (k % 2 == 0 ? magnitude : -magnitude);
    }
    for (int k = 0; k < 500000; ++k)
        x.push_back (unit (generator) * sineArgumentLimit);

    // Multiples of π/2 and the doubles next to them, up to the limit.
    std::uniform_real_distribution<double> multiple (0.0, sineArgumentLimit / (pi / 2.0));
    for (int k = 0; k < 20000; ++k)
    {
        const double centre = (k < 200 ? static_cast<double> (k) : std::floor (multiple (generator))) * (pi / 2.0);
        double below = centre, above = centre;
        for (int step = 0; step < 8; ++step)
        {
            x.push_back (below);
            x.push_back (above);
            below = std::nextafter (below, -1.0e300);
            above = std::nextafter (above, 1.0e300);
        }
    }

    // The limit and the doubles around it, both signs.
    for (const double sign : { 1.0, -1.0 })
    {
        double below = sign * sineArgumentLimit, above = below;
        for (int step = 0; step < 2000; ++step)
        {
            x.push_back (below);
            x.push_back (above);
            below = std::nextafter (below, 0.0);
            above = std::nextafter (above, sign * 1.0e300);
        }
    }

    x.push_back (0.0);
    x.push_back (-0.0);
    x.push_back (std::numeric_limits<double>::infinity());
    x.push_back (std::numeric_limits<double>::quiet_NaN());
    x.push_back (std::numeric_limits<double>::denorm_min());
    return x;
}

/** Arguments whose sines lie within a few units in the last place of the midpoint between two
    floats, where the rounding to single precision turns: around the arcsine of each midpoint and
    around the same angle a number of turns further on. */
std::vector<double> sineArgumentsNearRoundingBoundaries()
{
    std::vector<double> x;
    const double pi = juce::MathConstants<double>::pi;
    std::mt19937_64 generator (23);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_real_distribution<double> turns (1.0, sineArgumentLimit / (2.0 * pi));

    for (int k = 0; k < 20000; ++k)
    {
        const float f = unit (generator);
        const double midpoint = 0.5 * (static_cast<double> (f) + static_cast<double> (std::nextafter (f, 2.0f)));
        const double angle = std::asin (midpoint);
        const double offset = k % 2 == 0 ? 0.0 : 2.0 * pi * std::floor (turns (generator));
        const double centre = (k % 4 < 2 ? angle : pi - angle) + offset;

        // Far out a double step moves the sine by far more than at the angle itself: fewer steps.
        const int steps = offset == 0.0 ? 120 : 6;
        double below = centre, above = centre;
        for (int step = 0; step < steps; ++step)
        {
            x.push_back (below);
            x.push_back (above);
            below = std::nextafter (below, -1.0e300);
            above = std::nextafter (above, 1.0e300);
        }
    }
    return x;
}
} // namespace

TEST (LfoKernels, SinesAreTheLibrarysToTheBitWithOrWithoutDenormals)
{
    const auto arguments = sineArguments();
    const auto nearBoundaries = sineArgumentsNearRoundingBoundaries();
    for (const bool flush : { false, true })
    {
        // The audio thread runs with flush-to-zero and denormals-are-zero.
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flush)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        long libraryCalls = 0, libraryCallsNearBoundaries = 0;
        const auto differing = sinesThatDiffer (arguments, libraryCalls);
        const auto differingNearBoundaries = sinesThatDiffer (nearBoundaries, libraryCallsNearBoundaries);
        EXPECT_TRUE (differing.empty()) << differing.size() << " differ, the first at " << differing.front();
        EXPECT_TRUE (differingNearBoundaries.empty())
            << differingNearBoundaries.size() << " differ, the first at " << differingNearBoundaries.front();

        if (usesVectorKernels())
        {
            // Arguments beyond the limit, infinity, NaN and those whose sine lies very near zero
            // go to the library; nearly all others are decided without it.
            EXPECT_LT (libraryCalls, static_cast<long> (arguments.size() / 8));
            // Near the boundaries the test of the margin does decline (that path is tried).
            EXPECT_GT (libraryCallsNearBoundaries, static_cast<long> (nearBoundaries.size() / 50));
        }
    }
}

TEST (LfoKernels, TheLfosOwnSinesRarelyNeedTheLibrary)
{
    if (! usesVectorKernels())
        GTEST_SKIP() << "no AVX2 and FMA";

    std::vector<double> arguments;
    for (int i = 0; i < 480000; ++i)
        arguments.push_back (2.0 * (2.0 * (static_cast<double> (i) / 48000.0 + 100.0)) * juce::MathConstants<double>::pi);
    std::vector<float> sines (arguments.size());
    const int libraryCalls = sinesAsFloats (arguments.data(), sines.data(), static_cast<int> (arguments.size()));
    EXPECT_LT (libraryCalls, 50);
}

TEST (LfoKernels, TheSinePolynomialStaysWithinItsErrorBound)
{
    if (! usesVectorKernels())
        GTEST_SKIP() << "no AVX2 and FMA";

    // Against the library's long double sine (64-bit significand, its error far below the bound).
    auto arguments = sineArguments();
    arguments.erase (std::remove_if (arguments.begin(), arguments.end(),
                                     [] (double x) { return ! (std::abs (x) <= sineArgumentLimit); }),
                     arguments.end());
    std::vector<double> approximations (arguments.size());
    sineApproximations (arguments.data(), approximations.data(), static_cast<int> (arguments.size()));

    long double worst = 0.0L;
    double worstAt = 0.0;
    for (size_t k = 0; k < arguments.size(); ++k)
    {
        const long double error = std::abs (static_cast<long double> (approximations[k]) - std::sin (static_cast<long double> (arguments[k])));
        if (error > worst)
        {
            worst = error;
            worstAt = arguments[k];
        }
    }
    EXPECT_LT (worst, static_cast<long double> (sineErrorBound)) << "at " << worstAt;
}

TEST (LfoKernels, PowersOfTwoAreTheLibrarysForEveryFloatFromMinusOneToOne)
{
    // Every float in [-1, 1] (the LFO's exponents: its swing times the set pitch in octaves),
    // compared with std::pow (2.0f, y) to the bit, in a few threads.
    const std::uint32_t one = bitsOf (1.0f);
    const int numThreads = 4;
    std::atomic<long> differing { 0 }, libraryCalls { 0 };
    std::atomic<std::uint32_t> firstDiffering { 0 };

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t] {
            std::vector<float> exponents (1024), powers (1024);
            long localDiffering = 0, localCalls = 0;
            const std::uint32_t begin = static_cast<std::uint32_t> ((static_cast<std::uint64_t> (one) + 1) * t / numThreads);
            const std::uint32_t end = static_cast<std::uint32_t> ((static_cast<std::uint64_t> (one) + 1) * (t + 1) / numThreads);
            for (std::uint32_t bits = begin; bits < end;)
            {
                int count = 0;
                for (; count + 1 < static_cast<int> (exponents.size()) && bits < end; count += 2, ++bits)
                {
                    exponents[static_cast<size_t> (count)] = floatOf (bits);
                    exponents[static_cast<size_t> (count + 1)] = floatOf (bits | 0x80000000u);
                }
                localCalls += powersOfTwo (exponents.data(), powers.data(), count);
                for (int k = 0; k < count; ++k)
                    if (bitsOf (powers[static_cast<size_t> (k)]) != bitsOf (std::pow (2.0f, exponents[static_cast<size_t> (k)])))
                    {
                        if (localDiffering++ == 0)
                            firstDiffering = bitsOf (exponents[static_cast<size_t> (k)]);
                    }
            }
            differing += localDiffering;
            libraryCalls += localCalls;
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (differing.load(), 0) << "the first at " << floatOf (firstDiffering.load());
    if (usesVectorKernels())
    {
        EXPECT_LT (libraryCalls.load(), 2L * (static_cast<long> (one) + 1) / 50);
    }
}

TEST (LfoKernels, PowersOfTwoOfSubnormalsWithDenormalsFlushedAndBeyondOneAreTheLibrarys)
{
    std::vector<float> exponents;
    for (std::uint32_t bits = 0; bits < 0x00800000u; bits += 3)
    {
        exponents.push_back (floatOf (bits));
        exponents.push_back (floatOf (bits | 0x80000000u));
    }
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> beyond (1.0f, 200.0f);
    for (int k = 0; k < 100000; ++k)
        exponents.push_back (k % 2 == 0 ? beyond (generator) : -beyond (generator));
    for (const float special : { 1.0f, -1.0f, std::nextafter (1.0f, 2.0f), std::nextafter (-1.0f, -2.0f),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN() })
        exponents.push_back (special);

    for (const bool flush : { false, true })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flush)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        std::vector<float> powers (exponents.size());
        powersOfTwo (exponents.data(), powers.data(), static_cast<int> (exponents.size()));
        long differing = 0;
        for (size_t k = 0; k < exponents.size(); ++k)
            if (bitsOf (powers[k]) != bitsOf (std::pow (2.0f, exponents[k])))
                ++differing;
        EXPECT_EQ (differing, 0) << (flush ? "with" : "without") << " denormals flushed";
    }
}

TEST (LfoKernels, ThePowerOfTwoPolynomialStaysWithinItsErrorBound)
{
    if (! usesVectorKernels())
        GTEST_SKIP() << "no AVX2 and FMA";

    std::vector<float> exponents;
    std::mt19937 generator (9);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    for (int k = 0; k < 2000000; ++k)
        exponents.push_back (unit (generator));
    for (const float edge : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, std::nextafter (0.5f, 0.0f), std::nextafter (-0.5f, 0.0f) })
        exponents.push_back (edge);

    std::vector<double> approximations (exponents.size());
    powerOfTwoApproximations (exponents.data(), approximations.data(), static_cast<int> (exponents.size()));
    long double worst = 0.0L;
    for (size_t k = 0; k < exponents.size(); ++k)
    {
        const long double exact = std::exp2 (static_cast<long double> (exponents[k]));
        worst = std::max (worst, std::abs (static_cast<long double> (approximations[k]) - exact) / exact);
    }
    EXPECT_LT (worst, static_cast<long double> (powerOfTwoErrorBound));
}
