#include "dsp/SpliceSearch.h"

#include "common/UniformNoise.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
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
            const auto c = uniformNoise (candidateLength, seed++);
            auto r = uniformNoise (referenceLength, seed++);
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
    const auto a = uniformNoise (1203, 5), b = uniformNoise (1203, 6);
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
            return uniformNoise (n, seed);
        case Signal::periodic:
        {
            const auto pattern = uniformNoise (37, seed);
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
            auto x = uniformNoise (n, seed);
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
    const auto c = uniformNoise (500, 9);
    const std::vector<float> silence (500, 0.0f);
    EXPECT_EQ (Utils::findSpliceByCorrelation (c.data(), 300, silence.data(), 200), 299);
    EXPECT_EQ (Utils::findSpliceByCorrelation (silence.data(), 300, c.data(), 200), 299);
    EXPECT_EQ (Utils::findSpliceByCorrelation (c.data(), 300, c.data(), 0), 299);
}

TEST (SpliceSearch, NonFiniteSamplesAreScoredAsThePlainLoopScoresThem)
{
    // A NaN score never qualifies and an infinite one wins: the fast search must not skip them.
    auto c = uniformNoise (700, 11);
    const auto r = uniformNoise (300, 12);
    c[450] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (Utils::findBestSplice (c.data(), 700, r.data(), 300), plainSearch (c, r));

    c[450] = 1.0f;
    c[100] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (Utils::findBestSplice (c.data(), 700, r.data(), 300), plainSearch (c, r));

    auto huge = uniformNoise (700, 13);
    for (auto& v : huge)
        v *= 1.0e35f;
    EXPECT_EQ (Utils::findBestSplice (huge.data(), 700, r.data(), 300), plainSearch (huge, r));
}

namespace
{
/** The real correlation of one offset: the products of single-precision numbers are exact in
    double, and their sum in long double is far closer than any bound below. */
long double realCorrelation (const float* c, const float* r, int length)
{
    long double sum = 0.0L;
    for (int j = 0; j < length; ++j)
        sum += static_cast<long double> (static_cast<double> (c[j]) * static_cast<double> (r[j]));
    return sum;
}

/** Windows that are hard on a Fourier transform in single precision. */
enum class Hard
{
    noise,
    wideRange,  // alternate samples 10^6 apart in size
    constant,   // everything in the zero bin
    nyquist,    // alternating signs: everything in the last bin
    binTone,    // a tone on a bin of the transform
    impulse,    // one sample, silence around it
    tiny,       // 10^-30: below the transform's range once squared, but not once scaled
    denormal,   // 10^-40: read as zero when denormals are flushed
    loud,       // 10^12: near the top of the range the transform accepts
    matched     // the reference copied from the candidates
};

std::vector<float> makeHard (Hard kind, size_t n, unsigned seed)
{
    auto x = uniformNoise (n, seed);
    switch (kind)
    {
        case Hard::noise:
        case Hard::matched:
            break;
        case Hard::wideRange:
            for (size_t k = 0; k < n; k += 2)
                x[k] *= 1.0e-6f;
            break;
        case Hard::constant:
            std::fill (x.begin(), x.end(), 0.75f);
            break;
        case Hard::nyquist:
            for (size_t k = 0; k < n; ++k)
                x[k] = k % 2 == 0 ? 0.5f : -0.5f;
            break;
        case Hard::binTone:
            for (size_t k = 0; k < n; ++k)
                x[k] = static_cast<float> (std::cos (2.0 * 3.141592653589793 * 16.0 * static_cast<double> (k) / 640.0));
            break;
        case Hard::impulse:
            std::fill (x.begin(), x.end(), 0.0f);
            x[n / 3] = -1.0f;
            break;
        case Hard::tiny:
            for (auto& v : x)
                v *= 1.0e-30f;
            break;
        case Hard::denormal:
            for (auto& v : x)
                v *= 1.0e-40f;
            break;
        case Hard::loud:
            for (auto& v : x)
                v *= 1.0e12f;
            break;
    }
    return x;
}

/** Sizes of the standard timing's search at 44.1, 48, 96 and 192 kHz and at 1.2 MHz, and
    shorter references (the part of the fade-out window already written) against them; and two
    sizes whose transforms have other lengths than those rates give. */
struct SearchSize
{
    int numOffsets, referenceLength, preparedReference;
};
const SearchSize searchSizes[] = { { 275, 276, 276 }, { 300, 300, 300 }, { 600, 600, 600 }, { 1200, 1200, 1200 },
                                   { 1200, 517, 1200 }, { 7500, 7500, 7500 }, { 331, 97, 300 }, { 400, 301, 301 },
                                   { 500, 500, 500 } };
} // namespace

