#include "dsp/SpliceSearch.h"

#include <limits>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #define KORVENDEL_X86_DISPATCH 1
    #include <immintrin.h>
#endif

namespace
{
double crossCorrelationScalar (const float* a, const float* b, int length)
{
    double sum = 0.0;
    for (int j = 0; j < length; ++j)
        sum += static_cast<double> (a[j] * b[j]);
    return sum;
}

#if KORVENDEL_X86_DISPATCH
// The products stay single precision (one rounding each, as in the plain loop); they are widened
// to double and summed in running partial sums, with named accumulators so that they stay in
// registers, and combined in a fixed order at the end.
__attribute__ ((target ("avx"))) double crossCorrelationAvx (const float* a, const float* b, int length)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    int j = 0;

    for (; j + 32 <= length; j += 32)
    {
        const __m256 p0 = _mm256_mul_ps (_mm256_loadu_ps (a + j), _mm256_loadu_ps (b + j));
        const __m256 p1 = _mm256_mul_ps (_mm256_loadu_ps (a + j + 8), _mm256_loadu_ps (b + j + 8));
        const __m256 p2 = _mm256_mul_ps (_mm256_loadu_ps (a + j + 16), _mm256_loadu_ps (b + j + 16));
        const __m256 p3 = _mm256_mul_ps (_mm256_loadu_ps (a + j + 24), _mm256_loadu_ps (b + j + 24));
        s0 = _mm256_add_pd (s0, _mm256_cvtps_pd (_mm256_castps256_ps128 (p0)));
        s1 = _mm256_add_pd (s1, _mm256_cvtps_pd (_mm256_extractf128_ps (p0, 1)));
        s2 = _mm256_add_pd (s2, _mm256_cvtps_pd (_mm256_castps256_ps128 (p1)));
        s3 = _mm256_add_pd (s3, _mm256_cvtps_pd (_mm256_extractf128_ps (p1, 1)));
        s4 = _mm256_add_pd (s4, _mm256_cvtps_pd (_mm256_castps256_ps128 (p2)));
        s5 = _mm256_add_pd (s5, _mm256_cvtps_pd (_mm256_extractf128_ps (p2, 1)));
        s6 = _mm256_add_pd (s6, _mm256_cvtps_pd (_mm256_castps256_ps128 (p3)));
        s7 = _mm256_add_pd (s7, _mm256_cvtps_pd (_mm256_extractf128_ps (p3, 1)));
    }

    for (; j + 8 <= length; j += 8)
    {
        const __m256 p = _mm256_mul_ps (_mm256_loadu_ps (a + j), _mm256_loadu_ps (b + j));
        s0 = _mm256_add_pd (s0, _mm256_cvtps_pd (_mm256_castps256_ps128 (p)));
        s1 = _mm256_add_pd (s1, _mm256_cvtps_pd (_mm256_extractf128_ps (p, 1)));
    }

    const __m256d s = _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (s0, s1), _mm256_add_pd (s2, s3)),
                                     _mm256_add_pd (_mm256_add_pd (s4, s5), _mm256_add_pd (s6, s7)));
    alignas (32) double lanes[4];
    _mm256_store_pd (lanes, s);
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);

    for (; j < length; ++j)
        sum += static_cast<double> (a[j] * b[j]);

    return sum;
}

__attribute__ ((target ("avx512f"))) double crossCorrelationAvx512 (const float* a, const float* b, int length)
{
    __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    int j = 0;

    for (; j + 64 <= length; j += 64)
    {
        s0 = _mm512_add_pd (s0, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j), _mm256_loadu_ps (b + j))));
        s1 = _mm512_add_pd (s1, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j + 8), _mm256_loadu_ps (b + j + 8))));
        s2 = _mm512_add_pd (s2, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j + 16), _mm256_loadu_ps (b + j + 16))));
        s3 = _mm512_add_pd (s3, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j + 24), _mm256_loadu_ps (b + j + 24))));
        s4 = _mm512_add_pd (s4, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j + 32), _mm256_loadu_ps (b + j + 32))));
        s5 = _mm512_add_pd (s5, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j + 40), _mm256_loadu_ps (b + j + 40))));
        s6 = _mm512_add_pd (s6, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j + 48), _mm256_loadu_ps (b + j + 48))));
        s7 = _mm512_add_pd (s7, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j + 56), _mm256_loadu_ps (b + j + 56))));
    }

    for (; j + 8 <= length; j += 8)
        s0 = _mm512_add_pd (s0, _mm512_maskz_cvtps_pd (0xff, _mm256_mul_ps (_mm256_loadu_ps (a + j), _mm256_loadu_ps (b + j))));

    const __m512d s = _mm512_add_pd (_mm512_add_pd (_mm512_add_pd (s0, s1), _mm512_add_pd (s2, s3)),
                                     _mm512_add_pd (_mm512_add_pd (s4, s5), _mm512_add_pd (s6, s7)));
    alignas (64) double lanes[8];
    _mm512_store_pd (lanes, s);
    double sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));

    for (; j < length; ++j)
        sum += static_cast<double> (a[j] * b[j]);

    return sum;
}

#endif

using CorrelationFunction = double (*) (const float*, const float*, int);

CorrelationFunction chooseCorrelation()
{
#if KORVENDEL_X86_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        return crossCorrelationAvx512;
    if (__builtin_cpu_supports ("avx"))
        return crossCorrelationAvx;
#endif
    return crossCorrelationScalar;
}

/** The fastest kernel this processor runs, chosen on first use. */
CorrelationFunction getCorrelation()
{
    static const CorrelationFunction chosen = chooseCorrelation();
    return chosen;
}

double weightOf (int offset, int numOffsets)
{
    return static_cast<double> (offset) / numOffsets * 0.1 + 0.9;
}
} // namespace

double Utils::crossCorrelation (const float* a, const float* b, int length)
{
    return getCorrelation() (a, b, length);
}

int Utils::findSpliceByCorrelation (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    const auto correlation = getCorrelation();
    double bestScore = static_cast<double> (std::numeric_limits<float>::lowest());
    int best = numOffsets;

    for (int i = 0; i < numOffsets; ++i)
    {
        const double score = correlation (candidates + i, reference, referenceLength)
                             * weightOf (i, numOffsets);
        if (score >= bestScore)
        {
            bestScore = score;
            best = i;
        }
    }

    return best;
}

int Utils::findBestSplice (const float* candidates, int candidateLength, const float* reference, int referenceLength)
{
    const int numOffsets = candidateLength - referenceLength;
    if (numOffsets <= 0)
        return numOffsets;

    return findSpliceByCorrelation (candidates, numOffsets, reference, referenceLength);
}
