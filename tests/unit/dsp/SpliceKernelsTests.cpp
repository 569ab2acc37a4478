#include "dsp/SpliceKernels.h"

#include "common/UniformNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

/** Lengths around the vector widths (and their tails) and the search's usual sizes. */
const int lengths[] = { 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 320, 640, 1281 };
} // namespace

TEST (SpliceKernels, ThePlainFormsGiveWhatTheChosenOnesGive)
{
    // A processor without the vector extensions runs the plain forms; this one runs the chosen
    // ones. The stages and the spectra's products must agree to the bit, the search's bounds and
    // survivors exactly, and the sums (added in another order) within double rounding.
    const auto& plain = Utils::SpliceKernels::plain();
    const auto& chosen = Utils::SpliceKernels::get();
    unsigned seed = 1;

    for (const int n : lengths)
    {
        const auto size = static_cast<size_t> (n);

        // The stages on half = n (n + 1 bins in, the twiddles of half / 2 + 1 factors).
        const auto bins = uniformNoise (2 * size + 2, seed++);
        std::vector<float> twiddles (2 * (size / 2 + 1));
        for (size_t k = 0; k <= size / 2; ++k)
        {
            const double angle = -3.141592653589793 * static_cast<double> (k) / static_cast<double> (n);
            twiddles[2 * k] = static_cast<float> (std::cos (angle));
            twiddles[2 * k + 1] = static_cast<float> (std::sin (angle));
        }
        for (const auto stage : { &Utils::SpliceKernels::forwardStage, &Utils::SpliceKernels::inverseStage })
        {
            auto a = bins, b = bins;
            (plain.*stage) (a.data(), twiddles.data(), n);
            (chosen.*stage) (b.data(), twiddles.data(), n);
            EXPECT_TRUE (sameBits (a, b)) << "stage, half " << n;
        }

        // The products of n bins and their squares.
        {
            auto a = uniformNoise (2 * size, seed++), b = a;
            const auto reference = uniformNoise (2 * size, seed++);
            const double plainSquares = plain.multiplySpectra (a.data(), reference.data(), n);
            const double chosenSquares = chosen.multiplySpectra (b.data(), reference.data(), n);
            EXPECT_TRUE (sameBits (a, b)) << "products, " << n;
            EXPECT_NEAR (plainSquares, chosenSquares, 1.0e-12 * plainSquares) << n;
        }

        // A window's sizes and the correlation of two windows.
        {
            const auto x = uniformNoise (size, seed++), y = uniformNoise (size, seed++);
            const auto plainSizes = plain.measure (x.data(), n), chosenSizes = chosen.measure (x.data(), n);
            EXPECT_EQ (plainSizes.largest, chosenSizes.largest) << n;
            EXPECT_NEAR (plainSizes.sumOfSquares, chosenSizes.sumOfSquares, 1.0e-12 * plainSizes.sumOfSquares) << n;
            const double plainSum = plain.correlation (x.data(), y.data(), n);
            EXPECT_NEAR (plainSum, chosen.correlation (x.data(), y.data(), n), 1.0e-12 * static_cast<double> (n)) << n;
        }

        // The lower bound of the scores and the offsets that can still reach it.
        {
            const auto z = uniformNoise (size, seed++);
            const double scale = 0.5, bound = 0.05, step = 0.1 / n;
            for (const int first : { 0, n / 3 })
            {
                const double floor = plain.greatestLowerBound (z.data(), first, n, scale, bound, step, -1.0);
                EXPECT_EQ (floor, chosen.greatestLowerBound (z.data(), first, n, scale, bound, step, -1.0)) << n;
                std::vector<int> a (size), b (size);
                const int plainCount = plain.findSurvivors (z.data(), first, n, scale, bound, step, floor, a.data());
                const int chosenCount = chosen.findSurvivors (z.data(), first, n, scale, bound, step, floor, b.data());
                ASSERT_EQ (plainCount, chosenCount) << n;
                a.resize (static_cast<size_t> (plainCount));
                b.resize (static_cast<size_t> (chosenCount));
                EXPECT_EQ (a, b) << n;
            }
        }
    }
}

TEST (SpliceKernels, ThePlainComplexTransformGivesWhatTheChosenOneGives)
{
    // Every kind of length the transform takes: without a radix-4 stage, with and without the
    // radix-2 one, with radix 3 or 5 last, and below, at and above the vector form's multiples of 16.
    const auto& plain = Utils::SpliceKernels::plain();
    const auto& chosen = Utils::SpliceKernels::get();
    unsigned seed = 100;
    for (const int n : { 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 32, 48, 64, 80, 96, 160, 320, 640, 1280, 1536, 8192 })
    {
        const auto size = static_cast<size_t> (n);
        const auto twiddles = Utils::SpliceKernels::makeTwiddles (n);
        const auto input = uniformNoise (2 * size, seed++);
        auto a = input, b = input;
        std::vector<float> outA (2 * size), outB (2 * size);
        plain.complexTransform (a.data(), outA.data(), twiddles.data(), n);
        chosen.complexTransform (b.data(), outB.data(), twiddles.data(), n);
        EXPECT_TRUE (sameBits (outA, outB)) << "transform, " << n;
    }
}
