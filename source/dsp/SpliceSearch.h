#pragma once

#include <memory>

namespace Utils
{
/** Sum of the products of two windows: each product in single precision, the sum in double
    precision. Vectorised; the partial sums are added in a fixed order, so the result is the same
    on every call (and equal to a plain loop within double rounding). */
double crossCorrelation (const float* a, const float* b, int length);

/** The weighted correlation search: for every offset i in [0, numOffsets) the correlation of
    candidates[i ..] with the reference is weighted by i / numOffsets × 0.1 + 0.9, so later offsets
    (nearer the write index) count up to 10 % more. Returns the offset with the greatest score, the
    later one on ties, or numOffsets when no score qualifies. */
int findSpliceByCorrelation (const float* candidates, int numOffsets, const float* reference, int referenceLength);

/** The same search with every offset scored exactly (findSpliceByCorrelation skips offsets that a
    rigorous bound shows cannot win; the two always agree). */
int findSpliceByCorrelationExhaustive (const float* candidates, int numOffsets, const float* reference, int referenceLength);

/** The splice offset into candidates (length candidateLength) that best continues the reference
    window (length referenceLength); candidateLength - referenceLength offsets are tried. Returns
    that difference itself when it is 0 or less. */
int findBestSplice (const float* candidates, int candidateLength, const float* reference, int referenceLength);

/** The weighted correlation search of findSpliceByCorrelation (always the same offset), with its
    estimate of every correlation taken from Fourier transforms prepared in advance, so that a
    search of n offsets costs n log n rather than n squared. Short searches, where the direct
    estimate is faster, and searches larger than prepared go to findSpliceByCorrelation.

    prepare plans the transforms and allocates their buffers (never on the audio thread); find
    then allocates nothing, takes no lock and never waits. The plans of one length, and one set of
    working buffers, are shared by every object in the process (the searches of one audio thread
    then find them in the cache after the first); a search that finds the shared buffers in use
    on another thread uses the object's own. One object is used by one thread at a time. */
class SpliceSearch
{
public:
    SpliceSearch();
    ~SpliceSearch();

    /** Plans the transforms for searches of up to maxOffsets offsets against references of up to
        maxReferenceLength samples, replacing earlier plans of another size (nothing when either
        is below 1). Safe while other objects prepare on other threads. */
    void prepare (int maxOffsets, int maxReferenceLength);

    /** Frees the plans and buffers: every later search goes to the direct estimate. */
    void release();

    /** The search of findSpliceByCorrelation, with the same result. */
    int find (const float* candidates, int numOffsets, const float* reference, int referenceLength);

    /** The same search, through the transforms whenever they fit (whatever the size). */
    int findThroughTransform (const float* candidates, int numOffsets, const float* reference, int referenceLength);

    /** Estimates every offset's correlation through the transforms, in the object's own buffers
        (getEstimate reads them), and
        returns the bound on the distance of each estimate from the exact correlation, as the
        search computes it; negative when the transforms cannot be used (not prepared for the
        size, non-finite or too large samples). A bound of 0 means silence: every correlation is
        exactly 0. */
    double estimate (const float* candidates, int numOffsets, const float* reference, int referenceLength);
    double getEstimate (int offset) const;

    /** The length of the prepared transforms (0 when unprepared). */
    int getTransformLength() const;

    /** Searches with fewer offsets × reference samples than this go to the direct estimate. */
    static constexpr long directEstimateLimit = 25000;

private:
    struct Transforms;
    std::unique_ptr<Transforms> transforms;

    SpliceSearch (const SpliceSearch&) = delete;
    SpliceSearch& operator= (const SpliceSearch&) = delete;
};

/** Keeps the search on its AVX2 kernels where the processor also has AVX-512, so that the
    benchmarks can time the path of processors without it. The kernels are chosen on the first
    search or preparation of the process: call this before it. */
void avoidAvx512SpliceKernels();
} // namespace Utils
