#include "dsp/SpliceKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #define KORVENDEL_X86_DISPATCH 1
    #include <immintrin.h>
#endif

namespace
{
std::atomic<bool> avx512Allowed { true };

using WindowSizes = Utils::SpliceKernels::WindowSizes;

//==================================================================================================
// Plain C++, for every processor.

/** The sum of the products, each in single precision, in double. */
double crossCorrelationScalar (const float* a, const float* b, int length)
{
    double sum = 0.0;
    for (int j = 0; j < length; ++j)
        sum += static_cast<double> (a[j] * b[j]);
    return sum;
}

/** The window's sizes; the sum of squares in double, where each square is exact. */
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

/** One pair of bins k and j = half - k of the forward stage: with E = (Z_k + conj Z_j) / 2,
    the odd samples' -i (Z_k - conj Z_j) / 2 and T = W^k times it, X_k = E + T and
    X_j = conj (E - T). */
inline void forwardStagePair (float* x, const float* w, int k, int j)
{
    const float kr = x[2 * k], ki = x[2 * k + 1], jr = x[2 * j], ji = x[2 * j + 1];
    const float er = 0.5f * (kr + jr), ei = 0.5f * (ki - ji);
    const float or_ = ki + ji, oi = -(kr - jr);
    const float wr = w[2 * k], wi = w[2 * k + 1];
    const float tr = 0.5f * (wr * or_ - wi * oi), ti = 0.5f * (wr * oi + wi * or_);
    x[2 * k] = er + tr;
    x[2 * k + 1] = ei + ti;
    x[2 * j] = er - tr;
    x[2 * j + 1] = -(ei - ti);
}

/** Bin 0 of Z makes bins 0 and half (real), and bin half / 2 (half even) is conj Z there. */
inline void forwardStageEnds (float* x, int half)
{
    const float zr = x[0], zi = x[1];
    x[0] = zr + zi;
    x[1] = 0.0f;
    x[2 * half] = zr - zi;
    x[2 * half + 1] = 0.0f;
    if (half % 2 == 0 && half > 0)
        x[half + 1] = -x[half + 1];
}

void forwardStageScalar (float* x, const float* w, int half)
{
    forwardStageEnds (x, half);
    for (int k = 1; k < half - k; ++k)
        forwardStagePair (x, w, k, half - k);
}

/** One pair of bins k and j = half - k of the inverse's stage: with A = conj X_k + X_j and
    T = W^k (conj X_k - X_j), V_k = A + i T and (as W^j = -conj W^k) V_j = conj A + i conj T. */
inline void inverseStagePair (float* x, const float* w, int k, int j)
{
    const float kr = x[2 * k], ki = x[2 * k + 1], jr = x[2 * j], ji = x[2 * j + 1];
    const float ar = kr + jr, ai = -ki + ji;
    const float br = kr - jr, bi = -ki - ji;
    const float wr = w[2 * k], wi = w[2 * k + 1];
    const float tr = wr * br - wi * bi, ti = wr * bi + wi * br;
    x[2 * k] = ar - ti;
    x[2 * k + 1] = ai + tr;
    x[2 * j] = ar + ti;
    x[2 * j + 1] = -ai + tr;
}

/** Bin 0 pairs with bin half (both real: their imaginary parts are ignored), and bin half / 2
    (half even) with itself, where W^k = -i makes V = 2 conj X. */
inline void inverseStageEnds (float* x, int half)
{
    const float x0 = x[0], xn = x[2 * half];
    x[0] = x0 + xn;
    x[1] = x0 - xn;
    if (half % 2 == 0 && half > 0)
    {
        x[half] = 2.0f * x[half];
        x[half + 1] = -2.0f * x[half + 1];
    }
}

void inverseStageScalar (float* x, const float* w, int half)
{
    inverseStageEnds (x, half);
    for (int k = 1; k < half - k; ++k)
        inverseStagePair (x, w, k, half - k);
}

//==================================================================================================
// The complex transform: Stockham stages (each reads one buffer and writes the other), radix 4
// while the remaining length allows it, then radix 2, then radix 3 or 5. A stage of length n and
// stride s (n s = length) reads x[q + s (p + j m)] (m = n / r) and writes y[q + s (r p + j)],
// twiddled by W_n^(j p).

struct Complex
{
    float re, im;
};

inline Complex load (const float* x, int i) { return { x[2 * i], x[2 * i + 1] }; }

inline void store (float* y, int i, Complex v)
{
    y[2 * i] = v.re;
    y[2 * i + 1] = v.im;
}

inline Complex add (Complex a, Complex b) { return { a.re + b.re, a.im + b.im }; }
inline Complex sub (Complex a, Complex b) { return { a.re - b.re, a.im - b.im }; }
inline Complex scale (float c, Complex a) { return { c * a.re, c * a.im }; }
inline Complex timesMinusI (Complex a) { return { a.im, -a.re }; }
inline Complex timesI (Complex a) { return { -a.im, a.re }; }

/** w z with the vector forms' roundings: each product rounded, then one sum or difference. */
inline Complex multiply (Complex w, Complex z) { return { z.re * w.re - z.im * w.im, z.im * w.re + z.re * w.im }; }

/** W_length^j for 0 <= j < length / 2 (length even), from the table of W^k, W = exp (-2 pi i /
    (2 length)), k = 0 .. length / 2: W_length^j = W^(2 j), and W^(length / 2 + k) = -i W^k. */
inline Complex twiddleOf (const float* twiddles, int length, int j)
{
    const int k = 2 * j;
    if (2 * k <= length)
        return load (twiddles, k);
    return timesMinusI (load (twiddles, k - length / 2));
}

/** The twiddles of one radix-4 butterfly, w, w^2 and w^3, rounded as every form rounds them. */
struct Radix4Twiddles
{
    Complex w1, w2, w3;
};

inline Radix4Twiddles radix4Twiddles (Complex w1)
{
    const Complex w2 = multiply (w1, w1);
    return { w1, w2, multiply (w2, w1) };
}

inline void radix4Butterfly (const float* x, float* y, int in, int out, int s, int m, const Radix4Twiddles& w)
{
    const Complex a = load (x, in), b = load (x, in + s * m), c = load (x, in + 2 * s * m), d = load (x, in + 3 * s * m);
    const Complex apc = add (a, c), amc = sub (a, c), bpd = add (b, d), jbmd = timesMinusI (sub (b, d));
    store (y, out, add (apc, bpd));
    store (y, out + s, multiply (w.w1, add (amc, jbmd)));
    store (y, out + 2 * s, multiply (w.w2, sub (apc, bpd)));
    store (y, out + 3 * s, multiply (w.w3, sub (amc, jbmd)));
}

/** A stage's twiddles: the first stage (s = 1) reads W_n^p from the stages' table and rounds w^2
    and w^3 from it; later stages read w, w^2 and w^3 each rounded once, from the table's tail,
    which moves on past them. */
inline Radix4Twiddles radix4TwiddlesOf (const float* twiddles, int length, int p, int s, const float* tail)
{
    if (s == 1)
        return radix4Twiddles (twiddleOf (twiddles, length, p));
    return { load (tail, 3 * p), load (tail, 3 * p + 1), load (tail, 3 * p + 2) };
}

void radix4StageScalar (const float* x, float* y, const float* twiddles, int length, int n, int s, const float*& tail)
{
    const int m = n / 4;
    for (int p = 0; p < m; ++p)
    {
        const auto w = radix4TwiddlesOf (twiddles, length, p, s, tail);
        for (int q = 0; q < s; ++q)
            radix4Butterfly (x, y, q + s * p, q + s * 4 * p, s, m, w);
    }
    if (s > 1)
        tail += 6 * m;
}

void radix2StageScalar (const float* x, float* y, const float* twiddles, int length, int n, int s, const float*& tail)
{
    const int m = n / 2;
    for (int p = 0; p < m; ++p)
    {
        const Complex w = s == 1 ? twiddleOf (twiddles, length, p) : load (tail, p);
        for (int q = 0; q < s; ++q)
        {
            const Complex a = load (x, q + s * p), b = load (x, q + s * (p + m));
            store (y, q + s * 2 * p, add (a, b));
            store (y, q + s * (2 * p + 1), multiply (w, sub (a, b)));
        }
    }
    if (s > 1)
        tail += 2 * m;
}

// The constants of the radix-3 and radix-5 butterflies, each rounded once.
constexpr float sin60 = static_cast<float> (0.86602540378443864676);
constexpr float cos72 = static_cast<float> (0.30901699437494742410), sin72 = static_cast<float> (0.95105651629515357212);
constexpr float cos144 = static_cast<float> (-0.80901699437494742410), sin144 = static_cast<float> (0.58778525229247312917);

/** The last stage (n = 3: no twiddles): X_0 = a + (b + c), X_1,2 = (a - (b + c) / 2) -/+ i sin 60° (b - c). */
void radix3StageScalar (const float* x, float* y, int s)
{
    for (int q = 0; q < s; ++q)
    {
        const Complex a = load (x, q), b = load (x, q + s), c = load (x, q + 2 * s);
        const Complex t1 = add (b, c), t2 = sub (a, scale (0.5f, t1)), t3 = scale (sin60, sub (b, c));
        store (y, q, add (a, t1));
        store (y, q + s, add (t2, timesMinusI (t3)));
        store (y, q + 2 * s, add (t2, timesI (t3)));
    }
}

/** The last stage (n = 5: no twiddles), with t1 = b + e, t2 = c + d, t3 = b - e, t4 = c - d:
    X_0 = (a + t1) + t2, X_1,4 = r1 -/+ i v1 and X_2,3 = r2 -/+ i v2, where
    r1 = (a + cos 72° t1) + cos 144° t2, v1 = sin 72° t3 + sin 144° t4,
    r2 = (a + cos 144° t1) + cos 72° t2 and v2 = sin 144° t3 - sin 72° t4. */
void radix5StageScalar (const float* x, float* y, int s)
{
    for (int q = 0; q < s; ++q)
    {
        const Complex a = load (x, q), b = load (x, q + s), c = load (x, q + 2 * s), d = load (x, q + 3 * s),
                      e = load (x, q + 4 * s);
        const Complex t1 = add (b, e), t2 = add (c, d), t3 = sub (b, e), t4 = sub (c, d);
        const Complex r1 = add (add (a, scale (cos72, t1)), scale (cos144, t2));
        const Complex v1 = add (scale (sin72, t3), scale (sin144, t4));
        const Complex r2 = add (add (a, scale (cos144, t1)), scale (cos72, t2));
        const Complex v2 = sub (scale (sin144, t3), scale (sin72, t4));
        store (y, q, add (add (a, t1), t2));
        store (y, q + s, add (r1, timesMinusI (v1)));
        store (y, q + 4 * s, add (r1, timesI (v1)));
        store (y, q + 2 * s, add (r2, timesMinusI (v2)));
        store (y, q + 3 * s, add (r2, timesI (v2)));
    }
}

/** The transform's stages in order, as f (radix, n, s): radix 4 while the remaining length n allows
    it, then radix 2, then radix 3 or 5 (s is the stride, n s = length). The runner and the twiddle
    table's layout both follow it. */
template <typename Function>
void forEachStage (int length, Function&& f)
{
    int n = length, s = 1;
    for (; n % 4 == 0; n /= 4, s *= 4)
        f (4, n, s);
    if (n % 2 == 0)
    {
        f (2, n, s);
        n /= 2;
        s *= 2;
    }
    if (n == 3 || n == 5)
        f (n, n, s);
}

/** Runs every stage, source -> destination -> source ...: each stage's output is the next one's
    input, and the result is copied into destination if the last stage left it in source. */
template <typename Stages>
void runStages (float* source, float* destination, const float* twiddles, int length, Stages& stages)
{
    float* x = source;
    float* y = destination;
    const float* tail = twiddles + 2 * (length / 2 + 1);
    forEachStage (length, [&] (int radix, int n, int s) {
        if (radix == 4)
            stages.radix4 (x, y, twiddles, length, n, s, tail);
        else if (radix == 2)
            stages.radix2 (x, y, twiddles, length, n, s, tail);
        else if (radix == 3)
            stages.radix3 (x, y, s);
        else
            stages.radix5 (x, y, s);
        std::swap (x, y);
    });
    if (x != destination)
        std::copy (x, x + 2 * length, destination);
}

struct ScalarStages
{
    void radix4 (const float* x, float* y, const float* w, int length, int n, int s, const float*& tail)
    {
        radix4StageScalar (x, y, w, length, n, s, tail);
    }
    void radix2 (const float* x, float* y, const float* w, int length, int n, int s, const float*& tail)
    {
        radix2StageScalar (x, y, w, length, n, s, tail);
    }
    void radix3 (const float* x, float* y, int s) { radix3StageScalar (x, y, s); }
    void radix5 (const float* x, float* y, int s) { radix5StageScalar (x, y, s); }
};

void complexTransformScalar (float* source, float* destination, const float* twiddles, int length)
{
    ScalarStages stages;
    runStages (source, destination, twiddles, length, stages);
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
//==================================================================================================
// AVX

/** crossCorrelationScalar, 32 products at a time. The products stay single precision (one rounding
    each, as in the plain loop); they are widened to double and summed in running partial sums,
    with named accumulators so that they stay in registers, and combined in a fixed order at the
    end. */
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

/** The four bins of v in reverse order. */
__attribute__ ((target ("avx"), always_inline)) inline __m256 reverseBinsAvx (__m256 v)
{
    const __m256 halvesSwapped = _mm256_permute2f128_ps (v, v, 1);
    return _mm256_shuffle_ps (halvesSwapped, halvesSwapped, _MM_SHUFFLE (1, 0, 3, 2));
}

/** forwardStageScalar, four pairs at a time, as inverseStageAvx. */
__attribute__ ((target ("avx"))) void forwardStageAvx (float* x, const float* w, int half)
{
    forwardStageEnds (x, half);
    const __m256 oddSigns = _mm256_set_ps (-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    const __m256 halves = _mm256_set1_ps (0.5f);

    int k = 1;
    for (; k + 3 < half - k - 3; k += 4)
    {
        const int j = half - k - 3;
        const __m256 zk = _mm256_loadu_ps (x + 2 * k);
        const __m256 conjJ = _mm256_xor_ps (reverseBinsAvx (_mm256_loadu_ps (x + 2 * j)), oddSigns);
        const __m256 e = _mm256_mul_ps (halves, _mm256_add_ps (zk, conjJ));
        const __m256 b = _mm256_sub_ps (zk, conjJ);
        const __m256 o = _mm256_xor_ps (_mm256_permute_ps (b, 0xB1), oddSigns); // -i b
        const __m256 tw = _mm256_loadu_ps (w + 2 * k);
        const __m256 t = _mm256_mul_ps (halves, _mm256_addsub_ps (_mm256_mul_ps (_mm256_moveldup_ps (tw), o),
                                                                  _mm256_mul_ps (_mm256_movehdup_ps (tw), _mm256_permute_ps (o, 0xB1))));
        _mm256_storeu_ps (x + 2 * k, _mm256_add_ps (e, t));
        _mm256_storeu_ps (x + 2 * j, reverseBinsAvx (_mm256_xor_ps (_mm256_sub_ps (e, t), oddSigns)));
    }
    for (; k < half - k; ++k)
        forwardStagePair (x, w, k, half - k);
}

/** inverseStageScalar, four pairs at a time: bins k .. k + 3 against bins j - 3 .. j, the latter
    reversed so that each lane holds one pair (the same roundings, so the same bins). */
__attribute__ ((target ("avx"))) void inverseStageAvx (float* x, const float* w, int half)
{
    inverseStageEnds (x, half);
    const __m256 oddSigns = _mm256_set_ps (-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    const __m256 evenSigns = _mm256_set_ps (0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    int k = 1;
    for (; k + 3 < half - k - 3; k += 4)
    {
        const int j = half - k - 3;
        const __m256 xk = _mm256_loadu_ps (x + 2 * k);
        const __m256 xj = reverseBinsAvx (_mm256_loadu_ps (x + 2 * j));
        const __m256 conjK = _mm256_xor_ps (xk, oddSigns);
        const __m256 a = _mm256_add_ps (conjK, xj);
        const __m256 b = _mm256_sub_ps (conjK, xj);
        const __m256 tw = _mm256_loadu_ps (w + 2 * k);
        const __m256 t = _mm256_addsub_ps (_mm256_mul_ps (_mm256_moveldup_ps (tw), b),
                                           _mm256_mul_ps (_mm256_movehdup_ps (tw), _mm256_permute_ps (b, 0xB1)));
        const __m256 swapped = _mm256_permute_ps (t, 0xB1); // ti tr
        _mm256_storeu_ps (x + 2 * k, _mm256_add_ps (a, _mm256_xor_ps (swapped, evenSigns)));
        _mm256_storeu_ps (x + 2 * j, reverseBinsAvx (_mm256_add_ps (_mm256_xor_ps (a, oddSigns), swapped)));
    }
    for (; k < half - k; ++k)
        inverseStagePair (x, w, k, half - k);
}

//==================================================================================================
// The complex transform, four complex numbers per vector, with the plain stages' roundings.

/** w z for four pairs, as multiply: the products rounded, then one difference or sum each. */
__attribute__ ((target ("avx2"), always_inline)) inline __m256 multiplyAvx (__m256 wr, __m256 wi, __m256 z)
{
    return _mm256_addsub_ps (_mm256_mul_ps (z, wr), _mm256_mul_ps (_mm256_permute_ps (z, 0xB1), wi));
}

__attribute__ ((target ("avx2"), always_inline)) inline __m256 multiplyAvx (__m256 w, __m256 z)
{
    return multiplyAvx (_mm256_moveldup_ps (w), _mm256_movehdup_ps (w), z);
}

__attribute__ ((target ("avx2"), always_inline)) inline __m256 timesMinusIAvx (__m256 v)
{
    return _mm256_xor_ps (_mm256_permute_ps (v, 0xB1), _mm256_set_ps (-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f));
}

__attribute__ ((target ("avx2"), always_inline)) inline __m256 timesIAvx (__m256 v)
{
    return _mm256_xor_ps (_mm256_permute_ps (v, 0xB1), _mm256_set_ps (0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f));
}

/** One radix-4 butterfly on four lanes; the outputs into o[0 .. 3]. */
__attribute__ ((target ("avx2"), always_inline)) inline void radix4Avx (__m256 a, __m256 b, __m256 c, __m256 d, __m256 w1r,
                                                                          __m256 w1i, __m256 w2r, __m256 w2i, __m256 w3r,
                                                                          __m256 w3i, __m256* o)
{
    const __m256 apc = _mm256_add_ps (a, c), amc = _mm256_sub_ps (a, c), bpd = _mm256_add_ps (b, d);
    const __m256 jbmd = timesMinusIAvx (_mm256_sub_ps (b, d));
    o[0] = _mm256_add_ps (apc, bpd);
    o[1] = multiplyAvx (w1r, w1i, _mm256_add_ps (amc, jbmd));
    o[2] = multiplyAvx (w2r, w2i, _mm256_sub_ps (apc, bpd));
    o[3] = multiplyAvx (w3r, w3i, _mm256_sub_ps (amc, jbmd));
}

/** The first stage (s = 1), four butterflies p .. p + 3 at a time, m a multiple of 4: their
    twiddles W^(2 p) .. W^(2 p + 6) from the table, and their outputs y[4 p + j] transposed into
    place. */
__attribute__ ((target ("avx2"))) void firstRadix4StageAvx (const float* x, float* y, const float* twiddles, int n)
{
    const int m = n / 4;
    for (int p = 0; p < m; p += 4)
    {
        const __m256d t0 = _mm256_castps_pd (_mm256_loadu_ps (twiddles + 4 * p));
        const __m256d t1 = _mm256_castps_pd (_mm256_loadu_ps (twiddles + 4 * p + 8));
        const __m256 w1 = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_unpacklo_pd (t0, t1), _MM_SHUFFLE (3, 1, 2, 0)));
        const __m256 w2 = multiplyAvx (w1, w1);
        const __m256 w3 = multiplyAvx (w2, w1);

        __m256 o[4];
        radix4Avx (_mm256_loadu_ps (x + 2 * p), _mm256_loadu_ps (x + 2 * (p + m)), _mm256_loadu_ps (x + 2 * (p + 2 * m)),
                   _mm256_loadu_ps (x + 2 * (p + 3 * m)), _mm256_moveldup_ps (w1), _mm256_movehdup_ps (w1),
                   _mm256_moveldup_ps (w2), _mm256_movehdup_ps (w2), _mm256_moveldup_ps (w3), _mm256_movehdup_ps (w3), o);

        const __m256d u0 = _mm256_unpacklo_pd (_mm256_castps_pd (o[0]), _mm256_castps_pd (o[1]));
        const __m256d u1 = _mm256_unpackhi_pd (_mm256_castps_pd (o[0]), _mm256_castps_pd (o[1]));
        const __m256d u2 = _mm256_unpacklo_pd (_mm256_castps_pd (o[2]), _mm256_castps_pd (o[3]));
        const __m256d u3 = _mm256_unpackhi_pd (_mm256_castps_pd (o[2]), _mm256_castps_pd (o[3]));
        float* out = y + 8 * p;
        _mm256_storeu_ps (out, _mm256_castpd_ps (_mm256_permute2f128_pd (u0, u2, 0x20)));
        _mm256_storeu_ps (out + 8, _mm256_castpd_ps (_mm256_permute2f128_pd (u1, u3, 0x20)));
        _mm256_storeu_ps (out + 16, _mm256_castpd_ps (_mm256_permute2f128_pd (u0, u2, 0x31)));
        _mm256_storeu_ps (out + 24, _mm256_castpd_ps (_mm256_permute2f128_pd (u1, u3, 0x31)));
    }
}

struct AvxStages
{
    __attribute__ ((target ("avx2"))) void radix4 (const float* x, float* y, const float* twiddles, int, int n, int s,
                                                   const float*& tail)
    {
        if (s == 1)
        {
            firstRadix4StageAvx (x, y, twiddles, n);
            return;
        }
        const int m = n / 4;
        for (int p = 0; p < m; ++p)
        {
            const float* w = tail + 6 * p;
            const __m256 w1r = _mm256_broadcast_ss (w), w1i = _mm256_broadcast_ss (w + 1);
            const __m256 w2r = _mm256_broadcast_ss (w + 2), w2i = _mm256_broadcast_ss (w + 3);
            const __m256 w3r = _mm256_broadcast_ss (w + 4), w3i = _mm256_broadcast_ss (w + 5);
            const float* in = x + 2 * s * p;
            float* out = y + 2 * s * 4 * p;
            const int step = 2 * s * m;
            for (int q = 0; q < 2 * s; q += 8)
            {
                __m256 o[4];
                radix4Avx (_mm256_loadu_ps (in + q), _mm256_loadu_ps (in + q + step), _mm256_loadu_ps (in + q + 2 * step),
                           _mm256_loadu_ps (in + q + 3 * step), w1r, w1i, w2r, w2i, w3r, w3i, o);
                for (int j = 0; j < 4; ++j)
                    _mm256_storeu_ps (out + q + 2 * s * j, o[j]);
            }
        }
        tail += 6 * m;
    }

    /** Never the first stage here (the length is a multiple of 16). */
    __attribute__ ((target ("avx2"))) void radix2 (const float* x, float* y, const float*, int, int n, int s, const float*& tail)
    {
        const int m = n / 2;
        for (int p = 0; p < m; ++p)
        {
            const __m256 wr = _mm256_broadcast_ss (tail + 2 * p), wi = _mm256_broadcast_ss (tail + 2 * p + 1);
            const float* in = x + 2 * s * p;
            float* out = y + 2 * s * 2 * p;
            for (int q = 0; q < 2 * s; q += 8)
            {
                const __m256 a = _mm256_loadu_ps (in + q), b = _mm256_loadu_ps (in + q + 2 * s * m);
                _mm256_storeu_ps (out + q, _mm256_add_ps (a, b));
                _mm256_storeu_ps (out + q + 2 * s, multiplyAvx (wr, wi, _mm256_sub_ps (a, b)));
            }
        }
        tail += 2 * m;
    }

    __attribute__ ((target ("avx2"))) void radix3 (const float* x, float* y, int s)
    {
        const __m256 half = _mm256_set1_ps (0.5f), c60 = _mm256_set1_ps (sin60);
        for (int q = 0; q < 2 * s; q += 8)
        {
            const __m256 a = _mm256_loadu_ps (x + q), b = _mm256_loadu_ps (x + q + 2 * s), c = _mm256_loadu_ps (x + q + 4 * s);
            const __m256 t1 = _mm256_add_ps (b, c);
            const __m256 t2 = _mm256_sub_ps (a, _mm256_mul_ps (half, t1));
            const __m256 t3 = _mm256_mul_ps (c60, _mm256_sub_ps (b, c));
            _mm256_storeu_ps (y + q, _mm256_add_ps (a, t1));
            _mm256_storeu_ps (y + q + 2 * s, _mm256_add_ps (t2, timesMinusIAvx (t3)));
            _mm256_storeu_ps (y + q + 4 * s, _mm256_add_ps (t2, timesIAvx (t3)));
        }
    }

    __attribute__ ((target ("avx2"))) void radix5 (const float* x, float* y, int s)
    {
        const __m256 c1 = _mm256_set1_ps (cos72), s1 = _mm256_set1_ps (sin72);
        const __m256 c2 = _mm256_set1_ps (cos144), s2 = _mm256_set1_ps (sin144);
        for (int q = 0; q < 2 * s; q += 8)
        {
            const __m256 a = _mm256_loadu_ps (x + q), b = _mm256_loadu_ps (x + q + 2 * s), c = _mm256_loadu_ps (x + q + 4 * s);
            const __m256 d = _mm256_loadu_ps (x + q + 6 * s), e = _mm256_loadu_ps (x + q + 8 * s);
            const __m256 t1 = _mm256_add_ps (b, e), t2 = _mm256_add_ps (c, d), t3 = _mm256_sub_ps (b, e), t4 = _mm256_sub_ps (c, d);
            const __m256 r1 = _mm256_add_ps (_mm256_add_ps (a, _mm256_mul_ps (c1, t1)), _mm256_mul_ps (c2, t2));
            const __m256 v1 = _mm256_add_ps (_mm256_mul_ps (s1, t3), _mm256_mul_ps (s2, t4));
            const __m256 r2 = _mm256_add_ps (_mm256_add_ps (a, _mm256_mul_ps (c2, t1)), _mm256_mul_ps (c1, t2));
            const __m256 v2 = _mm256_sub_ps (_mm256_mul_ps (s2, t3), _mm256_mul_ps (s1, t4));
            _mm256_storeu_ps (y + q, _mm256_add_ps (_mm256_add_ps (a, t1), t2));
            _mm256_storeu_ps (y + q + 2 * s, _mm256_add_ps (r1, timesMinusIAvx (v1)));
            _mm256_storeu_ps (y + q + 8 * s, _mm256_add_ps (r1, timesIAvx (v1)));
            _mm256_storeu_ps (y + q + 4 * s, _mm256_add_ps (r2, timesMinusIAvx (v2)));
            _mm256_storeu_ps (y + q + 6 * s, _mm256_add_ps (r2, timesIAvx (v2)));
        }
    }
};

/** complexTransformScalar, with every stage four complex numbers at a time; lengths that are not
    a multiple of 16 (only short ones) take the plain stages. */
__attribute__ ((target ("avx2"))) void complexTransformAvx2 (float* source, float* destination, const float* twiddles, int length)
{
    if (length % 16 != 0)
    {
        complexTransformScalar (source, destination, twiddles, length);
        return;
    }
    AvxStages stages;
    runStages (source, destination, twiddles, length, stages);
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

//==================================================================================================
// AVX2 with fused multiply-add

/** The estimate of estimateCorrelationsAvx512 for processors without AVX-512: 32 offsets at a
    time in four registers of 8, each lane in two fused chains (the first and the second half of the reference), added at the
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

//==================================================================================================
// AVX-512

/** crossCorrelationAvx, 64 products at a time. */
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
    skip offsets that cannot win.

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

#endif

//==================================================================================================
/** Whether the AVX-512 kernels may run where the processor has them; a build for timing the AVX2
    kernels on such a processor turns them off (KORVENDEL_NO_AVX512), and so does
    Utils::SpliceKernels::avoidAvx512 in any build. */
bool useAvx512()
{
#if defined(KORVENDEL_NO_AVX512)
    return false;
#else
    return avx512Allowed.load();
#endif
}

Utils::SpliceKernels plainKernels()
{
    Utils::SpliceKernels k;
    k.correlation = crossCorrelationScalar;
    k.measure = measureScalar;
    k.multiplySpectra = multiplySpectraScalar;
    k.forwardStage = forwardStageScalar;
    k.inverseStage = inverseStageScalar;
    k.complexTransform = complexTransformScalar;
    k.greatestLowerBound = greatestLowerBoundScalar;
    k.findSurvivors = findSurvivorsScalar;
    return k;
}

Utils::SpliceKernels chooseKernels()
{
    Utils::SpliceKernels k = plainKernels();

#if KORVENDEL_X86_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx"))
    {
        k.correlation = crossCorrelationAvx;
        k.measure = measureAvx;
        k.multiplySpectra = multiplySpectraAvx;
        k.forwardStage = forwardStageAvx;
        k.inverseStage = inverseStageAvx;
        k.greatestLowerBound = greatestLowerBoundAvx;
        k.findSurvivors = findSurvivorsAvx;
    }
    if (__builtin_cpu_supports ("avx2"))
        k.complexTransform = complexTransformAvx2;
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        k.estimateCorrelations = estimateCorrelationsAvx2;
    if (useAvx512() && __builtin_cpu_supports ("avx512f"))
    {
        k.correlation = crossCorrelationAvx512;
        k.estimateCorrelations = estimateCorrelationsAvx512;
    }
#endif
    return k;
}
} // namespace

std::vector<float> Utils::SpliceKernels::makeTwiddles (int half)
{
    const double pi = 3.141592653589793238462643;
    const int length = 2 * half;
    std::vector<float> table;
    auto append = [&table] (double angle) {
        // Rounded once from double precision, within single precision's rounding of the exact factor.
        table.push_back (static_cast<float> (std::cos (angle)));
        table.push_back (static_cast<float> (std::sin (angle)));
    };
    for (int k = 0; k <= half / 2; ++k)
        append (-2.0 * pi * static_cast<double> (k) / static_cast<double> (length));

    // The factors of the twiddled stages after the first, in order: W_n^(j p) = exp (-2 pi i j p s / half)
    // for j = 1 .. radix - 1 (the last stage, of radix 3 or 5, has none).
    forEachStage (half, [&] (int radix, int n, int s) {
        if (s == 1 || (radix != 4 && radix != 2))
            return;
        for (int p = 0; p < n / radix; ++p)
            for (int j = 1; j < radix; ++j)
                append (-2.0 * pi * static_cast<double> (j * p) * static_cast<double> (s) / static_cast<double> (half));
    });
    return table;
}

const Utils::SpliceKernels& Utils::SpliceKernels::get()
{
    static const SpliceKernels kernels = chooseKernels();
    return kernels;
}

const Utils::SpliceKernels& Utils::SpliceKernels::plain()
{
    static const SpliceKernels kernels = plainKernels();
    return kernels;
}

void Utils::SpliceKernels::avoidAvx512()
{
    avx512Allowed.store (false);
}
