#include "dsp/SpliceSearch.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace
{
/** The search written out plainly, one product and one double sum at a time. */
int plainSearch (const std::vector<float>& c, const std::vector<float>& r)
{
    const int n = static_cast<int> (c.size() - r.size());
    if (n <= 0)
        return n;
    double best = static_cast<double> (std::numeric_limits<float>::lowest());
    int result = n;
    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;
        for (size_t j = 0; j < r.size(); ++j)
            sum += static_cast<double> (c[static_cast<size_t> (i) + j] * r[j]);
        const double score = sum * (static_cast<double> (i) / n * 0.1 + 0.9);
        if (score >= best)
        {
            best = score;
            result = i;
        }
    }
    return result;
}

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = distribution (generator);
    return x;
}
} // namespace

TEST (SpliceSearch, FindsTheSameOffsetAsThePlainSearch)
{
    // Lengths of the standard timing at several sample rates, and odd ones for the loop tails.
    const std::pair<size_t, size_t> sizes[] = { { 600, 300 }, { 551, 276 }, { 2400, 1200 }, { 15, 8 }, { 77, 13 }, { 1000, 999 } };
    unsigned seed = 1;
    for (const auto& [candidateLength, referenceLength] : sizes)
    {
        for (int trial = 0; trial < 5; ++trial)
        {
            const auto c = noise (candidateLength, seed++);
            auto r = noise (referenceLength, seed++);
            // Half of the trials hide a copy of a candidate stretch in the reference.
            if (trial % 2 == 1 && candidateLength > referenceLength)
                std::copy (c.begin() + static_cast<long> ((candidateLength - referenceLength) / 3),
                           c.begin() + static_cast<long> ((candidateLength - referenceLength) / 3 + referenceLength), r.begin());
            EXPECT_EQ (Utils::findBestSplice (c.data(), static_cast<int> (c.size()), r.data(), static_cast<int> (r.size())),
                       plainSearch (c, r))
                << candidateLength << " / " << referenceLength << ", trial " << trial;
        }
    }
}

TEST (SpliceSearch, CorrelationSumsSinglePrecisionProductsInDouble)
{
    const auto a = noise (1203, 5), b = noise (1203, 6);
    double plain = 0.0;
    for (size_t j = 0; j < a.size(); ++j)
        plain += static_cast<double> (a[j] * b[j]);
    EXPECT_NEAR (Utils::crossCorrelation (a.data(), b.data(), 1203), plain, 1.0e-12);
}

TEST (SpliceSearch, TiesGoToTheLaterOffsetAndNoRoomGivesTheDifference)
{
    const std::vector<float> silence (100, 0.0f), reference (40, 0.5f);
    EXPECT_EQ (Utils::findBestSplice (silence.data(), 100, reference.data(), 40), 59);
    EXPECT_EQ (Utils::findBestSplice (silence.data(), 40, reference.data(), 40), 0);
    EXPECT_EQ (Utils::findBestSplice (silence.data(), 30, reference.data(), 40), -10);
}

TEST (SpliceSearch, LaterOffsetsWeighUpToTenPercentMore)
{
    // Two equal matches: the later one wins on its weight; an earlier match must be more than
    // the weight ratio better to win.
    const int n = 100, f = 10;
    std::vector<float> c (static_cast<size_t> (n + f), 0.0f);
    const std::vector<float> r (static_cast<size_t> (f), 1.0f);
    for (int j = 0; j < f; ++j)
    {
        c[static_cast<size_t> (5 + j)] += 0.5f;
        c[static_cast<size_t> (80 + j)] += 0.5f;
    }
    // Offsets 5 and 80 correlate 5.0 (plus partial overlaps elsewhere); 80 weighs more.
    EXPECT_EQ (Utils::findBestSplice (c.data(), n + f, r.data(), f), 80);

    for (int j = 0; j < f; ++j)
        c[static_cast<size_t> (5 + j)] = 0.6f; // 20 % stronger than the later match
    EXPECT_EQ (Utils::findBestSplice (c.data(), n + f, r.data(), f), 5);
}

