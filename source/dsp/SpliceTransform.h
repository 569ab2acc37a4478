#pragma once

#include "dsp/SpliceKernels.h"

namespace Utils
{
/** The complex discrete Fourier transform of one length that the splice search estimates its
    correlations with: in place, on a window held as two arrays (real and imaginary parts), for the
    lengths 16 × 2^a, 48 × 2^a and 80 × 2^a.

    It is built to cost little when the caches are cold, as the first search of a block in a busy
    session finds them: no tables (every twiddle factor comes from a short recurrence in double
    precision, started from a handful of numbers this object holds), one compact loop per stage and
    no reordering pass. The forward transform leaves the spectrum in its own order (frequencyAt),
    the correlation step pairs each bin with its mirror in that order, and the inverse transform
    takes that order back to the natural one.

    The stages: for 48 × 2^a and 80 × 2^a first one radix-3 or radix-5 stage over the whole window,
    then radix-2 and radix-4 stages down to blocks of 64, then a 16-point transform inside each
    vector of 16 samples. The inverse runs the same stages backwards with conjugate twiddles,
    unnormalised (a forward and an inverse transform multiply by the length). */
class SpliceTransform
{
public:
    /** The shortest length of this transform that holds n samples (at least 16). */
    static int chooseLength (int n);

    /** The longest length set up. */
    static constexpr int longestLength = 1 << 19;

    /** Sets the transform up for a length that chooseLength gives; false (and unset) for any other.
        Allocates nothing. */
    bool setLength (int newLength);

    int getLength() const { return plan.length; }

    /** The forward transform (the kernel exp (-2 pi i n k / M)) of re + i im, in place; bin k of
        the spectrum ends up at the position p with frequencyAt (p) == k. */
    void forward (float* re, float* im) const;

    /** With re + i im the forward transform of c + i r (c and r two real windows), replaces it with
        the spectrum of their circular correlation, sum over n of c[n + m] r[n]: bin k becomes
        C_k conj (R_k), where C_k = (Z_k + conj Z_-k) / 2 and R_k = (Z_k - conj Z_-k) / 2i, each bin
        worked out in double precision and rounded once to single precision. The result is exactly
        Hermitian (a bin and its mirror are conjugates, bins 0 and M / 2 are real). Returns the sum
        of the squared magnitudes of all M bins as rounded. */
    double correlateSpectra (float* re, float* im) const;

    /** The inverse transform (the kernel exp (+2 pi i n k / M), not divided by M) of a spectrum in
        the order forward leaves it, in place, into natural order. */
    void inverse (float* re, float* im) const;

    /** A bound on the relative error of either transform in the 2-norm: the computed result is
        within this times the norm of the exact result of the exact one, whatever the input. */
    double getRelativeError() const { return relativeError; }

    /** The frequency held at a position of a spectrum that forward leaves. */
    int frequencyAt (int position) const;

    /** Runs this object's transforms on the given instructions instead of those the splice search's
        kernels run on (for the tests of each); false, changing nothing, where the processor lacks
        them. */
    bool useInstructionSet (SpliceKernels::InstructionSet set);

    SpliceKernels::InstructionSet getInstructionSet() const { return instructionSet; }

    /** Everything a run of the transform reads besides the window, in a few cache lines. */
    struct Plan
    {
        struct Stage
        {
            int span = 0;                            // the length of the blocks the stage splits
            int radix = 0;                           // 2, 3, 4 or 5
            double twiddleRe = 1.0, twiddleIm = 0.0; // exp (-2 pi i / span)
        };
        static constexpr int maxStages = 12;

        int length = 0;    // M = radix × pow2
        int radix = 1;     // 1, 3 or 5: the first stage's radix (1: no such stage)
        int pow2 = 0;      // the power of two, at least 16
        int numStages = 0; // the stages before the 16-point one, the first one first
        Stage stages[maxStages];
        alignas (64) float inner[2][16] = {}; // the 16-point stage's twiddles, real and imaginary parts
    };

private:
    Plan plan;
    double relativeError = 0.0;
    SpliceKernels::InstructionSet instructionSet = SpliceKernels::get().instructionSet;
};
} // namespace Utils
