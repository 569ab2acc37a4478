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
