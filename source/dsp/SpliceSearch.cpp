#include "dsp/SpliceSearch.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #define KORVENDEL_X86_DISPATCH 1
    #include <immintrin.h>
#endif

namespace
{
std::atomic<bool> avx512Allowed { true };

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

/** One row m of the estimate below: the candidate vector at 16 m + s, multiplied into each register
    k whose q = m - k lies in [0, rows). */
__attribute__ ((target ("avx512f"), always_inline)) inline void estimateEdgeRowAvx512 (
    const float* c, const float* reference, int s, int m, int rows, const __mmask16* masks,
    __m512& a0, __m512& a1, __m512& a2, __m512& a3)
{
    const int lowest = std::max (0, m - (rows - 1));
    const __m512 x = _mm512_maskz_loadu_ps (masks[lowest], c + 16 * m + s);
    if (m >= 0 && m < rows)
        a0 = _mm512_fmadd_ps (x, _mm512_set1_ps (reference[16 * m + s]), a0);
    if (m >= 1 && m - 1 < rows)
        a1 = _mm512_fmadd_ps (x, _mm512_set1_ps (reference[16 * (m - 1) + s]), a1);
    if (m >= 2 && m - 2 < rows)
        a2 = _mm512_fmadd_ps (x, _mm512_set1_ps (reference[16 * (m - 2) + s]), a2);
    if (m >= 3 && m - 3 < rows)
        a3 = _mm512_fmadd_ps (x, _mm512_set1_ps (reference[16 * (m - 3) + s]), a3);
}

/** All reference indices j = 16 q + s of one s, for the four registers of the estimate below. */
__attribute__ ((target ("avx512f"), always_inline)) inline void estimateColumnAvx512 (
    const float* c, const float* reference, int length, int s, const __mmask16* masks,
    __m512& a0, __m512& a1, __m512& a2, __m512& a3)
{
    const int rows = (length - 1 - s) / 16 + 1; // the q with 16 q + s < length
    const int lastRow = rows + 2;
    int m = 0;

    // Rows served by all four registers run in the plain loop; the few at either end check each.
    for (; m < 3; ++m)
        estimateEdgeRowAvx512 (c, reference, s, m, rows, masks, a0, a1, a2, a3);

    for (; m < rows; ++m)
    {
        const __m512 x = _mm512_maskz_loadu_ps (masks[0], c + 16 * m + s);
        const float* r = reference + 16 * m + s;
        a0 = _mm512_fmadd_ps (x, _mm512_set1_ps (r[0]), a0);
        a1 = _mm512_fmadd_ps (x, _mm512_set1_ps (r[-16]), a1);
        a2 = _mm512_fmadd_ps (x, _mm512_set1_ps (r[-32]), a2);
        a3 = _mm512_fmadd_ps (x, _mm512_set1_ps (r[-48]), a3);
    }

    for (; m <= lastRow; ++m)
        estimateEdgeRowAvx512 (c, reference, s, m, rows, masks, a0, a1, a2, a3);
}

/** Single-precision correlations of up to 64 consecutive offsets at once (first to first + count
    - 1, one lane each, in four registers k of 16). Only an estimate: the exact search uses it to
    skip offsets that cannot win (see searchWithEstimate).

    Register k at reference index j = 16 q + s reads the same 16 candidates as register k + 1 at
    16 (q + 1) + s, so each candidate vector is loaded once and multiplied into every register
    that needs it. Each lane sums in two fused multiply-add chains (even and odd j), added at the
    end: at most ceil (length / 2) + 1 roundings deep. */
__attribute__ ((target ("avx512f"))) void estimateCorrelationsAvx512 (const float* candidates, const float* reference,
                                                                       int length, int first, int count, float* out)
{
    auto laneMask = [count] (int reg) {
        const int lanes = count - 16 * reg;
        return static_cast<__mmask16> (lanes >= 16 ? 0xffff : (lanes <= 0 ? 0 : (1u << lanes) - 1u));
    };
    const __mmask16 masks[4] = { laneMask (0), laneMask (1), laneMask (2), laneMask (3) };

    __m512 even0 = _mm512_setzero_ps(), even1 = even0, even2 = even0, even3 = even0;
    __m512 odd0 = even0, odd1 = even0, odd2 = even0, odd3 = even0;
    const float* c = candidates + first;

    for (int s = 0; s < 16 && s < length; s += 2)
    {
        estimateColumnAvx512 (c, reference, length, s, masks, even0, even1, even2, even3);
        if (s + 1 < length)
            estimateColumnAvx512 (c, reference, length, s + 1, masks, odd0, odd1, odd2, odd3);
    }

    _mm512_mask_storeu_ps (out, masks[0], _mm512_add_ps (even0, odd0));
    _mm512_mask_storeu_ps (out + 16, masks[1], _mm512_add_ps (even1, odd1));
    _mm512_mask_storeu_ps (out + 32, masks[2], _mm512_add_ps (even2, odd2));
    _mm512_mask_storeu_ps (out + 48, masks[3], _mm512_add_ps (even3, odd3));
}

/** The estimate below for processors without AVX-512: 32 offsets at a time in four registers of 8,
    each lane in two fused chains (the first and the second half of the reference), added at the
    end: at most ceil (length / 2) + 1 roundings deep. */
__attribute__ ((target ("avx2,fma"))) void estimateCorrelationsAvx2 (const float* candidates, const float* reference,
                                                                      int length, int first, int count, float* out)
{
    const int firstHalf = length / 2;

    for (int group = 0; group < count; group += 32)
    {
        const int lanes = std::min (32, count - group);
        alignas (32) int maskBits[4][8];
        for (int reg = 0; reg < 4; ++reg)
            for (int t = 0; t < 8; ++t)
                maskBits[reg][t] = 8 * reg + t < lanes ? -1 : 0;
        const __m256i m0 = _mm256_load_si256 (reinterpret_cast<const __m256i*> (maskBits[0]));
        const __m256i m1 = _mm256_load_si256 (reinterpret_cast<const __m256i*> (maskBits[1]));
        const __m256i m2 = _mm256_load_si256 (reinterpret_cast<const __m256i*> (maskBits[2]));
        const __m256i m3 = _mm256_load_si256 (reinterpret_cast<const __m256i*> (maskBits[3]));

        __m256 lo0 = _mm256_setzero_ps(), lo1 = lo0, lo2 = lo0, lo3 = lo0, hi0 = lo0, hi1 = lo0, hi2 = lo0, hi3 = lo0;
        const float* c = candidates + first + group;

        for (int j = 0; j < firstHalf; ++j)
        {
            const __m256 rl = _mm256_broadcast_ss (reference + j);
            const __m256 rh = _mm256_broadcast_ss (reference + firstHalf + j);
            const float* pl = c + j;
            const float* ph = c + firstHalf + j;
            lo0 = _mm256_fmadd_ps (_mm256_maskload_ps (pl, m0), rl, lo0);
            lo1 = _mm256_fmadd_ps (_mm256_maskload_ps (pl + 8, m1), rl, lo1);
            lo2 = _mm256_fmadd_ps (_mm256_maskload_ps (pl + 16, m2), rl, lo2);
            lo3 = _mm256_fmadd_ps (_mm256_maskload_ps (pl + 24, m3), rl, lo3);
            hi0 = _mm256_fmadd_ps (_mm256_maskload_ps (ph, m0), rh, hi0);
            hi1 = _mm256_fmadd_ps (_mm256_maskload_ps (ph + 8, m1), rh, hi1);
            hi2 = _mm256_fmadd_ps (_mm256_maskload_ps (ph + 16, m2), rh, hi2);
            hi3 = _mm256_fmadd_ps (_mm256_maskload_ps (ph + 24, m3), rh, hi3);
        }

        if (length % 2 != 0)
        {
            const __m256 rh = _mm256_broadcast_ss (reference + length - 1);
            const float* ph = c + length - 1;
            hi0 = _mm256_fmadd_ps (_mm256_maskload_ps (ph, m0), rh, hi0);
            hi1 = _mm256_fmadd_ps (_mm256_maskload_ps (ph + 8, m1), rh, hi1);
            hi2 = _mm256_fmadd_ps (_mm256_maskload_ps (ph + 16, m2), rh, hi2);
            hi3 = _mm256_fmadd_ps (_mm256_maskload_ps (ph + 24, m3), rh, hi3);
        }

        _mm256_maskstore_ps (out + group, m0, _mm256_add_ps (lo0, hi0));
        _mm256_maskstore_ps (out + group + 8, m1, _mm256_add_ps (lo1, hi1));
        _mm256_maskstore_ps (out + group + 16, m2, _mm256_add_ps (lo2, hi2));
        _mm256_maskstore_ps (out + group + 24, m3, _mm256_add_ps (lo3, hi3));
    }
}

#endif

/** Whether the AVX-512 kernels may run where the processor has them; a build for timing the AVX2
    kernels on such a processor turns them off (KORVENDEL_NO_AVX512), and so does
    avoidAvx512SpliceKernels in any build. */
inline bool useAvx512()
{
#if defined(KORVENDEL_NO_AVX512)
    return false;
#else
    return avx512Allowed.load();
#endif
}

using CorrelationFunction = double (*) (const float*, const float*, int);

CorrelationFunction chooseCorrelation()
{
#if KORVENDEL_X86_DISPATCH
    __builtin_cpu_init();
    if (useAvx512() && __builtin_cpu_supports ("avx512f"))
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

using EstimateFunction = void (*) (const float*, const float*, int, int, int, float*);

/** The estimate kernel, where the processor has one (else the search tries every offset exactly). */
EstimateFunction getEstimate()
{
#if KORVENDEL_X86_DISPATCH
    static const EstimateFunction chosen = [] {
        __builtin_cpu_init();
        if (useAvx512() && __builtin_cpu_supports ("avx512f"))
            return estimateCorrelationsAvx512;
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return estimateCorrelationsAvx2;
        return static_cast<EstimateFunction> (nullptr);
    }();
    return chosen;
#else
    return nullptr;
#endif
}

/** Every offset scored with the exact correlation, in order; the later offset wins a tie. */
int searchEveryOffset (const float* candidates, int numOffsets, const float* reference, int referenceLength)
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

/** Sizes of the windows: the sums of squares (in double, where the square of a float is exact)
    and the largest magnitudes. */
struct WindowSizes
{
    double sumOfSquares = 0.0;
    float largest = 0.0f;
};

WindowSizes measureScalar (const float* x, int length)
{
    // Four running sums (the bound allows any order) and four running maxima keep the loop short.
    double sums[4] = {};
    float largest[4] = {};
    int j = 0;
    for (; j + 4 <= length; j += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto v = static_cast<double> (x[j + k]);
            sums[k] += v * v;
            largest[k] = std::max (largest[k], std::abs (x[j + k]));
        }
    }
    for (; j < length; ++j)
    {
        const auto v = static_cast<double> (x[j]);
        sums[0] += v * v;
        largest[0] = std::max (largest[0], std::abs (x[j]));
    }

    WindowSizes sizes;
    sizes.sumOfSquares = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    sizes.largest = std::max (std::max (largest[0], largest[1]), std::max (largest[2], largest[3]));
    return sizes;
}

#if KORVENDEL_X86_DISPATCH
/** measureScalar, eight samples at a time: the squares in double (exact), in sixteen running sums. */
__attribute__ ((target ("avx"))) WindowSizes measureAvx (const float* x, int length)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    __m256 m0 = _mm256_setzero_ps(), m1 = m0;
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    int j = 0;
    for (; j + 16 <= length; j += 16)
    {
        const __m256 a = _mm256_loadu_ps (x + j), b = _mm256_loadu_ps (x + j + 8);
        const __m256d a0 = _mm256_cvtps_pd (_mm256_castps256_ps128 (a)), a1 = _mm256_cvtps_pd (_mm256_extractf128_ps (a, 1));
        const __m256d b0 = _mm256_cvtps_pd (_mm256_castps256_ps128 (b)), b1 = _mm256_cvtps_pd (_mm256_extractf128_ps (b, 1));
        s0 = _mm256_add_pd (s0, _mm256_mul_pd (a0, a0));
        s1 = _mm256_add_pd (s1, _mm256_mul_pd (a1, a1));
        s2 = _mm256_add_pd (s2, _mm256_mul_pd (b0, b0));
        s3 = _mm256_add_pd (s3, _mm256_mul_pd (b1, b1));
        m0 = _mm256_max_ps (m0, _mm256_and_ps (a, magnitude));
        m1 = _mm256_max_ps (m1, _mm256_and_ps (b, magnitude));
    }