TEST (SpliceSearch, TransformEstimatesStayWithinTheirBound)
{
    // Every estimate against the real correlation, with denormals kept and flushed (as on the
    // audio thread); the estimate must also be close enough to rule offsets out.
    const Hard kinds[] = { Hard::noise, Hard::wideRange, Hard::constant, Hard::nyquist, Hard::binTone,
                           Hard::impulse, Hard::tiny, Hard::denormal, Hard::loud, Hard::matched };
    double worstRatio = 0.0;
    unsigned seed = 300;

    for (const bool flushDenormals : { false, true })
    {
        for (const auto& size : searchSizes)
        {
            if (size.numOffsets > 2000 && flushDenormals)
                continue;
            Utils::SpliceSearch search;
            search.prepare (size.numOffsets, size.preparedReference);
            ASSERT_GT (search.getTransformLength(), 0);

            for (const auto candidateKind : kinds)
            {
                for (const auto referenceKind : { candidateKind, Hard::noise, Hard::impulse })
                {
                    if (size.numOffsets > 2000 && referenceKind != candidateKind)
                        continue;
                    const auto n = static_cast<size_t> (size.numOffsets + size.referenceLength - 1);
                    const auto c = makeHard (candidateKind, n, seed++);
                    auto r = makeHard (referenceKind, static_cast<size_t> (size.referenceLength), seed++);
                    if (candidateKind == Hard::matched)
                        std::copy (c.begin() + size.numOffsets / 2, c.begin() + size.numOffsets / 2 + size.referenceLength, r.begin());

                    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
                    if (flushDenormals)
                        noDenormals = std::make_unique<juce::ScopedNoDenormals>();
                    const double bound = search.estimate (c.data(), size.numOffsets, r.data(), size.referenceLength);
                    ASSERT_GE (bound, 0.0);

                    double candidateSquares = 0.0, referenceSquares = 0.0;
                    for (auto v : c)
                        candidateSquares += static_cast<double> (v) * static_cast<double> (v);
                    for (auto v : r)
                        referenceSquares += static_cast<double> (v) * static_cast<double> (v);
                    const double windowSizes = std::sqrt (candidateSquares) * std::sqrt (referenceSquares);

                    for (int i = 0; i < size.numOffsets; ++i)
                    {
                        // With denormals flushed the search compares the estimate with the
                        // correlation as computed under the same flushing.
                        const double computed = Utils::crossCorrelation (c.data() + i, r.data(), size.referenceLength);
                        const double computedError = std::abs (search.getEstimate (i) - computed);
                        ASSERT_LE (computedError, bound) << static_cast<int> (candidateKind) << ", " << size.numOffsets << ", offset " << i;
                        if (flushDenormals)
                            continue;
                        const long double real = realCorrelation (c.data() + i, r.data(), size.referenceLength);
                        const double error = std::abs (static_cast<double> (static_cast<long double> (search.getEstimate (i)) - real));
                        ASSERT_LE (error, bound) << static_cast<int> (candidateKind) << ", " << size.numOffsets << ", offset " << i;
                        if (bound > 0.0)
                            worstRatio = std::max (worstRatio, std::max (error, computedError) / bound);
                    }
                    // Tight enough to rule out offsets: a small fraction of the windows' size (more
                    // where the spectra pile up in a few bins, as for a constant or a tone).
                    EXPECT_LE (bound, 1.0e-2 * windowSizes + 1.0e-30) << static_cast<int> (candidateKind) << ", " << size.numOffsets;
                }
            }
        }
    }
    RecordProperty ("worstErrorToBound", std::to_string (worstRatio));
    EXPECT_LT (worstRatio, 0.5);
}

