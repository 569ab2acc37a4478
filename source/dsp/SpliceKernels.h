#pragma once

#include <vector>

namespace Utils
{
/** The inner loops of the splice search, each in plain C++ and, where the processor runs them, in
    AVX, AVX2 and AVX-512 forms, behind one table chosen once per process (on the first call of
    get). Every form of a kernel gives the same result as every other wherever the search depends
    on it: the correlation sums its partial sums in a fixed order, the spectra are multiplied with
    the same roundings; only the estimates differ, within the bounds the search allows for them. */
struct SpliceKernels
{
    /** Sizes of a window: the sum of its squares (in double, where the square of a float is exact)
        and its largest magnitude. */
    struct WindowSizes
    {
        double sumOfSquares = 0.0;
        float largest = 0.0f;
    };

    /** Sum of the products of two windows: each product in single precision, the sum in double. */
    double (*correlation) (const float* a, const float* b, int length) = nullptr;

    /** Single-precision correlations of count <= 64 consecutive offsets from first on, into out:
        only an estimate (fused chains, at most ceil (length / 2) + 1 roundings deep), which the
        search uses to skip offsets that cannot win. nullptr where the processor has no fused
        multiply-add. */
    void (*estimateCorrelations) (const float* candidates, const float* reference, int length, int first, int count,
                                  float* out) = nullptr;

    WindowSizes (*measure) (const float* x, int length) = nullptr;

    /** Replaces each of the bins of spectrum (interleaved real and imaginary parts) with its product
        with the conjugate of the reference's bin (in double, where the products of single-precision
        numbers are exact, rounded once to single precision) and returns the sum of the squared
        magnitudes of the rounded products. */
    double (*multiplySpectra) (float* spectrum, const float* reference, int bins) = nullptr;

    /** The radix-2 stage that turns the forward complex transform of a real window read as half
        complex numbers (in bins, interleaved) into the window's half + 1 bins, in place (see
        SplicePlans::forward); twiddles holds W^k for k = 0 .. half / 2. Every form rounds alike. */
    void (*forwardStage) (float* bins, const float* twiddles, int half) = nullptr;

    /** The radix-2 stage that turns the half + 1 bins of a real window's spectrum (interleaved,
        in place) into the half bins whose forward complex transform is the window (see
        SplicePlans::inverse); twiddles holds W^k for k = 0 .. half / 2. Every form rounds alike. */
    void (*inverseStage) (float* bins, const float* twiddles, int half) = nullptr;

    /** The forward complex transform of length complex numbers (interleaved), length 2^a, 3 × 2^a
        or 5 × 2^a, from source into destination; source is overwritten (the stages alternate
        between the two buffers). Radix-4 stages while the length allows, then a radix-2 stage,
        then a radix-3 or radix-5 one. twiddles is makeTwiddles (length): the first stage takes
        its factors from the radix-2 stages' part of it (W^(2 p)), the later ones from its tail.
        Every form rounds alike. */
    void (*complexTransform) (float* source, float* destination, const float* twiddles, int length) = nullptr;

    /** The greatest lower bound of a weighted score over the offsets from first to numOffsets - 1,
        starting from floor: the estimates are z[i] × scale, each within bound of its correlation,
        and the weights 0.9 + i × step. */
    double (*greatestLowerBound) (const float* z, int first, int numOffsets, double scale, double bound, double step,
                                  double floor) = nullptr;

    /** The offsets from first on whose greatest possible weighted score (as above) reaches floor,
        in order, into survivors; returns how many. */
    int (*findSurvivors) (const float* z, int first, int numOffsets, double scale, double bound, double step, double floor,
                          int* survivors) = nullptr;

    /** The twiddle table of the stages and the complex transform for half (complex numbers): W^k,
        W = exp (-2 pi i / (2 half)), for k = 0 .. half / 2, then the factors of the transform's
        stages after its first one, each rounded once from double precision. Never on the audio
        thread. */
    static std::vector<float> makeTwiddles (int half);

    /** The fastest kernels this processor runs, chosen on the first call. */
    static const SpliceKernels& get();

    /** The plain C++ forms of every kernel (no estimateCorrelations), which a processor without
        the vector extensions runs; for comparing them with the chosen ones. */
    static const SpliceKernels& plain();

    /** Keeps the table on the AVX2 kernels where the processor also has AVX-512 (a build with
        KORVENDEL_NO_AVX512 always does). Only a call before the first get counts. */
    static void avoidAvx512();
};
} // namespace Utils