    alignas (32) double sums[4];
    alignas (32) float largest[8];
    _mm256_store_pd (sums, _mm256_add_pd (_mm256_add_pd (s0, s1), _mm256_add_pd (s2, s3)));
    _mm256_store_ps (largest, _mm256_max_ps (m0, m1));

    const auto tail = measureScalar (x + j, length - j);
    WindowSizes sizes;
    sizes.sumOfSquares = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + tail.sumOfSquares;
    sizes.largest = tail.largest;
    for (const float v : largest)
        sizes.largest = std::max (sizes.largest, v);
    return sizes;
}
#endif

WindowSizes measure (const float* x, int length)
{
#if KORVENDEL_X86_DISPATCH
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    if (avx)
        return measureAvx (x, length);
#endif
    return measureScalar (x, length);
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
        most 2^-126 (times the largest magnitude), covered by an absolute term.
    The bound is widened by a safety factor. An offset whose score cannot reach the greatest lower
    bound of any score (the exact best so far, or a lower bound in the chunk) cannot win, even on
    a tie: it is skipped. All other offsets are scored exactly, in order, as by searchEveryOffset,
    so the result is the same. */
int searchWithEstimate (EstimateFunction estimate, const float* candidates, int numOffsets,
                        const float* reference, int referenceLength)
{
    const int usedCandidates = numOffsets + referenceLength - 1;
    const auto c = measure (candidates, usedCandidates);
    const auto r = measure (reference, referenceLength);

    // Non-finite samples, or sizes where single-precision sums could overflow: every offset.
    const double norms = std::sqrt (c.sumOfSquares) * std::sqrt (r.sumOfSquares) * (1.0 + 1.0e-9);
    if (! (norms < 0x1p100) || ! (static_cast<double> (c.largest) < 0x1p50) || ! (static_cast<double> (r.largest) < 0x1p50))
        return searchEveryOffset (candidates, numOffsets, reference, referenceLength);

    // A silent window makes every product zero: every correlation is exactly +0 (the sums start
    // at +0, and +0 + -0 is +0), every score ties at 0, and the last offset wins.
    if (c.sumOfSquares == 0.0 || r.sumOfSquares == 0.0)
        return numOffsets - 1;

    const double u = 0x1p-23;
    const double depth = static_cast<double> ((referenceLength + 1) / 2 + 1);
    if (depth * u > 0.01)
        return searchEveryOffset (candidates, numOffsets, reference, referenceLength);

    const double gamma = depth * u / (1.0 - depth * u);
    const double doubleSum = 2.0 * referenceLength * 0x1p-53;
    const double flushed = 8.0 * (referenceLength + 8) * 0x1p-126
                           * (1.0 + static_cast<double> (c.largest) + static_cast<double> (r.largest));
    const double errorBound = ((gamma + u + doubleSum) * 1.0001 * norms + 2.0 * flushed) * 1.01;

    const auto correlation = getCorrelation();
    double bestScore = static_cast<double> (std::numeric_limits<float>::lowest());
    int best = numOffsets;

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
        double floor = bestScore;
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

            const int i = chunkStart + k;
            const double score = correlation (candidates + i, reference, referenceLength) * weights[k];
            if (score >= bestScore)
            {
                bestScore = score;
                best = i;
            }
        }
    }

    return best;
}
} // namespace

