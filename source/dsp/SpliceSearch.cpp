#include "dsp/SpliceSearch.h"

#include "dsp/SpliceKernels.h"
#include "dsp/SplicePlans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using Utils::SpliceKernels;

double weightOf (int offset, int numOffsets)
{
    return static_cast<double> (offset) / numOffsets * 0.1 + 0.9;
}

/** The running result of a search: an offset's score is its exact correlation times its weight,
    and the offset becomes the result when its score is not below the best so far, so that
    (offsets scored in order) ties go to the later offset. The best score starts at the lowest finite float; the
    result is numOffsets while no score qualifies (a NaN score never does). */
class BestOffset
{
public:
    BestOffset (const float* candidatesToUse, int numOffsets, const float* referenceToUse, int referenceLengthToUse)
        : correlation (SpliceKernels::get().correlation), candidates (candidatesToUse), reference (referenceToUse),
          referenceLength (referenceLengthToUse), best (numOffsets)
    {
    }

    void score (int offset, double weight)
    {
        const double score = correlation (candidates + offset, reference, referenceLength) * weight;
        if (score >= bestScore)
        {
            bestScore = score;
            best = offset;
        }
    }

    double getBestScore() const { return bestScore; }
    int getBestOffset() const { return best; }

private:
    double (*const correlation) (const float*, const float*, int);
    const float* const candidates;
    const float* const reference;
    const int referenceLength;
    double bestScore = static_cast<double> (std::numeric_limits<float>::lowest());
    int best;
};

/** Every offset scored with the exact correlation, in order. */
int searchEveryOffset (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    BestOffset best (candidates, numOffsets, reference, referenceLength);
    for (int i = 0; i < numOffsets; ++i)
        best.score (i, weightOf (i, numOffsets));
    return best.getBestOffset();
}

/** The sizes of a search's two windows (the numOffsets + referenceLength - 1 candidates used and
    the reference), what they settle before any offset is estimated, and how far a product of
    samples that leave the normal range can be off in this thread's arithmetic. */
struct SearchWindows
{
    SearchWindows (const float* candidates, int numOffsets, const float* reference, int referenceLength)
    {
        const auto& kernels = SpliceKernels::get();
        c = kernels.measure (candidates, numOffsets + referenceLength - 1);
        r = kernels.measure (reference, referenceLength);
        norms = std::sqrt (c.sumOfSquares) * std::sqrt (r.sumOfSquares) * (1.0 + 1.0e-9);

        // Whether this thread flushes tiny results to zero and reads tiny inputs as zero (both on
        // under juce::ScopedNoDenormals, as on the audio thread), probed at run time in the same
        // arithmetic the kernels use.
        volatile float smallestNormal = 0x1p-126f, smallestDenormal = 0x1p-149f, half = 0.5f, large = 0x1p100f;
        const bool flushesResults = smallestNormal * half == 0.0f;
        const bool readsDenormalsAsZero = smallestDenormal * large == 0.0f;
        tinyError = flushesResults || readsDenormalsAsZero ? 0x1p-126 : 0x1p-149;
        denormalInputError = readsDenormalsAsZero ? 0x1p-126 : 0.0;
    }

    /** Non-finite samples, or sizes where single-precision sums could overflow: no bound holds, and
        every offset has to be scored. */
    bool outOfRange() const
    {
        return ! (norms < 0x1p100) || ! (static_cast<double> (c.largest) < 0x1p50) || ! (static_cast<double> (r.largest) < 0x1p50);
    }

    /** A silent window: every correlation is exactly +0 (the sums start at +0, and +0 + -0 is +0). */
    bool silent() const { return c.sumOfSquares == 0.0 || r.sumOfSquares == 0.0; }

    /** Whether every product of a candidate and a reference sample comes out as +0 or -0: a silent
        window, or windows so quiet that even the product of their largest magnitudes underflows
        to zero (or is flushed, or reads a denormal as zero). Rounding and flushing are monotone
        in the magnitude, so then no other product is larger. Every correlation is then exactly +0,
        as for silence, every score ties at 0, and the last offset wins. */
    bool productsVanish() const { return c.largest * r.largest == 0.0f; }