TEST (SpliceSearch, TransformSearchFindsTheExhaustiveOffset)
{
    const Signal signals[] = { Signal::noise, Signal::periodic, Signal::constant, Signal::silent, Signal::tiny };
    unsigned seed = 700;
    for (const auto& size : searchSizes)
    {
        Utils::SpliceSearch search;
        search.prepare (size.numOffsets, size.preparedReference);
        const bool large = size.numOffsets > 2000;

        for (const auto candidateKind : signals)
        {
            for (const auto referenceKind : signals)
            {
                if (large && candidateKind != referenceKind)
                    continue;
                for (int trial = 0; trial < (large ? 1 : 2); ++trial)
                {
                    const auto n = static_cast<size_t> (size.numOffsets + size.referenceLength);
                    const auto c = makeSignal (candidateKind, n, seed++);
                    auto r = makeSignal (referenceKind, static_cast<size_t> (size.referenceLength), seed++);
                    if (trial == 1 && candidateKind != Signal::silent && referenceKind != Signal::silent)
                        std::copy (c.begin() + size.numOffsets / 3, c.begin() + size.numOffsets / 3 + size.referenceLength, r.begin());

                    const int expected = Utils::findSpliceByCorrelationExhaustive (c.data(), size.numOffsets, r.data(), size.referenceLength);
                    if (! large)
                    {
                        EXPECT_EQ (expected, plainSearch (c, r));
                    }
                    EXPECT_EQ (search.findThroughTransform (c.data(), size.numOffsets, r.data(), size.referenceLength), expected)
                        << static_cast<int> (candidateKind) << " / " << static_cast<int> (referenceKind) << ", " << size.numOffsets
                        << " / " << size.referenceLength << ", trial " << trial;
                    EXPECT_EQ (search.find (c.data(), size.numOffsets, r.data(), size.referenceLength), expected);
                }
            }
        }
    }
}

TEST (SpliceSearch, TransformSearchKeepsTiesNonFiniteSamplesAndSizesItWasNotPreparedFor)
{
    Utils::SpliceSearch search;
    search.prepare (300, 300);

    // Equal matches a whole period apart: the later one wins.
    const int n = 300, f = 300;
    std::vector<float> c (static_cast<size_t> (n + f), 0.0f), r (static_cast<size_t> (f), 0.0f);
    for (size_t k = 0; k < c.size(); ++k)
        c[k] = k % 50 == 0 ? 1.0f : 0.0f;
    r[0] = 1.0f;
    EXPECT_EQ (search.findThroughTransform (c.data(), n, r.data(), f), plainSearch (c, r));

    // Silence, no reference, non-finite samples, a size beyond the prepared one, no preparation.
    const std::vector<float> silence (700, 0.0f);
    EXPECT_EQ (search.findThroughTransform (silence.data(), n, r.data(), f), n - 1);
    EXPECT_EQ (search.findThroughTransform (c.data(), n, r.data(), 0), n - 1);

    auto wild = uniformNoise (700, 21);
    const auto reference = uniformNoise (400, 22);
    wild[450] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (search.findThroughTransform (wild.data(), 300, reference.data(), 300), Utils::findSpliceByCorrelationExhaustive (wild.data(), 300, reference.data(), 300));
    wild[450] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (search.findThroughTransform (wild.data(), 300, reference.data(), 300), Utils::findSpliceByCorrelationExhaustive (wild.data(), 300, reference.data(), 300));
    EXPECT_LT (search.estimate (wild.data(), 300, reference.data(), 300), 0.0);

    const auto big = uniformNoise (800, 23);
    EXPECT_LT (search.estimate (big.data(), 400, reference.data(), 400), 0.0);
    EXPECT_EQ (search.find (big.data(), 400, reference.data(), 400), Utils::findSpliceByCorrelationExhaustive (big.data(), 400, reference.data(), 400));

    Utils::SpliceSearch unprepared;
    EXPECT_EQ (unprepared.getTransformLength(), 0);
    EXPECT_EQ (unprepared.find (big.data(), 400, reference.data(), 400), Utils::findSpliceByCorrelationExhaustive (big.data(), 400, reference.data(), 400));
}