double Utils::crossCorrelation (const float* a, const float* b, int length)
{
    return getCorrelation() (a, b, length);
}

int Utils::findSpliceByCorrelation (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    // Without a reference every correlation is 0: the last offset wins the tie.
    if (numOffsets > 0 && referenceLength <= 0)
        return numOffsets - 1;

    // Small searches are cheaper tried in full than estimated first.
    const auto estimate = getEstimate();
    if (estimate != nullptr && numOffsets >= 32 && referenceLength >= 32)
        return searchWithEstimate (estimate, candidates, numOffsets, reference, referenceLength);

    return searchEveryOffset (candidates, numOffsets, reference, referenceLength);
}

int Utils::findSpliceByCorrelationExhaustive (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    return searchEveryOffset (candidates, numOffsets, reference, referenceLength);
}

void Utils::avoidAvx512SpliceKernels()
{
    avx512Allowed.store (false);
}

int Utils::findBestSplice (const float* candidates, int candidateLength, const float* reference, int referenceLength)
{
    const int numOffsets = candidateLength - referenceLength;
    if (numOffsets <= 0)
        return numOffsets;

    return findSpliceByCorrelation (candidates, numOffsets, reference, referenceLength);
}

//==================================================================================================
namespace
{
/** FFTW's planner (and its plan destruction) keeps process-wide state and is not thread-safe;
    several plug-in instances may prepare at once, so every call into it holds this lock. Only
    executing a plan is safe without it. */
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

/** The longest transform prepared; longer searches stay with the direct estimate. */
constexpr int longestTransform = 1 << 19;

/** The transform length for a linear correlation of n samples: the smallest 2^a, 3 × 2^a or
    5 × 2^a (a >= 1) that holds them. FFTW's estimated plans run fastest at such lengths here
    (2^a alone wastes up to half the transform; larger factors plan into slower codelets). */
int chooseTransformLength (int n)
{
    long best = 0;
    for (const long base : { 2L, 6L, 10L })
    {
        long m = base;
        while (m < n)
            m *= 2;
        if (best == 0 || m < best)
            best = m;
    }
    return static_cast<int> (best);
}
} // namespace

