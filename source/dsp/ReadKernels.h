#pragma once

namespace Utils::ReadKernels
{
/** The 5-point Lagrange reads of a stretch of samples, each exactly lagrangeSumOfConsecutive:
    out[k] = lagrangeSumOfConsecutive (ring + indices[k] - 2, fractions[k]) for k < count, then
    times gains[k] unless gains is nullptr. Every index lies in [2, ring length - 2), so that the
    five nodes of each read are consecutive.

    With AVX2, eight samples go side by side, one per lane: each lane does the scalar read's
    operations in the same order (the same weight products, each value times its weight, the
    terms added from node -2 to node +2), so every value is the scalar one to the bit. The
    vector form is compiled without fused multiply-adds, which would round differently. */
void lagrangeReads (const float* ring, const int* indices, const float* fractions, const float* gains, int count,
                    float* out);

/** What planFours needs to know of a read head that keeps one state over a stretch (see
    ReadHead::planPlainReads), copied from the head. */
struct HeadSnapshot
{
    int state = 0;            // ReadHead::FadingIn, Playing or FadingOut
    double position = 0.0;    // the read position before the stretch's first sample
    int ringLength = 0;
    int halfRingLength = 0;
    double ringSpan = 0.0;    // the ring's length as a double
    double nearFadeDistance = 0.0, farFadeDistance = 0.0;
    double startIndex = 0.0;  // where the head started fading in
    int fadeLength = 0;
    double fadeStartPosition = 0.0;
    int reach = 0;            // samples the interpolation reads to each side of its index
    double plainReach = 0.0;  // the interpolator's look-ahead, as a double
};

/** ReadHead::planPlainReads for the first samples of a stretch, four at a time with AVX2: the
    read positions first (positions[k] before sample k, added and wrapped one after the other as
    the head does), then every other step of four samples side by side, each lane the head's own
    operations. Plans whole fours only; returns how many samples it planned and sets stopped when
    the sample after them is one that ends the stretch (otherwise the fewer than four samples
    left, or all of them without AVX2, are the caller's). positions[k] is filled up to the
    returned count, inclusive. */
int planFours (const HeadSnapshot& head, int firstWriteIndex, int firstNewestIndex, const float* steps,
               int count, int* indices, float* fractions, float* gains, double* positions, bool& stopped);

/** Whether lagrangeReads runs the eight-wide form on this processor (and is allowed to). */
bool usesVectorKernels();

/** With false, lagrangeReads keeps to its scalar form even where AVX2 runs (tests compare the
    two forms); true again restores the choice made for the processor. */
void allowVectorKernels (bool allowed);
} // namespace Utils::ReadKernels