    /** The most that one product of a candidate and a reference sample can be off, beyond its
        relative rounding, when it or one of its samples leaves the normal range: a tiny result is
        flushed (< 2^-126), read as zero, or rounded to a denormal (2^-149); a denormal sample read
        as zero loses at most 2^-126 times the other sample. */
    double underflowError() const
    {
        return tinyError + denormalInputError * (static_cast<double> (c.largest) + static_cast<double> (r.largest));
    }

    SpliceKernels::WindowSizes c, r;
    double norms = 0.0; // at least the product of the two windows' 2-norms
    double tinyError = 0.0, denormalInputError = 0.0;
};

/** How many of the products of one offset can leave the normal range, at most, over every
    offset. A product of a candidate of magnitude at least 2^a and a reference sample of at least
    2^b, with a + b >= -126 and a, b >= -126 (so that neither is a denormal), is at least 2^-126:
    normal. So only the products of the candidates below 2^a and those of the reference samples
    below 2^b can leave the normal range: the first counted in every window of referenceLength,
    the second once. The split is chosen halfway between the largest magnitudes in the exponent,
    which leaves about as few of either for windows of noise. */
int countProductsThatCanLeaveTheNormalRange (const SearchWindows& windows, const float* candidates, int numOffsets,
                                             const float* reference, int referenceLength)
{
    int candidateExponent = 0, referenceExponent = 0;
    std::frexp (windows.c.largest, &candidateExponent);
    std::frexp (windows.r.largest, &referenceExponent);
    const int a = std::max (-126, static_cast<int> (std::floor ((-126 + candidateExponent - referenceExponent) * 0.5)));
    const int b = std::max (-126, -126 - a);
    const float smallCandidate = std::ldexp (1.0f, a), smallReference = std::ldexp (1.0f, b);

    auto isSmall = [] (float x, float limit) { return std::abs (x) < limit ? 1 : 0; };
    int inWindow = 0;
    for (int j = 0; j < referenceLength; ++j)
        inWindow += isSmall (candidates[j], smallCandidate);
    int most = inWindow;
    for (int i = 1; i < numOffsets; ++i)
    {
        inWindow += isSmall (candidates[i + referenceLength - 1], smallCandidate) - isSmall (candidates[i - 1], smallCandidate);
        most = std::max (most, inWindow);
    }

    int smallReferences = 0;
    for (int j = 0; j < referenceLength; ++j)
        smallReferences += isSmall (reference[j], smallReference);

    return std::min (referenceLength, most + smallReferences);
}

/** The search with the single-precision estimate in front of the exact correlation.

    For every offset, |estimate - exact correlation| <= errorBound, where (u = 2^-23, the unit
    roundoff of single precision even under directed rounding, and S >= sum |c[i + j] r[j]|, by
    Cauchy-Schwarz the product of the two windows' norms):
      - the estimate's fused chains are at most h = ceil (F / 2) + 1 roundings deep, so it is
        within gamma_h S = h u / (1 - h u) S of the real sum of products;
      - the exact correlation rounds each product to single precision (u S) and sums F of them in
        double (within 2 F 2^-53 of 1.0001 S);
      - flushed or underflowing single-precision results (and inputs read as zero) each add at
        most the windows' underflow error (2^-126, times the largest magnitude for an input read
        as zero, where this thread flushes; 2^-149 where it keeps denormals), covered by an
        absolute term for every operation of both.
    The bound is widened by a safety factor. An offset whose score cannot reach the greatest lower
    bound of any score (the exact best so far, or a lower bound in the chunk) cannot win, even on
    a tie: it is skipped. All other offsets are scored exactly, in order, as by searchEveryOffset,
    so the result is the same. */