/** Replaces each bin of spectrum with its product with the conjugate of the reference's bin (in
    double, where the products of single-precision numbers are exact, rounded once to single
    precision) and returns the sum of the squared magnitudes of the rounded products. */
double multiplySpectraScalar (float* spectrum, const float* reference, int bins)
{
    double squares = 0.0;
    for (int k = 0; k < bins; ++k)
    {
        const auto a = static_cast<double> (spectrum[2 * k]), b = static_cast<double> (spectrum[2 * k + 1]);
        const auto x = static_cast<double> (reference[2 * k]), y = static_cast<double> (reference[2 * k + 1]);
        const auto re = static_cast<float> (a * x + b * y);
        const auto im = static_cast<float> (-a * y + b * x);
        spectrum[2 * k] = re;
        spectrum[2 * k + 1] = im;
        squares += static_cast<double> (re) * static_cast<double> (re) + static_cast<double> (im) * static_cast<double> (im);
    }
    return squares;
}

/** The greatest lower bound of a weighted score, over the estimates z[i] × scale, each within
    bound of its correlation, starting from floor. The weights 0.9 + i × step differ from the exact
    ones by a few units in the last place; the relative margin of 10^-12 covers that and the
    rounding of this arithmetic. */
double greatestLowerBoundScalar (const float* z, int first, int numOffsets, double scale, double bound, double step, double floor)
{
    for (int i = first; i < numOffsets; ++i)
    {
        const double a = static_cast<double> (z[i]) * scale;
        const double lower = (a - bound) * (0.9 + i * step) - (std::abs (a) + bound) * 1.0e-12;
        floor = lower > floor ? lower : floor;
    }
    return floor;
}

/** The offsets from first on whose greatest possible score reaches floor, in order, into
    survivors; returns how many. */
