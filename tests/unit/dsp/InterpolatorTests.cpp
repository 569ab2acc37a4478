/*
 * Checks five-point interpolation in a ring of samples, where a position is a whole index plus a
 * fraction towards the next sample. Most tests build a ring, often with makeRing, call interpolate
 * with its length, and compare the result with a value known by other means: the stored sample, a
 * polynomial, or a single node's weight. The weight functions are also checked directly against
 * their closed forms. Comparisons are exact where no rounding difference is allowed and use a
 * small tolerance elsewhere.
 */
#include "dsp/LagrangeInterpolation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The shape is a plain function pointer, so a lambda passed here cannot capture anything.
std::vector<float> makeRing (int length, float (*shape) (int))
{
    std::vector<float> ring (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        ring[static_cast<size_t> (i)] = shape (i);
    return ring;
}
} // namespace

TEST (LagrangeInterpolator, AFractionOfZeroReturnsTheSampleItself)
{
    const auto ring = makeRing (16, [] (int i) { return 0.1f * static_cast<float> (i * i % 7) - 0.3f; });
    const Utils::LagrangeInterpolator interpolator;
    // Covers the whole ring, including indices whose neighbours wrap. At fraction 0 the other four
    // weights vanish, so equality can be exact.
    for (int index = 0; index < 16; ++index)
        EXPECT_EQ (interpolator.interpolate (ring.data(), 16, 0.0f, index), ring[static_cast<size_t> (index)]);
}

TEST (LagrangeInterpolator, ReproducesPolynomialsUpToTheFourthDegree)
{
    const int length = 64;
    const auto ring = makeRing (length, [] (int i) {
        const auto x = static_cast<float> (i) * 0.05f;
        return 0.2f - 0.5f * x + 0.3f * x * x - 0.1f * x * x * x + 0.02f * x * x * x * x;
    });
    const Utils::LagrangeInterpolator interpolator;
    // Indices 2 and 61 are the outermost whose nodes, two either side, stay within 0 to 63.
    // Further out the nodes would wrap, and the polynomial does not continue across the seam.
    for (const int index : { 2, 10, 30, 61 })
    {
        for (const float fraction : { 0.1f, 0.25f, 0.5f, 0.9f })
        {
            const float x = (static_cast<float> (index) + fraction) * 0.05f;
            const float expected = 0.2f - 0.5f * x + 0.3f * x * x - 0.1f * x * x * x + 0.02f * x * x * x * x;
            EXPECT_NEAR (interpolator.interpolate (ring.data(), length, fraction, index), expected, 2.0e-5f)
                << index << " + " << fraction;
        }
    }
}

TEST (LagrangeInterpolator, NodesWrapAtBothEndsOfTheRing)
{
    const int length = 10;
    std::vector<float> ring (length);
    struct Case { int index; std::vector<int> nodes; };
    // Nodes are listed from two before the index to two after it, the same order as the weights
    // below. For index 0 in a ring of 10 that is 8, 9, 0, 1, 2.
    const Case cases[] = {
        { 0, { 8, 9, 0, 1, 2 } }, { 1, { 9, 0, 1, 2, 3 } }, { 9, { 7, 8, 9, 0, 1 } }, { 8, { 6, 7, 8, 9, 0 } },
    };
    const Utils::LagrangeInterpolator interpolator;
    for (const auto& c : cases)
    {
        // Put a unit value on one node at a time: at fraction x the result is that node's weight.
        const float x = 0.3f;
        // Each term multiplies a sample by its weight, so a sample of 1 gives the bare weight.
        const float weights[] = { Utils::lagrangeTermM2 (1.0f, x), Utils::lagrangeTermM1 (1.0f, x), Utils::lagrangeTerm0 (1.0f, x),
                                  Utils::lagrangeTermP1 (1.0f, x), Utils::lagrangeTermP2 (1.0f, x) };
        for (size_t node = 0; node < 5; ++node)
        {
            std::fill (ring.begin(), ring.end(), 0.0f);
            ring[static_cast<size_t> (c.nodes[node])] = 1.0f;
            EXPECT_EQ (interpolator.interpolate (ring.data(), length, x, c.index), weights[node])
                << "index " << c.index << ", node " << node;
        }
    }
}

TEST (LagrangeInterpolator, WeightsAreTheLagrangeBasisAndSumToOne)
{
    for (const float x : { 0.0f, 0.2f, 0.5f, 0.77f })
    {
        // Each divisor is the product of the node's distances to the other four: for node -2,
        // (-1)(-2)(-3)(-4) = 24. At x = 0.5 the five weights are about 0.0234, -0.1563, 0.7031,
        // 0.4688 and -0.0391, which add up to 1.
        EXPECT_NEAR (Utils::lagrangeTermM2 (1.0f, x), (x + 1) * x * (x - 1) * (x - 2) / 24.0f, 1.0e-6f);
        EXPECT_NEAR (Utils::lagrangeTermM1 (1.0f, x), -(x + 2) * x * (x - 1) * (x - 2) / 6.0f, 1.0e-6f);
        EXPECT_NEAR (Utils::lagrangeTerm0 (1.0f, x), (x + 2) * (x + 1) * (x - 1) * (x - 2) / 4.0f, 1.0e-6f);
        EXPECT_NEAR (Utils::lagrangeTermP1 (1.0f, x), -(x + 2) * (x + 1) * x * (x - 2) / 6.0f, 1.0e-6f);
        EXPECT_NEAR (Utils::lagrangeTermP2 (1.0f, x), (x + 2) * (x + 1) * x * (x - 1) / 24.0f, 1.0e-6f);
        // A sum of one is what keeps a constant signal at its level at any fraction.
        const float sum = Utils::lagrangeTermM2 (1.0f, x) + Utils::lagrangeTermM1 (1.0f, x) + Utils::lagrangeTerm0 (1.0f, x)
                          + Utils::lagrangeTermP1 (1.0f, x) + Utils::lagrangeTermP2 (1.0f, x);
        EXPECT_NEAR (sum, 1.0f, 1.0e-6f);
    }
}

TEST (LagrangeInterpolator, LooksTwoSamplesAheadThroughItsBase)
{
    const std::unique_ptr<Utils::AbstractInterpolator> interpolator = std::make_unique<Utils::LagrangeInterpolator>();
    EXPECT_EQ (interpolator->getLookAhead(), 2.0f);
    const std::vector<float> ring (8, 0.25f);
    // The result is ignored; the call only shows that interpolating leaves the look-ahead
    // unchanged.
    interpolator->interpolate (ring.data(), 8, 0.5f, 3);
    EXPECT_EQ (interpolator->getLookAhead(), 2.0f);
}