int searchWithEstimate (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    const SearchWindows windows (candidates, numOffsets, reference, referenceLength);
    if (windows.outOfRange())
        return searchEveryOffset (candidates, numOffsets, reference, referenceLength);
    if (windows.productsVanish())
        return numOffsets - 1;

    const double u = 0x1p-23;
    const double depth = static_cast<double> ((referenceLength + 1) / 2 + 1);
    if (depth * u > 0.01)
        return searchEveryOffset (candidates, numOffsets, reference, referenceLength);

    const double gamma = depth * u / (1.0 - depth * u);
    const double doubleSum = 2.0 * referenceLength * 0x1p-53;
    const double flushed = 8.0 * (referenceLength + 8) * windows.underflowError();
    const double errorBound = ((gamma + u + doubleSum) * 1.0001 * windows.norms + 2.0 * flushed) * 1.01;

    const auto estimate = SpliceKernels::get().estimateCorrelations;
    BestOffset best (candidates, numOffsets, reference, referenceLength);

    constexpr int chunk = 512;
    float estimates[chunk];
    double weights[chunk];

    for (int chunkStart = 0; chunkStart < numOffsets; chunkStart += chunk)
    {
        const int count = std::min (chunk, numOffsets - chunkStart);
        for (int k = 0; k < count; k += 64)
            estimate (candidates, reference, referenceLength, chunkStart + k, std::min (64, count - k), estimates + k);
        for (int k = 0; k < count; ++k)
            weights[k] = weightOf (chunkStart + k, numOffsets);

        // The greatest lower bound of a score: the exact best so far or any offset's lower bound.
        double floor = best.getBestScore();
        for (int k = 0; k < count; ++k)
        {
            const auto a = static_cast<double> (estimates[k]);
            const double margin = (std::abs (a) + errorBound) * 1.0e-12;
            floor = std::max (floor, (a - errorBound) * weights[k] - margin);
        }

        for (int k = 0; k < count; ++k)
        {
            const auto a = static_cast<double> (estimates[k]);
            const double margin = (std::abs (a) + errorBound) * 1.0e-12;
            if ((a + errorBound) * weights[k] + margin < floor)
                continue;

            best.score (chunkStart + k, weights[k]);
        }
    }

    return best.getBestOffset();
}
} // namespace

double Utils::crossCorrelation (const float* a, const float* b, int length)
{
    return SpliceKernels::get().correlation (a, b, length);
}

int Utils::findSpliceByCorrelation (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    // Without a reference every correlation is 0: the last offset wins the tie.
    if (numOffsets > 0 && referenceLength <= 0)
        return numOffsets - 1;

    // Small searches are cheaper tried in full than estimated first.
    if (SpliceKernels::get().estimateCorrelations != nullptr && numOffsets >= 32 && referenceLength >= 32)
        return searchWithEstimate (candidates, numOffsets, reference, referenceLength);

    return searchEveryOffset (candidates, numOffsets, reference, referenceLength);
}

int Utils::findSpliceByCorrelationExhaustive (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    return searchEveryOffset (candidates, numOffsets, reference, referenceLength);
}

void Utils::avoidAvx512SpliceKernels()
{
    SpliceKernels::avoidAvx512();
}

int Utils::findBestSplice (const float* candidates, int candidateLength, const float* reference, int referenceLength)
{
    const int numOffsets = candidateLength - referenceLength;
    if (numOffsets <= 0)
        return numOffsets;

    return findSpliceByCorrelation (candidates, numOffsets, reference, referenceLength);
}

//==================================================================================================
struct Utils::SpliceSearch::Transforms
{
    int length = 0;               // M
    SplicePlans* plans = nullptr; // the process's plans of length M
    SplicePlans::Buffers own;     // for estimate, and for find while the shared buffers are borrowed
    std::vector<int> survivors;   // M: the offsets that the bound cannot rule out
    double scale = 0.0;           // estimate's result: offset i's estimate is own.signal[i] × scale

    /** Whether a search of this size fits the transforms. */
    bool fits (int numOffsets, int referenceLength) const
    {
        return numOffsets >= 1 && referenceLength >= 1 && numOffsets + referenceLength - 1 <= length;
    }