int findSurvivorsScalar (const float* z, int first, int numOffsets, double scale, double bound, double step, double floor,
                         int* survivors)
{
    int count = 0;
    for (int i = first; i < numOffsets; ++i)
    {
        const double a = static_cast<double> (z[i]) * scale;
        if (! ((a + bound) * (0.9 + i * step) + (std::abs (a) + bound) * 1.0e-12 < floor))
            survivors[count++] = i;
    }
    return count;
}

#if KORVENDEL_X86_DISPATCH
/** multiplySpectraScalar, two bins at a time (the same roundings, so the same products). */
__attribute__ ((target ("avx"))) double multiplySpectraAvx (float* spectrum, const float* reference, int bins)
{
    const __m256d signs = _mm256_set_pd (1.0, -1.0, 1.0, -1.0);
    __m256d squares = _mm256_setzero_pd();
    int k = 0;
    for (; k + 2 <= bins; k += 2)
    {
        const __m256d c = _mm256_cvtps_pd (_mm_loadu_ps (spectrum + 2 * k));                  // a0 b0 a1 b1
        const __m256d r = _mm256_cvtps_pd (_mm_loadu_ps (reference + 2 * k));                 // x0 y0 x1 y1
        const __m256d straight = _mm256_mul_pd (c, r);                                        // a x, b y
        const __m256d crossed = _mm256_mul_pd (c, _mm256_mul_pd (_mm256_permute_pd (r, 0x5), signs)); // -a y, b x
        const __m128 product = _mm256_cvtpd_ps (_mm256_hadd_pd (straight, crossed));         // re0 im0 re1 im1
        _mm_storeu_ps (spectrum + 2 * k, product);
        const __m256d rounded = _mm256_cvtps_pd (product);
        squares = _mm256_add_pd (squares, _mm256_mul_pd (rounded, rounded));
    }

    alignas (32) double lanes[4];
    _mm256_store_pd (lanes, squares);
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + multiplySpectraScalar (spectrum + 2 * k, reference + 2 * k, bins - k);
}

/** greatestLowerBoundScalar, four offsets at a time. */
__attribute__ ((target ("avx"))) double greatestLowerBoundAvx (const float* z, int first, int numOffsets, double scale,
                                                              double bound, double step, double floor)
{
    const __m256d magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    const __m256d scales = _mm256_set1_pd (scale), bounds = _mm256_set1_pd (bound), steps = _mm256_set1_pd (step);
    const __m256d base = _mm256_set1_pd (0.9), margin = _mm256_set1_pd (1.0e-12), four = _mm256_set1_pd (4.0);
    __m256d index = _mm256_add_pd (_mm256_set_pd (3.0, 2.0, 1.0, 0.0), _mm256_set1_pd (first));
    __m256d best = _mm256_set1_pd (floor);
    int i = first;
    for (; i + 4 <= numOffsets; i += 4)
    {
        const __m256d a = _mm256_mul_pd (_mm256_cvtps_pd (_mm_loadu_ps (z + i)), scales);
        const __m256d weight = _mm256_add_pd (base, _mm256_mul_pd (index, steps));
        const __m256d lower = _mm256_sub_pd (_mm256_mul_pd (_mm256_sub_pd (a, bounds), weight),
                                             _mm256_mul_pd (_mm256_add_pd (_mm256_and_pd (a, magnitude), bounds), margin));
        best = _mm256_max_pd (best, lower);
        index = _mm256_add_pd (index, four);
    }

    alignas (32) double lanes[4];
    _mm256_store_pd (lanes, best);
    floor = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    return greatestLowerBoundScalar (z, i, numOffsets, scale, bound, step, floor);
}

/** findSurvivorsScalar, four offsets at a time. */
__attribute__ ((target ("avx"))) int findSurvivorsAvx (const float* z, int first, int numOffsets, double scale, double bound,
                                                      double step, double floor, int* survivors)
{
    const __m256d magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    const __m256d scales = _mm256_set1_pd (scale), bounds = _mm256_set1_pd (bound), steps = _mm256_set1_pd (step);
    const __m256d base = _mm256_set1_pd (0.9), margin = _mm256_set1_pd (1.0e-12), four = _mm256_set1_pd (4.0);
    const __m256d floors = _mm256_set1_pd (floor);
    __m256d index = _mm256_add_pd (_mm256_set_pd (3.0, 2.0, 1.0, 0.0), _mm256_set1_pd (first));
    int count = 0, i = first;
    for (; i + 4 <= numOffsets; i += 4)
    {
        const __m256d a = _mm256_mul_pd (_mm256_cvtps_pd (_mm_loadu_ps (z + i)), scales);
        const __m256d weight = _mm256_add_pd (base, _mm256_mul_pd (index, steps));
        const __m256d upper = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (a, bounds), weight),
                                             _mm256_mul_pd (_mm256_add_pd (_mm256_and_pd (a, magnitude), bounds), margin));
        auto reaching = static_cast<unsigned> (_mm256_movemask_pd (_mm256_cmp_pd (upper, floors, _CMP_NLT_UQ)));
        for (; reaching != 0; reaching &= reaching - 1)
            survivors[count++] = i + __builtin_ctz (reaching);
        index = _mm256_add_pd (index, four);
    }

    return count + findSurvivorsScalar (z, i, numOffsets, scale, bound, step, floor, survivors + count);
}
#endif

