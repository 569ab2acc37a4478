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

/** Whether lagrangeReads runs the eight-wide form on this processor (and is allowed to). */
bool usesVectorKernels();

/** With false, lagrangeReads keeps to its scalar form even where AVX2 runs (tests compare the
    two forms); true again restores the choice made for the processor. */
void allowVectorKernels (bool allowed);
} // namespace Utils::ReadKernels