    /** The estimate of every correlation into buffers.signal (times estimateScale), and its bound
        (see Utils::SpliceSearch::estimate), for a search that fits, of windows neither out of
        range nor silent (the products of quiet windows may all vanish: the bound still holds). */
    double estimate (SplicePlans::Buffers& buffers, double& estimateScale, const SearchWindows& windows,
                     const float* candidates, int numOffsets, const float* reference, int referenceLength) const;
};

Utils::SpliceSearch::SpliceSearch() = default;

Utils::SpliceSearch::~SpliceSearch()
{
    release();
}

void Utils::SpliceSearch::prepare (int maxOffsets, int maxReferenceLength)
{
    const int longest = SplicePlans::longestTransform;
    if (maxOffsets < 1 || maxReferenceLength < 1 || maxOffsets > longest || maxReferenceLength > longest)
    {
        release();
        return;
    }

    const int length = SplicePlans::chooseLength (maxOffsets + maxReferenceLength - 1);
    if (length > longest)
    {
        release();
        return;
    }
    if (transforms != nullptr && transforms->length == length)
        return;

    // The kernels are chosen here, off the audio thread.
    SpliceKernels::get();

    auto made = std::make_unique<Transforms>();
    made->length = length;
    made->survivors.resize (static_cast<size_t> (length));
    made->plans = SplicePlans::acquire (length, made->own);
    if (made->plans == nullptr)
        made.reset();

    release();
    transforms = std::move (made);
    if (transforms != nullptr)
        std::memset (transforms->own.signal, 0, sizeof (float) * static_cast<size_t> (length));
}

void Utils::SpliceSearch::release()
{
    if (transforms == nullptr)
        return;

    SplicePlans::release (transforms->plans, transforms->own);
    transforms.reset();
}

int Utils::SpliceSearch::getTransformLength() const
{
    return transforms != nullptr ? transforms->length : 0;
}

double Utils::SpliceSearch::getEstimate (int offset) const
{
    if (transforms == nullptr || transforms->scale == 0.0)
        return 0.0;
    return static_cast<double> (transforms->own.signal[offset]) * transforms->scale;
}

/** The correlations of every offset at once: with c the N + F - 1 candidates and r the F
    reference samples, each scaled by a power of two (exactly) so that its largest magnitude is
    just below 1 and padded with zeros to the transform length M >= N + F - 1, the circular
    correlation IDFT (DFT (c) × conj (DFT (r))) / M holds the linear correlation of every offset
    below N (no product wraps around).

    The bound on |estimate - exact correlation| (c, r below are the scaled windows, u = 2^-23,
    which exceeds the unit roundoff of single precision):
      - A computed transform of length M is within e ||X|| of the exact one in the 2-norm, with
        e = log2 (M) η / (1 - log2 (M) η). For the radix-2 Cooley-Tukey transform with accurately
        rounded twiddle factors η = μ + γ4 (√2 + μ), about 3.5 u (the standard result, Higham,
        Accuracy and Stability of Numerical Algorithms, ch. 24). Each transform here (forward
        and inverse, see SplicePlans) is a complex transform of length M / 2 and one radix-2
        stage, log2 (M) levels in all. The complex transform's radix-4 stages are two radix-2
        levels each whose inner twiddles (±1, ±i) are exact, with one product by w, w² or w³ per
        output; those factors are rounded once from double precision, or in the first stage w from
        the table and w², w³ from it (within 6 u). Its last stage, of radix 3 or 5, counts as
        log2 3 or log2 5 levels and takes at most five roundings per output from constants rounded
        once. The radix-2 stage pairs bins k and M / 2 - k with a sum and a difference, takes one
        twiddle product (from a table rounded once) and one more sum per pair and scales by powers
        of two, which are exact. η = 16 u is taken, more than four times the standard value, for
        every level alike.
      - The errors of the two forward spectra reach each correlation through the exact inverse
        transform: |(1/M) Σ δC_k conj (R_k)| <= (1/M) ||δC|| ||R|| = e ||c|| ||r|| by Cauchy-Schwarz
        and Parseval, the same for δR, and e² ||c|| ||r|| for their product. The product of the
        spectra is formed in double and rounded once to single precision: u (1 + e)² ||c|| ||r||.
      - The inverse transform of the computed product P adds at most e ||P|| √M in the 2-norm,
        hence at most e ||P|| / √M to any one correlation (||P|| is measured on the product itself).
      - Inputs read as zero (denormals, where this thread reads them so) move each input sample by
        at most 2^-126, scale × 2^-126 in scaled units, and flushed or denormal scaled samples by at
        most 2^-126 (2^-149 where this thread keeps denormals); their effect is bounded through the
        norms. A result flushed inside a transform or the product (fewer than 2^33 operations
        for M <= 2^19, each off by less than 2^-126) passes through stages of norm at most √M in
        all, and as above reaches any one correlation at most (1 + e)² (1 + ||c||) (1 + ||r||)
        times its size; all of them together stay far below the absolute term
        2^-72 (1 + ||c||) (1 + ||r||).
      - The exact correlation rounds each product to single precision (u) and sums them in
        double (2 F 2^-53), and each product that leaves the normal range is off by at most the
        windows' underflow error (flushed, rounded to a denormal or read as zero), taken for every
        product that can leave it: all F of them, or where that term dominates, as many as
        counting them shows (countProductsThatCanLeaveTheNormalRange).
    The whole bound is widened by 1 %. */