struct Kernels
{
    double (*multiplySpectra) (float*, const float*, int) = multiplySpectraScalar;
    double (*greatestLowerBound) (const float*, int, int, double, double, double, double) = greatestLowerBoundScalar;
    int (*findSurvivors) (const float*, int, int, double, double, double, double, int*) = findSurvivorsScalar;
};

const Kernels& getKernels()
{
    static const Kernels kernels = [] {
        Kernels k;
#if KORVENDEL_X86_DISPATCH
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx"))
        {
            k.multiplySpectra = multiplySpectraAvx;
            k.greatestLowerBound = greatestLowerBoundAvx;
            k.findSurvivors = findSurvivorsAvx;
        }
#endif
        return k;
    }();
    return kernels;
}

namespace
{
/** The working buffers of one search. fftwf_malloc aligns them all alike, so that plans made on
    one set run on any other. */
struct Scratch
{
    float* signal = nullptr;                    // M samples: a window, scaled and padded with zeros; then the correlations
    fftwf_complex* candidateSpectrum = nullptr; // M / 2 + 1 bins, then the product of the spectra
    fftwf_complex* referenceSpectrum = nullptr; // M / 2 + 1 bins

    bool allocate (int length)
    {
        const auto bins = static_cast<size_t> (length / 2 + 1);
        signal = static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (length)));
        candidateSpectrum = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * bins));
        referenceSpectrum = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * bins));
        return signal != nullptr && candidateSpectrum != nullptr && referenceSpectrum != nullptr;
    }

    void free()
    {
        fftwf_free (signal);
        fftwf_free (candidateSpectrum);
        fftwf_free (referenceSpectrum);
        signal = nullptr;
        candidateSpectrum = referenceSpectrum = nullptr;
    }
};

/** The plans of one transform length, shared by every search of that length in the process
    (executing a plan only reads it, so any number of threads may run the same plan at once on
    their own buffers), and one set of working buffers that a search borrows whenever no other
    search is using it. A processor's searches all run on its audio thread one after another, so
    they borrow the same buffers and the same plans, and a search after the first finds them in
    the cache: after a cache flush only the first search of a block pays for fetching them. A
    search that finds the buffers borrowed (another instance searching on another thread at the
    same moment) uses its own. */
struct SharedPlans
{
    int length = 0;
    int users = 0; // the searches prepared with these plans
    fftwf_plan forward = nullptr; // a window -> its spectrum
    fftwf_plan inverse = nullptr; // the product of the spectra -> the correlations (over the window's buffer)
    Scratch scratch;
    std::atomic<bool> scratchBorrowed { false };

    static_assert (std::atomic<bool>::is_always_lock_free, "borrowing the buffers must never wait");
};

/** Every length's shared plans; used only under the planner lock. */
std::vector<std::unique_ptr<SharedPlans>>& sharedPlansList()
{
    static std::vector<std::unique_ptr<SharedPlans>> list;
    return list;
}

/** The shared plans of this length, made on first use (nullptr when FFTW cannot plan it). The
    caller holds the planner lock. */