namespace
{
enum class Signal
{
    noise,
    periodic,
    constant,
    silent,
    tiny
};

/** Test windows of one kind: noise, a repeating pattern (so that whole periods correlate
    exactly alike), a constant, silence, or noise far below the usual level. */
std::vector<float> makeSignal (Signal kind, size_t n, unsigned seed)
{
    switch (kind)
    {
        case Signal::noise:
            return noise (n, seed);
        case Signal::periodic:
        {
            const auto pattern = noise (37, seed);
            std::vector<float> x (n);
            for (size_t k = 0; k < n; ++k)
                x[k] = pattern[k % pattern.size()];
            return x;
        }
        case Signal::constant:
            return std::vector<float> (n, seed % 2 == 0 ? 0.25f : -0.75f);
        case Signal::silent:
            return std::vector<float> (n, 0.0f);
        case Signal::tiny:
        {
            auto x = noise (n, seed);
            for (auto& v : x)
                v *= 1.0e-30f;
            return x;
        }
    }
    return {};
}
} // namespace

TEST (SpliceSearch, SkippingOffsetsNeverChangesTheChosenOffset)
{
    // The fast search skips offsets that provably cannot win: it must agree with the plain loop
    // of the rule and with the search that scores every offset, ties and silence included.
    struct Case
    {
        Signal candidates, reference;
    };
    const Case cases[] = {
        { Signal::noise, Signal::noise },       { Signal::periodic, Signal::periodic }, { Signal::constant, Signal::constant },
        { Signal::noise, Signal::silent },      { Signal::silent, Signal::noise },      { Signal::periodic, Signal::constant },
        { Signal::constant, Signal::noise },    { Signal::tiny, Signal::noise },        { Signal::silent, Signal::silent },
        { Signal::periodic, Signal::noise },
    };
    const std::pair<size_t, size_t> sizes[] = { { 2400, 1200 }, { 600, 300 }, { 551, 276 }, { 1200, 1100 }, { 130, 64 }, { 3000, 40 } };

    unsigned seed = 100;
    for (const auto& test : cases)
    {
        for (const auto& [candidateLength, referenceLength] : sizes)
        {
            for (int trial = 0; trial < 3; ++trial)
            {
                const auto c = makeSignal (test.candidates, candidateLength, seed++);
                auto r = makeSignal (test.reference, referenceLength, seed++);
                // One trial hides a copy of a candidate stretch (an exact match) in the reference.
                if (trial == 1 && test.reference != Signal::silent && test.candidates != Signal::silent)
                    std::copy (c.begin() + static_cast<long> ((candidateLength - referenceLength) / 2),
                               c.begin() + static_cast<long> ((candidateLength - referenceLength) / 2 + referenceLength), r.begin());

                const int numOffsets = static_cast<int> (candidateLength - referenceLength);
                const int fast = Utils::findBestSplice (c.data(), static_cast<int> (candidateLength), r.data(), static_cast<int> (referenceLength));
                EXPECT_EQ (fast, plainSearch (c, r)) << static_cast<int> (test.candidates) << " / " << static_cast<int> (test.reference)
                                                      << ", " << candidateLength << " / " << referenceLength << ", trial " << trial;
                EXPECT_EQ (fast, Utils::findSpliceByCorrelationExhaustive (c.data(), numOffsets, r.data(), static_cast<int> (referenceLength)))
                    << static_cast<int> (test.candidates) << " / " << static_cast<int> (test.reference) << ", " << candidateLength;
            }
        }
    }
}

TEST (SpliceSearch, SilenceOrAnEmptyReferenceLeavesEveryScoreAtZeroSoTheLastOffsetWins)
{
    const auto c = noise (500, 9);
    const std::vector<float> silence (500, 0.0f);
    EXPECT_EQ (Utils::findSpliceByCorrelation (c.data(), 300, silence.data(), 200), 299);
    EXPECT_EQ (Utils::findSpliceByCorrelation (silence.data(), 300, c.data(), 200), 299);
    EXPECT_EQ (Utils::findSpliceByCorrelation (c.data(), 300, c.data(), 0), 299);
}

TEST (SpliceSearch, NonFiniteSamplesAreScoredAsThePlainLoopScoresThem)
{
    // A NaN score never qualifies and an infinite one wins: the fast search must not skip them.
    auto c = noise (700, 11);
    const auto r = noise (300, 12);
    c[450] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (Utils::findBestSplice (c.data(), 700, r.data(), 300), plainSearch (c, r));

    c[450] = 1.0f;
    c[100] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (Utils::findBestSplice (c.data(), 700, r.data(), 300), plainSearch (c, r));

    auto huge = noise (700, 13);
    for (auto& v : huge)
        v *= 1.0e35f;
    EXPECT_EQ (Utils::findBestSplice (huge.data(), 700, r.data(), 300), plainSearch (huge, r));
}
