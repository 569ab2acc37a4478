/*
 * Holds the block read of interpolated samples to the scalar read, bit for bit, once with vector
 * kernels allowed and once with them forbidden. Random ring positions, fractions and gains are
 * mixed with chosen edge cases, and each output is recomputed alone from the same inputs. The
 * switch between the forms outlives a test, so both tests hold a guard that allows vector kernels
 * again on leaving.
 */
#include "dsp/LagrangeInterpolation.h"
#include "dsp/ReadKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
/** Restores the kernels' own choice when a test ends. */
struct VectorKernelsChoice
{
    ~VectorKernelsChoice() { Utils::ReadKernels::allowVectorKernels (true); }
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (ReadKernels, EveryFormReadsWhatTheScalarReadGivesToTheBit)
{
    // Fractions across [0, 1) with the edges, nodes anywhere in the ring (ring ends excluded, as
    // the callers promise), with and without fade gains, for counts that leave every tail length
    // of the eight-wide form.
    const VectorKernelsChoice restore;
    const int ringLength = 997;
    std::mt19937 generator (17);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f), unit (0.0f, 1.0f);
    // Both bounds are inclusive: indices run from 2 to 994, so the pointer two samples before them
    // starts between 0 and 992.
    std::uniform_int_distribution<int> node (2, ringLength - 3);

    std::vector<float> ring (static_cast<size_t> (ringLength));
    for (auto& v : ring)
        v = sample (generator);
    // Some exact zeros and signed zeros among the samples, and a loud stretch.
    for (int i = 100; i < 110; ++i)
        ring[static_cast<size_t> (i)] = (i % 2 == 0) ? 0.0f : -0.0f;
    for (int i = 500; i < 520; ++i)
        ring[static_cast<size_t> (i)] *= 1.0e6f;

    // Picked below with k % 8 at every third k, in the order 0, 3, 6, 1, 4, 7, 2, 5, so a count of
    // 22 or more uses all eight.
    const float edgeFractions[] = { 0.0f, 0x1p-24f, 0x1p-149f, 0.5f, 0.25f, 1.0f / 3.0f, 0.99999994f, 0.75f };

    for (const bool vector : { true, false })
    {
        Utils::ReadKernels::allowVectorKernels (vector);
        for (int count = 0; count <= 41; ++count)
        {
            for (const bool withGains : { false, true })
            {
                std::vector<int> indices (static_cast<size_t> (count));
                std::vector<float> fractions (indices.size()), gains (indices.size()), out (indices.size());
                for (size_t k = 0; k < indices.size(); ++k)
                {
                    // Every fifth read is centred on 102 to 107, inside the stretch of zeros,
                    // where a wrong sign of zero would show.
                    indices[k] = k % 5 == 0 ? 102 + static_cast<int> (k % 6) : node (generator);
                    fractions[k] = k % 3 == 0 ? edgeFractions[k % std::size (edgeFractions)] : unit (generator);
                    // The distribution's upper bound is exclusive on paper, but rounding to float
                    // can yield 1.0f in some libraries.
                    if (fractions[k] >= 1.0f)
                        fractions[k] = 0.5f;
                    gains[k] = k % 4 == 0 ? 1.0f : unit (generator);
                }

                Utils::ReadKernels::lagrangeReads (ring.data(), indices.data(), fractions.data(),
                                                   withGains ? gains.data() : nullptr, count, out.data());

                for (size_t k = 0; k < indices.size(); ++k)
                {
                    // The gain multiplies the finished sum. Scaling the samples first would round
                    // differently and fail the comparison.
                    float expected = Utils::lagrangeSumOfConsecutive (ring.data() + indices[k] - 2, fractions[k]);
                    if (withGains)
                        expected *= gains[k];
                    EXPECT_TRUE (sameBits (out[k], expected))
                        << "vector " << vector << ", count " << count << ", sample " << k << ": " << out[k]
                        << " against " << expected;
                    // The consecutive read is the ring read away from the ends.
                    EXPECT_TRUE (sameBits (Utils::lagrangeSumOfConsecutive (ring.data() + indices[k] - 2, fractions[k]),
                                           Utils::lagrangeInterpolate (ring.data(), ringLength, fractions[k], indices[k])));
                }
            }
        }
    }
}

TEST (ReadKernels, TheSwitchKeepsTheScalarFormAndGivesTheChoiceBack)
{
    const VectorKernelsChoice restore;
    // Read before the switch is touched, while vector kernels are allowed. It may be false on a
    // processor without them, so the later check compares with it rather than expecting true.
    const bool chosen = Utils::ReadKernels::usesVectorKernels();
    Utils::ReadKernels::allowVectorKernels (false);
    EXPECT_FALSE (Utils::ReadKernels::usesVectorKernels());
    Utils::ReadKernels::allowVectorKernels (true);
    EXPECT_EQ (Utils::ReadKernels::usesVectorKernels(), chosen);
#if defined(__x86_64__)
    // The builtin returns some nonzero int for a supported feature, not necessarily 1, hence the
    // comparison with 0.
    EXPECT_EQ (chosen, __builtin_cpu_supports ("avx2") != 0);
#endif
}