SharedPlans* acquireSharedPlans (int length)
{
    auto& list = sharedPlansList();
    for (auto& plans : list)
        if (plans->length == length)
        {
            ++plans->users;
            return plans.get();
        }

    auto made = std::make_unique<SharedPlans>();
    made->length = length;
    if (made->scratch.allocate (length))
    {
        // Estimated plans take milliseconds to make and never touch the buffers; measured ones
        // would run a little faster but take up to seconds per preparation.
        made->forward = fftwf_plan_dft_r2c_1d (length, made->scratch.signal, made->scratch.candidateSpectrum, FFTW_ESTIMATE);
        made->inverse = fftwf_plan_dft_c2r_1d (length, made->scratch.candidateSpectrum, made->scratch.signal,
                                               FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    if (made->forward == nullptr || made->inverse == nullptr)
    {
        if (made->forward != nullptr)
            fftwf_destroy_plan (made->forward);
        if (made->inverse != nullptr)
            fftwf_destroy_plan (made->inverse);
        made->scratch.free();
        return nullptr;
    }

    made->users = 1;
    list.push_back (std::move (made));
    return list.back().get();
}

/** Gives back one search's use of the plans, destroying them after the last. The caller holds the
    planner lock. */
void releaseSharedPlans (SharedPlans* plans)
{
    if (--plans->users > 0)
        return;

    fftwf_destroy_plan (plans->forward);
    fftwf_destroy_plan (plans->inverse);
    plans->scratch.free();
    auto& list = sharedPlansList();
    list.erase (std::remove_if (list.begin(), list.end(), [plans] (const auto& p) { return p.get() == plans; }), list.end());
}
} // namespace

struct Utils::SpliceSearch::Transforms
{
    int length = 0;                       // M
    SharedPlans* plans = nullptr;         // the process's plans of length M
    Scratch own;                          // for estimate, and for find while the shared buffers are borrowed
    std::vector<int> survivors;           // M: the offsets that the bound cannot rule out
    double scale = 0.0;                   // estimate's result: offset i's estimate is own.signal[i] × scale

    /** The estimate of every correlation into scratch.signal (times estimateScale), and its bound
        (see Utils::SpliceSearch::estimate). */
    double estimate (Scratch& scratch, double& estimateScale, const float* candidates, int numOffsets, const float* reference,
                     int referenceLength) const;

    /** Frees everything; the caller holds the planner lock. */
    void free()
    {
        if (plans != nullptr)
            releaseSharedPlans (plans);
        plans = nullptr;
        own.free();
    }
};

Utils::SpliceSearch::SpliceSearch() = default;

Utils::SpliceSearch::~SpliceSearch()
{
    release();
}

void Utils::SpliceSearch::prepare (int maxOffsets, int maxReferenceLength)
{
    if (maxOffsets < 1 || maxReferenceLength < 1 || maxOffsets > longestTransform || maxReferenceLength > longestTransform)
    {
        release();
        return;
    }

    const int length = chooseTransformLength (maxOffsets + maxReferenceLength - 1);
    if (length > longestTransform)
    {
        release();
        return;
    }
    if (transforms != nullptr && transforms->length == length)
        return;

    getKernels();
    auto made = std::make_unique<Transforms>();
    made->length = length;
    made->survivors.resize (static_cast<size_t> (length));
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        // FFTW's own planner lock as well, for other code in the process (another plug-in) that
        // plans with the same library.
        static const bool plannerMadeThreadSafe = [] {
            fftwf_make_planner_thread_safe();
            return true;
        }();
        static_cast<void> (plannerMadeThreadSafe);
        made->plans = acquireSharedPlans (length);
        if (made->plans == nullptr || ! made->own.allocate (length))
        {
            made->free();
            made.reset();
        }
        if (transforms != nullptr)
            transforms->free();
    }
    transforms = std::move (made);
    if (transforms != nullptr)
        std::memset (transforms->own.signal, 0, sizeof (float) * static_cast<size_t> (length));
}

void Utils::SpliceSearch::release()
{
    if (transforms == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        transforms->free();
    }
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
        Accuracy and Stability of Numerical Algorithms, ch. 24); FFTW's codelets are small
        transforms of the same kind, so η = 16 u is taken, more than four times that.
      - The errors of the two forward spectra reach each correlation through the exact inverse
        transform: |(1/M) Σ δC_k conj (R_k)| <= (1/M) ||δC|| ||R|| = e ||c|| ||r|| by Cauchy-Schwarz
        and Parseval, the same for δR, and e² ||c|| ||r|| for their product. The product of the
        spectra is formed in double and rounded once to single precision: u (1 + e)² ||c|| ||r||.
      - The inverse transform of the computed product P adds at most e ||P|| √M in the 2-norm,
        hence at most e ||P|| / √M to any one correlation (||P|| is measured on the product itself).
      - Flushed inputs (denormals read as zero) and flushed scaled samples move each input sample
        by at most 2^-126 (in scaled units, (1 + scale) × 2^-126); their effect is bounded through
        the norms. A result flushed inside a transform or the product (fewer than 2^33 operations
        for M <= 2^19, each off by less than 2^-126) passes through stages of norm at most √M in
        all, and as above reaches any one correlation at most (1 + e)² (1 + ||c||) (1 + ||r||)
        times its size; all of them together stay far below the absolute term
        2^-72 (1 + ||c||) (1 + ||r||).
      - The exact correlation rounds each product to single precision and sums them in double,
        plus flushed products, as bounded for the direct estimate.
    The whole bound is widened by 1 %. */
double Utils::SpliceSearch::estimate (const float* candidates, int numOffsets, const float* reference, int referenceLength)
{
    if (transforms == nullptr)
        return -1.0;

    auto& t = *transforms;
    return t.estimate (t.own, t.scale, candidates, numOffsets, reference, referenceLength);
}

