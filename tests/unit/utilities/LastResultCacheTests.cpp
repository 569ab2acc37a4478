#include "utilities/LastResultCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
std::uint32_t bitsOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

float withBits (std::uint32_t bits)
{
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}
} // namespace

TEST (LastResultCache, GivesTheFunctionsResultForEveryArgumentAndComputesOnlyANewOne)
{
    // The function tells its arguments apart by their bits too, so that a result kept for a
    // look-alike argument (-0 for +0, one NaN for another) would show.
    int calls = 0;
    const auto function = [&calls] (float v) {
        ++calls;
        return static_cast<double> (bitsOf (v)) * 0.5 + 1.0;
    };

    const float quietNaN = std::numeric_limits<float>::quiet_NaN();
    const float otherNaN = withBits (bitsOf (quietNaN) | 1u);
    struct Step { float argument; int calls; };
    const Step steps[] = {
        { 1.0f, 1 },        // the first is always computed
        { 1.0f, 1 },        // unchanged
        { 2.0f, 2 },        // changed
        { 1.0f, 3 },        // and changed back
        { 1.0f, 3 },
        { 0.0f, 4 },
        { -0.0f, 5 },       // equal as a number, but another argument
        { 0.0f, 6 },
        { quietNaN, 7 },    // a NaN equals no number, yet it is remembered like any other argument
        { quietNaN, 7 },
        { otherNaN, 8 },
        { std::numeric_limits<float>::infinity(), 9 },
        { std::numeric_limits<float>::denorm_min(), 10 },
        { std::numeric_limits<float>::denorm_min(), 10 },
    };

    Utils::LastResultCache<double> cache;
    EXPECT_FALSE (cache.holds (0.0f)); // empty: holds nothing, not even the zero it starts with
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        const double expected = static_cast<double> (bitsOf (s.argument)) * 0.5 + 1.0;
        EXPECT_EQ (cache.get (s.argument, function), expected) << "step " << i;
        EXPECT_EQ (calls, s.calls) << "step " << i;
        EXPECT_TRUE (cache.holds (s.argument)) << "step " << i;
    }
}