TEST (SpliceSearch, PreparesOnManyThreadsAtOnceAndReplansForANewSize)
{
    // Instances prepare at once in one host: the planner is shared, so the plans must still come
    // out right on every thread.
    const auto c = uniformNoise (2400, 31), r = uniformNoise (1200, 32);
    const int expectedLarge = Utils::findSpliceByCorrelationExhaustive (c.data(), 1200, r.data(), 1200);
    const int expectedSmall = Utils::findSpliceByCorrelationExhaustive (c.data(), 300, r.data(), 300);

    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back ([&, t] {
            Utils::SpliceSearch search;
            for (int round = 0; round < 6; ++round)
            {
                const bool large = (round + t) % 2 == 0;
                search.prepare (large ? 1200 : 300, large ? 1200 : 300);
                const int n = large ? 1200 : 300;
                if (search.findThroughTransform (c.data(), n, r.data(), n) != (large ? expectedLarge : expectedSmall))
                    ++wrong;
                if (round == 3)
                    search.release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (wrong.load(), 0);

    Utils::SpliceSearch search;
    search.prepare (300, 300);
    const int small = search.getTransformLength();
    search.prepare (1200, 1200);
    EXPECT_GT (search.getTransformLength(), small);
    EXPECT_GE (search.getTransformLength(), 2399);
    search.release();
    EXPECT_EQ (search.getTransformLength(), 0);
}

TEST (SpliceSearch, SearchesOfOneSizeShareTheirTransformsAcrossObjectsAndThreads)
{
    // Every object of one size runs the same plans and borrows the same working buffers when no
    // other search holds them: searches on many threads at once (each contending for the buffers)
    // and objects released and prepared again meanwhile must all keep finding the exhaustive offset.
    constexpr int n = 1200, f = 1200, threadCount = 6, rounds = 40;
    std::vector<std::vector<float>> candidates, references;
    std::vector<int> expected;
    for (unsigned k = 0; k < 8; ++k)
    {
        candidates.push_back (uniformNoise (n + f, 100 + 2 * k));
        references.push_back (uniformNoise (f, 101 + 2 * k));
        if (k % 2 == 1) // a clear best match in half of them
            std::copy (candidates.back().begin() + 37 * k, candidates.back().begin() + 37 * k + f, references.back().begin());
        expected.push_back (Utils::findSpliceByCorrelationExhaustive (candidates.back().data(), n, references.back().data(), f));
    }

    auto keeper = std::make_unique<Utils::SpliceSearch>();
    keeper->prepare (n, f);

    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([&, t] {
            Utils::SpliceSearch first, second; // two modules of one processor, searching in turn
            first.prepare (n, f);
            second.prepare (n, f);
            for (int round = 0; round < rounds; ++round)
            {
                const auto k = static_cast<size_t> ((round + t) % 8);
                auto& search = round % 2 == 0 ? first : second;
                if (search.findThroughTransform (candidates[k].data(), n, references[k].data(), f) != expected[k])
                    ++wrong;
                if (round % 10 == 9 && t % 2 == 0)
                {
                    second.release();
                    second.prepare (n, f);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (wrong.load(), 0);

    // The last object of the size still searches after all that shared its plans are gone, and
    // its own estimate is unaffected by searches of other objects.
    const double bound = keeper->estimate (candidates[1].data(), n, references[1].data(), f);
    const double before = keeper->getEstimate (37);
    Utils::SpliceSearch other;
    other.prepare (n, f);
    EXPECT_EQ (other.find (candidates[2].data(), n, references[2].data(), f), expected[2]);
    EXPECT_GT (bound, 0.0);
    EXPECT_EQ (keeper->getEstimate (37), before);
    other.release();
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ (keeper->find (candidates[k].data(), n, references[k].data(), f), expected[k]);
    keeper.reset();

    Utils::SpliceSearch fresh;
    fresh.prepare (n, f);
    EXPECT_EQ (fresh.find (candidates[3].data(), n, references[3].data(), f), expected[3]);
}

namespace
{
/** Noise at a peak level: quiet windows are a tail fading out. */
std::vector<float> quietNoise (size_t n, unsigned seed, float peak)
{
    auto x = uniformNoise (n, seed);
    for (auto& v : x)
        v *= peak;
    return x;
}

/** Window levels from ordinary down to denormal, alike and mixed (a quiet reference against loud
    candidates and the other way round): from the level where some products leave the normal
    range, through the levels where all of them do (every score then 0 with denormals flushed),
    to windows whose products underflow to zero whatever the arithmetic. */
struct QuietCase
{
    float candidatePeak, referencePeak;
};
const QuietCase quietCases[] = { { 1.0e-12f, 1.0e-12f }, { 1.0e-17f, 1.0e-17f }, { 1.0e-18f, 1.0e-18f }, { 3.0e-19f, 3.0e-19f },
                                 { 1.0e-20f, 1.0e-20f }, { 1.0e-22f, 1.0e-22f }, { 1.0e-30f, 1.0e-30f }, { 1.0e-38f, 1.0e-38f },
                                 { 1.0e-40f, 1.0e-40f }, { 0.5f, 1.0e-30f },     { 1.0e-30f, 0.5f },     { 0.5f, 1.0e-35f },
                                 { 1.0e-35f, 0.5f },     { 0.5f, 1.0e-38f },     { 1.0e-38f, 0.5f },     { 0.5f, 1.0e-40f },
                                 { 1.0e-40f, 0.5f },     { 1.0e-18f, 1.0e-20f } };
} // namespace

TEST (SpliceSearch, QuietWindowsFindTheExhaustiveOffsetWithDenormalsFlushedOrKept)
{
    // Every search of the same windows under the same arithmetic as the exhaustive one (denormals
    // kept, or flushed as on the audio thread): the prepared search through the transforms and the
    // direct estimate, at the sizes of 192 and 48 kHz and of a short reference.
    const SearchSize sizes[] = { { 1200, 1200, 1200 }, { 300, 300, 300 }, { 331, 97, 300 } };
    unsigned seed = 900;
    for (const auto& size : sizes)
    {
        Utils::SpliceSearch search;
        search.prepare (size.numOffsets, size.preparedReference);
        const int n = size.numOffsets, f = size.referenceLength;

        for (const bool flushDenormals : { false, true })
        {
            for (const auto& test : quietCases)
            {
                for (int trial = 0; trial < 2; ++trial)
                {
                    const auto c = quietNoise (static_cast<size_t> (n + f), seed++, test.candidatePeak);
                    auto r = quietNoise (static_cast<size_t> (f), seed++, test.referencePeak);
                    // One trial hides a copy of a candidate stretch, at the reference's level.
                    if (trial == 1)
                        for (int j = 0; j < f; ++j)
                            r[static_cast<size_t> (j)] = static_cast<float> (static_cast<double> (c[static_cast<size_t> (n / 3 + j)])
                                                                             * test.referencePeak / test.candidatePeak);

                    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
                    if (flushDenormals)
                        noDenormals = std::make_unique<juce::ScopedNoDenormals>();
                    const int expected = Utils::findSpliceByCorrelationExhaustive (c.data(), n, r.data(), f);
                    const auto where = ::testing::Message() << test.candidatePeak << " / " << test.referencePeak << ", "
                                                            << (flushDenormals ? "flushed" : "kept") << ", " << n << " / " << f
                                                            << ", trial " << trial;
                    EXPECT_EQ (search.findThroughTransform (c.data(), n, r.data(), f), expected) << where;
                    EXPECT_EQ (search.find (c.data(), n, r.data(), f), expected) << where;
                    EXPECT_EQ (Utils::findSpliceByCorrelation (c.data(), n, r.data(), f), expected) << where;
                    if (n <= 300)
                    {
                        EXPECT_EQ (plainSearch (std::vector<float> (c.begin(), c.begin() + n + f), r), expected) << where;
                    }

                    // When even the largest magnitudes' product underflows to zero, every product
                    // does: every score is 0 and the last offset wins.
                    const double largestProduct = static_cast<double> (test.candidatePeak) * test.referencePeak;
                    if (largestProduct < 0x1p-150 || (flushDenormals && largestProduct < 0x1p-126))
                    {
                        EXPECT_EQ (expected, n - 1) << where;
                    }
                }
            }
        }
    }
}

TEST (SpliceSearch, QuietWindowsLeaveFewOffsetsToScoreExactly)
{
    // The bound must stay tight on quiet windows whose products do not all vanish, or every offset
    // is scored exactly: with denormals flushed, as long as most products stay normal; with
    // denormals kept, down to products of about 1e-42 (rounded to multiples of 2^-149).
    struct Case
    {
        float candidatePeak, referencePeak;
        bool flushDenormals;
    };
    const Case cases[] = { { 1.0e-12f, 1.0e-12f, false }, { 1.0e-12f, 1.0e-12f, true }, { 1.0e-17f, 1.0e-17f, true },
                           { 3.0e-18f, 3.0e-18f, true },  { 1.0e-18f, 1.0e-18f, true },  { 1.0e-18f, 1.0e-18f, false },
                           { 1.0e-20f, 1.0e-20f, false }, { 1.0e-21f, 1.0e-21f, false },
                           { 0.5f, 1.0e-35f, true },      { 1.0e-35f, 0.5f, true },      { 0.5f, 1.0e-38f, false },
                           { 1.0e-40f, 0.5f, false },     { 1.0e-30f, 0.5f, true },      { 0.5f, 1.0e-30f, false } };
    const int n = 1200, f = 1200;
    Utils::SpliceSearch search;
    search.prepare (n, f);
    unsigned seed = 1300;

    for (const auto& test : cases)
    {
        const auto c = quietNoise (static_cast<size_t> (n + f), seed++, test.candidatePeak);
        const auto r = quietNoise (static_cast<size_t> (f), seed++, test.referencePeak);
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (test.flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        const double bound = search.estimate (c.data(), n, r.data(), f);
        ASSERT_GT (bound, 0.0);
        // The offsets whose greatest possible score reaches the greatest least one.
        auto weight = [] (int i) { return static_cast<double> (i) / n * 0.1 + 0.9; };
        double floor = -std::numeric_limits<double>::max();
        for (int i = 0; i < n; ++i)
            floor = std::max (floor, (search.getEstimate (i) - bound) * weight (i));
        int survivors = 0;
        for (int i = 0; i < n; ++i)
            survivors += (search.getEstimate (i) + bound) * weight (i) >= floor ? 1 : 0;

        EXPECT_LE (survivors, n / 20) << test.candidatePeak << " / " << test.referencePeak << (test.flushDenormals ? ", flushed" : ", kept");
    }
}
