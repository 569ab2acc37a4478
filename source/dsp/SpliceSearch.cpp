#include "dsp/SpliceSearch.h"

#include <algorithm>
#include <cmath>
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

using EstimateFunction = void (*) (const float*, const float*, int, int, int, float*);

/** The estimate kernel, where the processor has one (else the search tries every offset exactly). */
EstimateFunction getEstimate()
{
#if KORVENDEL_X86_DISPATCH
    static const EstimateFunction chosen = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx512f"))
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

WindowSizes measure (const float* x, int length)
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

int Utils::findBestSplice (const float* candidates, int candidateLength, const float* reference, int referenceLength)
{
    const int numOffsets = candidateLength - referenceLength;
    if (numOffsets <= 0)
        return numOffsets;

    return findSpliceByCorrelation (candidates, numOffsets, reference, referenceLength);
}
