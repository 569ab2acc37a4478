#pragma once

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
} // namespace Utils