double Utils::SpliceSearch::Transforms::estimate (Scratch& s, double& estimateScale, const float* candidates, int numOffsets,
                                                  const float* reference, int referenceLength) const
{
    estimateScale = 0.0;
    if (numOffsets < 1 || referenceLength < 1 || numOffsets + referenceLength - 1 > length)
        return -1.0;

    const int usedCandidates = numOffsets + referenceLength - 1;
    const auto c = measure (candidates, usedCandidates);
    const auto r = measure (reference, referenceLength);

    const double norms = std::sqrt (c.sumOfSquares) * std::sqrt (r.sumOfSquares) * (1.0 + 1.0e-9);
    if (! (norms < 0x1p100) || ! (static_cast<double> (c.largest) < 0x1p50) || ! (static_cast<double> (r.largest) < 0x1p50))
        return -1.0;

    if (c.sumOfSquares == 0.0 || r.sumOfSquares == 0.0)
        return 0.0;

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
    fftwf_execute_dft_r2c (plans->forward, s.signal, s.candidateSpectrum);

    for (int k = 0; k < referenceLength; ++k)
        s.signal[k] = reference[k] * referenceScale;
    std::fill (s.signal + referenceLength, s.signal + length, 0.0f);
    fftwf_execute_dft_r2c (plans->forward, s.signal, s.referenceSpectrum);

    // The product with the conjugate, and the norm of the full (Hermitian) product spectrum: the
    // bins between 0 and M / 2 stand for two each (M is even).
    auto* product = reinterpret_cast<float*> (s.candidateSpectrum);
    const double allBins = getKernels().multiplySpectra (product, reinterpret_cast<const float*> (s.referenceSpectrum), bins);
    auto squared = [product] (int k) {
        return static_cast<double> (product[2 * k]) * static_cast<double> (product[2 * k])
               + static_cast<double> (product[2 * k + 1]) * static_cast<double> (product[2 * k + 1]);
    };
    const double productSquares = std::max (0.0, 2.0 * allBins - squared (0) - squared (bins - 1));
    fftwf_execute_dft_c2r (plans->inverse, s.candidateSpectrum, s.signal);

    const double unscale = std::ldexp (1.0, candidateExponent + referenceExponent);
    estimateScale = unscale / length;

    const double u = 0x1p-23;
    const double levels = std::log2 (static_cast<double> (length));
    const double eta = 16.0 * u;
    const double e = levels * eta / (1.0 - levels * eta);

    const double cFlush = std::sqrt (static_cast<double> (usedCandidates)) * 0x1p-126 * (1.0 + static_cast<double> (candidateScale));
    const double rFlush = std::sqrt (static_cast<double> (referenceLength)) * 0x1p-126 * (1.0 + static_cast<double> (referenceScale));
    const double cNorm = std::sqrt (c.sumOfSquares) * static_cast<double> (candidateScale) * (1.0 + 1.0e-9);
    const double rNorm = std::sqrt (r.sumOfSquares) * static_cast<double> (referenceScale) * (1.0 + 1.0e-9);
    const double cSize = cNorm + cFlush, rSize = rNorm + rFlush;
    const double productNorm = std::sqrt (productSquares) * (1.0 + 1.0e-9);

    const double scaledBound = (2.0 * e + e * e + u * (1.0 + e) * (1.0 + e)) * cSize * rSize
                               + e * productNorm / std::sqrt (static_cast<double> (length))
                               + cFlush * rSize + cNorm * rFlush
                               + 0x1p-72 * (1.0 + cSize) * (1.0 + rSize);
    const double estimateBound = scaledBound * unscale * (1.0 + 0x1p-40);

    const double exactBound = (u + 2.0 * referenceLength * 0x1p-53) * 1.0001 * norms
                              + 8.0 * (referenceLength + 8) * 0x1p-126
                                    * (1.0 + static_cast<double> (c.largest) + static_cast<double> (r.largest));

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
    if (transforms == nullptr)
        return findSpliceByCorrelation (candidates, numOffsets, reference, referenceLength);

    auto& t = *transforms;
    auto& shared = *t.plans;
    // The shared buffers when no other search holds them (never waits), else this object's own.
    const bool borrowed = ! shared.scratchBorrowed.exchange (true, std::memory_order_acquire);
    Scratch& scratch = borrowed ? shared.scratch : t.own;

    double scale = 0.0;
    const double bound = t.estimate (scratch, scale, candidates, numOffsets, reference, referenceLength);

    // As for the direct estimate: an offset whose greatest possible score is below the greatest
    // lower bound of any score cannot win, even on a tie. All others are scored exactly, in order.
    int count = 0;
    if (bound > 0.0)
    {
        const auto& kernels = getKernels();
        const double step = 0.1 / numOffsets;
        const double floor = kernels.greatestLowerBound (scratch.signal, 0, numOffsets, scale, bound, step,
                                                         static_cast<double> (std::numeric_limits<float>::lowest()));
        count = kernels.findSurvivors (scratch.signal, 0, numOffsets, scale, bound, step, floor, t.survivors.data());
    }
    if (borrowed)
        shared.scratchBorrowed.store (false, std::memory_order_release);

    if (bound < 0.0)
        return findSpliceByCorrelation (candidates, numOffsets, reference, referenceLength);

    // Silence: every correlation is exactly +0, every score ties at 0, and the last offset wins.
    if (bound == 0.0)
        return numOffsets - 1;

    const auto correlation = getCorrelation();
    double bestScore = static_cast<double> (std::numeric_limits<float>::lowest());
    int best = numOffsets;

    for (int k = 0; k < count; ++k)
    {
        const int i = t.survivors[static_cast<size_t> (k)];
        const double score = correlation (candidates + i, reference, referenceLength) * weightOf (i, numOffsets);
        if (score >= bestScore)
        {
            bestScore = score;
            best = i;
        }
    }

    return best;
}