double Utils::SpliceSearch::estimate (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    if (transforms == nullptr)
        return -1.0;

    auto& t = *transforms;
    t.scale = 0.0;
    if (! t.fits (numOffsets, referenceLength))
        return -1.0;

    const SearchWindows windows (candidates, numOffsets, reference, referenceLength);
    if (windows.outOfRange())
        return -1.0;
    if (windows.silent())
        return 0.0;

    return t.estimate (t.own, t.scale, windows, candidates, numOffsets, reference, referenceLength);
}

double Utils::SpliceSearch::Transforms::estimate (SplicePlans::Buffers& s, double& estimateScale, const SearchWindows& windows,
                                                  const float* candidates, int numOffsets, const float* reference,
                                                  int referenceLength) const
{
    const int usedCandidates = numOffsets + referenceLength - 1;
    const auto& c = windows.c;
    const auto& r = windows.r;
    const double norms = windows.norms;

    int candidateExponent = 0, referenceExponent = 0;
    std::frexp (c.largest, &candidateExponent);
    std::frexp (r.largest, &referenceExponent);
    candidateExponent = std::max (candidateExponent, -100);
    referenceExponent = std::max (referenceExponent, -100);
    const float candidateScale = std::ldexp (1.0f, -candidateExponent);
    const float referenceScale = std::ldexp (1.0f, -referenceExponent);

    const int bins = length / 2 + 1;

    for (int k = 0; k < usedCandidates; ++k)
        s.signal[k] = candidates[k] * candidateScale;
    std::fill (s.signal + usedCandidates, s.signal + length, 0.0f);
    plans->forward (s.signal, s.candidateSpectrum);

    for (int k = 0; k < referenceLength; ++k)
        s.signal[k] = reference[k] * referenceScale;
    std::fill (s.signal + referenceLength, s.signal + length, 0.0f);
    plans->forward (s.signal, s.referenceSpectrum);

    // The product with the conjugate, and the norm of the full (Hermitian) product spectrum: the
    // bins between 0 and M / 2 stand for two each (M is even).
    auto* product = s.candidateSpectrum;
    const double allBins = SpliceKernels::get().multiplySpectra (product, s.referenceSpectrum, bins);
    auto squared = [product] (int k) {
        return static_cast<double> (product[2 * k]) * static_cast<double> (product[2 * k])
               + static_cast<double> (product[2 * k + 1]) * static_cast<double> (product[2 * k + 1]);
    };
    const double productSquares = std::max (0.0, 2.0 * allBins - squared (0) - squared (bins - 1));
    plans->inverse (s.candidateSpectrum, s.signal);

    const double unscale = std::ldexp (1.0, candidateExponent + referenceExponent);
    estimateScale = unscale / length;

    const double u = 0x1p-23;
    const double levels = std::log2 (static_cast<double> (length));
    const double eta = 16.0 * u;
    const double e = levels * eta / (1.0 - levels * eta);

    const double cFlush = std::sqrt (static_cast<double> (usedCandidates))
                          * (windows.tinyError + windows.denormalInputError * static_cast<double> (candidateScale));
    const double rFlush = std::sqrt (static_cast<double> (referenceLength))
                          * (windows.tinyError + windows.denormalInputError * static_cast<double> (referenceScale));
    const double cNorm = std::sqrt (c.sumOfSquares) * static_cast<double> (candidateScale) * (1.0 + 1.0e-9);
    const double rNorm = std::sqrt (r.sumOfSquares) * static_cast<double> (referenceScale) * (1.0 + 1.0e-9);
    const double cSize = cNorm + cFlush, rSize = rNorm + rFlush;
    const double productNorm = std::sqrt (productSquares) * (1.0 + 1.0e-9);

    const double scaledBound = (2.0 * e + e * e + u * (1.0 + e) * (1.0 + e)) * cSize * rSize
                               + e * productNorm / std::sqrt (static_cast<double> (length))
                               + cFlush * rSize + cNorm * rFlush
                               + 0x1p-72 * (1.0 + cSize) * (1.0 + rSize);
    const double estimateBound = scaledBound * unscale * (1.0 + 0x1p-40);

    // Each product that leaves the normal range is off by at most the underflow error; all of them
    // can, unless counting shows fewer: worth it only where this term dominates and some products
    // are normal at all.
    const double exactRounding = (u + 2.0 * referenceLength * 0x1p-53) * 1.0001 * norms;
    int underflowing = referenceLength;
    if (referenceLength * windows.underflowError() > 1.0e-3 * (estimateBound + exactRounding)
        && static_cast<double> (c.largest) * static_cast<double> (r.largest) >= 0x1p-126)
        underflowing = countProductsThatCanLeaveTheNormalRange (windows, candidates, numOffsets, reference, referenceLength);
    const double exactBound = exactRounding + underflowing * windows.underflowError();

    return (estimateBound + exactBound) * 1.01;
}

int Utils::SpliceSearch::find (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    if (static_cast<long> (numOffsets) * referenceLength < directEstimateLimit)
        return findSpliceByCorrelation (candidates, numOffsets, reference, referenceLength);

    return findThroughTransform (candidates, numOffsets, reference, referenceLength);
}

int Utils::SpliceSearch::findThroughTransform (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    if (transforms == nullptr || ! transforms->fits (numOffsets, referenceLength))
        return findSpliceByCorrelation (candidates, numOffsets, reference, referenceLength);

    const SearchWindows windows (candidates, numOffsets, reference, referenceLength);
    if (windows.outOfRange())
        return searchEveryOffset (candidates, numOffsets, reference, referenceLength);
    if (windows.productsVanish())
        return numOffsets - 1;

    auto& t = *transforms;
    // The shared buffers when no other search holds them (never waits), else this object's own.
    auto* borrowed = t.plans->borrowBuffers();
    auto& buffers = borrowed != nullptr ? *borrowed : t.own;

    double scale = 0.0;
    const double bound = t.estimate (buffers, scale, windows, candidates, numOffsets, reference, referenceLength);

    // As for the direct estimate: an offset whose greatest possible score is below the greatest
    // lower bound of any score cannot win, even on a tie. All others are scored exactly, in order.
    const auto& kernels = SpliceKernels::get();
    const double step = 0.1 / numOffsets;
    const double floor = kernels.greatestLowerBound (buffers.signal, 0, numOffsets, scale, bound, step,
                                                     static_cast<double> (std::numeric_limits<float>::lowest()));
    const int count = kernels.findSurvivors (buffers.signal, 0, numOffsets, scale, bound, step, floor, t.survivors.data());
    if (borrowed != nullptr)
        t.plans->giveBackBuffers();

    BestOffset best (candidates, numOffsets, reference, referenceLength);
    for (int k = 0; k < count; ++k)
    {
        const int i = t.survivors[static_cast<size_t> (k)];
        best.score (i, weightOf (i, numOffsets));
    }
    return best.getBestOffset();
}
