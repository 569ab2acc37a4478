#include "dsp/SpliceTransform.h"

#include "dsp/SpliceKernels.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

// The transform is written once with GCC's generic vectors of 16 floats and compiled three times:
// for AVX-512, for AVX2 with fused multiply-add and for the baseline instruction set (the generic
// vectors then run as several narrower ones). All three do the same arithmetic up to the fusing of
// multiplies and adds, which the error bound allows for.
namespace
{
using Plan = Utils::SpliceTransform::Plan;

typedef float V __attribute__ ((vector_size (64)));
typedef float V8 __attribute__ ((vector_size (32)));
typedef double VD __attribute__ ((vector_size (64)));
typedef int VI __attribute__ ((vector_size (64)));
typedef long long VL __attribute__ ((vector_size (64)));

#define KORVENDEL_INLINE inline __attribute__ ((always_inline))

KORVENDEL_INLINE void load (V& v, const float* p) { std::memcpy (&v, p, sizeof (V)); }
KORVENDEL_INLINE void store (float* p, const V& v) { std::memcpy (p, &v, sizeof (V)); }
KORVENDEL_INLINE void load8 (VD& v, const float* p)
{
    V8 f;
    std::memcpy (&f, p, sizeof (V8));
    v = __builtin_convertvector (f, VD);
}
KORVENDEL_INLINE void store8 (float* p, const VD& v)
{
    const V8 f = __builtin_convertvector (v, V8);
    std::memcpy (p, &f, sizeof (V8));
}
KORVENDEL_INLINE void reverse8 (VD& v) { v = __builtin_shuffle (v, VL { 7, 6, 5, 4, 3, 2, 1, 0 }); }

/** (ar + i ai) × (br + i bi), into a. */
KORVENDEL_INLINE void multiply (V& ar, V& ai, const V& br, const V& bi)
{
    const V re = ar * br - ai * bi;
    ai = ar * bi + ai * br;
    ar = re;
}

/** (ar + i ai) × conj (br + i bi), into a. */
KORVENDEL_INLINE void multiplyConjugate (V& ar, V& ai, const V& br, const V& bi)
{
    const V re = ar * br + ai * bi;
    ai = ai * br - ar * bi;
    ar = re;
}

KORVENDEL_INLINE void multiply (VD& ar, VD& ai, const VD& br, const VD& bi)
{
    const VD re = ar * br - ai * bi;
    ai = ar * bi + ai * br;
    ar = re;
}

KORVENDEL_INLINE void toFloats (V& re, V& im, const VD (&dr)[2], const VD (&di)[2])
{
    const V8 r0 = __builtin_convertvector (dr[0], V8), r1 = __builtin_convertvector (dr[1], V8);
    const V8 i0 = __builtin_convertvector (di[0], V8), i1 = __builtin_convertvector (di[1], V8);
    re = __builtin_shufflevector (r0, r1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    im = __builtin_shufflevector (i0, i1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

/** The twiddle factors w^j, w^2j, ... of 16 consecutive j at a time, w = exp (-2 pi i / span) (or
    its conjugate), from a recurrence in double precision: the powers w^0 .. w^15 one by one, then
    16 steps at a time. After n steps each factor is within n × 2^-50 of the exact one, far below
    the rounding to single precision. */
struct TwiddleRun
{
    VD re[2], im[2];         // w^j for the current 16 j
    double stepRe, stepIm;   // w^16

    KORVENDEL_INLINE TwiddleRun (double wr, double wi)
    {
        alignas (64) double r[17], i[17];
        startTwiddles (wr, wi, r, i);
        stepRe = r[16];
        stepIm = i[16];
        std::memcpy (&re[0], r, sizeof (VD));
        std::memcpy (&re[1], r + 8, sizeof (VD));
        std::memcpy (&im[0], i, sizeof (VD));
        std::memcpy (&im[1], i + 8, sizeof (VD));
    }

    /** w^0 .. w^16, one by one (one copy of this code for every stage and instruction set). */
    __attribute__ ((noinline)) static void startTwiddles (double wr, double wi, double* r, double* i)
    {
        r[0] = 1.0;
        i[0] = 0.0;
        for (int t = 1; t <= 16; ++t)
        {
            r[t] = r[t - 1] * wr - i[t - 1] * wi;
            i[t] = r[t - 1] * wi + i[t - 1] * wr;
        }
    }

    /** w^j (the current 16 j) in single precision, and a step on. */
    KORVENDEL_INLINE void next (V& w1r, V& w1i)
    {
        toFloats (w1r, w1i, re, im);
        advance();
    }

    /** w^j, w^2j and w^3j in single precision (each worked out in double), and a step on. */
    KORVENDEL_INLINE void next (V& w1r, V& w1i, V& w2r, V& w2i, V& w3r, V& w3i)
    {
        VD r2[2], i2[2], r3[2], i3[2];
        for (int h = 0; h < 2; ++h)
        {
            r2[h] = re[h];
            i2[h] = im[h];
            multiply (r2[h], i2[h], re[h], im[h]);
            r3[h] = r2[h];
            i3[h] = i2[h];
            multiply (r3[h], i3[h], re[h], im[h]);
        }
        toFloats (w1r, w1i, re, im);
        toFloats (w2r, w2i, r2, i2);
        toFloats (w3r, w3i, r3, i3);
        advance();
    }

    /** w^j .. w^4j, for the radix-5 stage. */
    KORVENDEL_INLINE void next (V (&wr)[4], V (&wi)[4])
    {
        VD r[4][2], i[4][2];
        for (int h = 0; h < 2; ++h)
        {
            r[0][h] = re[h];
            i[0][h] = im[h];
            for (int q = 1; q < 4; ++q)
            {
                r[q][h] = r[q - 1][h];
                i[q][h] = i[q - 1][h];
                multiply (r[q][h], i[q][h], re[h], im[h]);
            }
        }
        for (int q = 0; q < 4; ++q)
            toFloats (wr[q], wi[q], r[q], i[q]);
        advance();
    }

    KORVENDEL_INLINE void advance()
    {
        const VD sr = { stepRe, stepRe, stepRe, stepRe, stepRe, stepRe, stepRe, stepRe };
        const VD si = { stepIm, stepIm, stepIm, stepIm, stepIm, stepIm, stepIm, stepIm };
        for (int h = 0; h < 2; ++h)
            multiply (re[h], im[h], sr, si);
    }
};

//==================================================================================================
// The stages of the forward transform (decimation in frequency: butterflies, then twiddles).

/** Radix 2 on blocks of span: the sum into the first half, the difference times w^j into the second. */
KORVENDEL_INLINE void forwardRadix2 (float* re, float* im, int length, const Plan::Stage& stage)
{
    const int half = stage.span / 2;
    TwiddleRun twiddles (stage.twiddleRe, stage.twiddleIm);
    for (int j = 0; j < half; j += 16)
    {
        V wr, wi;
        twiddles.next (wr, wi);
        for (int g = j; g < length; g += stage.span)
        {
            V ar, ai, br, bi;
            load (ar, re + g);
            load (ai, im + g);
            load (br, re + g + half);
            load (bi, im + g + half);
            V dr = ar - br, di = ai - bi;
            multiply (dr, di, wr, wi);
            store (re + g, ar + br);
            store (im + g, ai + bi);
            store (re + g + half, dr);
            store (im + g + half, di);
        }
    }
}

/** Radix 4 on blocks of span: the four quarter-length sub-sequences of residues 0, 2, 1 and 3 (so
    that the order stays the bit-reversed one of radix 2), times w^0, w^2j, w^j and w^3j. */
KORVENDEL_INLINE void forwardRadix4 (float* re, float* im, int length, const Plan::Stage& stage)
{
    const int quarter = stage.span / 4;
    TwiddleRun twiddles (stage.twiddleRe, stage.twiddleIm);
    for (int j = 0; j < quarter; j += 16)
    {
        V w1r, w1i, w2r, w2i, w3r, w3i;
        twiddles.next (w1r, w1i, w2r, w2i, w3r, w3i);
        for (int g = j; g < length; g += stage.span)
        {
            float* r = re + g;
            float* i = im + g;
            V a0r, a0i, a1r, a1i, a2r, a2i, a3r, a3i;
            load (a0r, r);
            load (a0i, i);
            load (a1r, r + quarter);
            load (a1i, i + quarter);
            load (a2r, r + 2 * quarter);
            load (a2i, i + 2 * quarter);
            load (a3r, r + 3 * quarter);
            load (a3i, i + 3 * quarter);
            const V t0r = a0r + a2r, t0i = a0i + a2i, t1r = a0r - a2r, t1i = a0i - a2i;
            const V t2r = a1r + a3r, t2i = a1i + a3i, t3r = a1r - a3r, t3i = a1i - a3i;
            // y1 = t1 - i t3, y3 = t1 + i t3
            V y2r = t0r - t2r, y2i = t0i - t2i;
            V y1r = t1r + t3i, y1i = t1i - t3r;
            V y3r = t1r - t3i, y3i = t1i + t3r;
            multiply (y2r, y2i, w2r, w2i);
            multiply (y1r, y1i, w1r, w1i);
            multiply (y3r, y3i, w3r, w3i);
            store (r, t0r + t2r);
            store (i, t0i + t2i);
            store (r + quarter, y2r);
            store (i + quarter, y2i);
            store (r + 2 * quarter, y1r);
            store (i + 2 * quarter, y1i);
            store (r + 3 * quarter, y3r);
            store (i + 3 * quarter, y3i);
        }
    }
}

/** The constants of the radix-3 and radix-5 butterflies (the forward kernel's). */
constexpr float sin3 = 0.866025403784438647f;   // sin (2 pi / 3)
constexpr float cos5a = 0.309016994374947424f;  // cos (2 pi / 5)
constexpr float cos5b = -0.809016994374947424f; // cos (4 pi / 5)
constexpr float sin5a = 0.951056516295153572f;  // sin (2 pi / 5)
constexpr float sin5b = 0.587785252292473129f;  // sin (4 pi / 5)

/** Radix 3 over the whole window (three sub-sequences of the pow2 length), times w^n, w^2n. */
KORVENDEL_INLINE void forwardRadix3 (float* re, float* im, const Plan& plan, const Plan::Stage& stage)
{
    const int p = plan.pow2;
    TwiddleRun twiddles (stage.twiddleRe, stage.twiddleIm);
    const V half = V {} + 0.5f, s = V {} + sin3;
    for (int n = 0; n < p; n += 16)
    {
        V w1r, w1i, w2r, w2i, w3r, w3i;
        twiddles.next (w1r, w1i, w2r, w2i, w3r, w3i);
        V x0r, x0i, x1r, x1i, x2r, x2i;
        load (x0r, re + n);
        load (x0i, im + n);
        load (x1r, re + n + p);
        load (x1i, im + n + p);
        load (x2r, re + n + 2 * p);
        load (x2i, im + n + 2 * p);
        const V tr = x1r + x2r, ti = x1i + x2i, dr = s * (x1r - x2r), di = s * (x1i - x2i);
        const V mr = x0r - half * tr, mi = x0i - half * ti;
        // y1 = m - i s d, y2 = m + i s d
        V y1r = mr + di, y1i = mi - dr, y2r = mr - di, y2i = mi + dr;
        multiply (y1r, y1i, w1r, w1i);
        multiply (y2r, y2i, w2r, w2i);
        store (re + n, x0r + tr);
        store (im + n, x0i + ti);
        store (re + n + p, y1r);
        store (im + n + p, y1i);
        store (re + n + 2 * p, y2r);
        store (im + n + 2 * p, y2i);
    }
}

/** Radix 5 over the whole window, times w^n .. w^4n. */
KORVENDEL_INLINE void forwardRadix5 (float* re, float* im, const Plan& plan, const Plan::Stage& stage)
{
    const int p = plan.pow2;
    TwiddleRun twiddles (stage.twiddleRe, stage.twiddleIm);
    const V ca = V {} + cos5a, cb = V {} + cos5b, sa = V {} + sin5a, sb = V {} + sin5b;
    for (int n = 0; n < p; n += 16)
    {
        V wr[4], wi[4];
        twiddles.next (wr, wi);
        V xr[5], xi[5];
        for (int q = 0; q < 5; ++q)
        {
            load (xr[q], re + n + q * p);
            load (xi[q], im + n + q * p);
        }
        const V t1r = xr[1] + xr[4], t1i = xi[1] + xi[4], t2r = xr[2] + xr[3], t2i = xi[2] + xi[3];
        const V d1r = xr[1] - xr[4], d1i = xi[1] - xi[4], d2r = xr[2] - xr[3], d2i = xi[2] - xi[3];
        const V a1r = xr[0] + ca * t1r + cb * t2r, a1i = xi[0] + ca * t1i + cb * t2i;
        const V a2r = xr[0] + cb * t1r + ca * t2r, a2i = xi[0] + cb * t1i + ca * t2i;
        const V b1r = sa * d1r + sb * d2r, b1i = sa * d1i + sb * d2i;
        const V b2r = sb * d1r - sa * d2r, b2i = sb * d1i - sa * d2i;
        // y1 = a1 - i b1, y4 = a1 + i b1, y2 = a2 - i b2, y3 = a2 + i b2
        V yr[5], yi[5];
        yr[1] = a1r + b1i;
        yi[1] = a1i - b1r;
        yr[4] = a1r - b1i;
        yi[4] = a1i + b1r;
        yr[2] = a2r + b2i;
        yi[2] = a2i - b2r;
        yr[3] = a2r - b2i;
        yi[3] = a2i + b2r;
        store (re + n, xr[0] + t1r + t2r);
        store (im + n, xi[0] + t1i + t2i);
        for (int q = 1; q < 5; ++q)
        {
            multiply (yr[q], yi[q], wr[q - 1], wi[q - 1]);
            store (re + n + q * p, yr[q]);
            store (im + n + q * p, yi[q]);
        }
    }
}

/** One radix-2 level inside each vector, between the lanes `distance` apart: the sum where the lane
    has that bit clear, the difference (partner minus this) where it is set; as partner + sign ×
    this, so that it compiles to a fixed permutation and a fused multiply-add. */
template <int d>
KORVENDEL_INLINE void level (V& r, V& i)
{
    constexpr VI partner = { 0 ^ d, 1 ^ d, 2 ^ d, 3 ^ d, 4 ^ d, 5 ^ d, 6 ^ d, 7 ^ d,
                             8 ^ d, 9 ^ d, 10 ^ d, 11 ^ d, 12 ^ d, 13 ^ d, 14 ^ d, 15 ^ d };
#define KORVENDEL_SIGN(k) (((k) & d) != 0 ? -1.0f : 1.0f)
    constexpr V sign = { KORVENDEL_SIGN (0),  KORVENDEL_SIGN (1),  KORVENDEL_SIGN (2),  KORVENDEL_SIGN (3),
                         KORVENDEL_SIGN (4),  KORVENDEL_SIGN (5),  KORVENDEL_SIGN (6),  KORVENDEL_SIGN (7),
                         KORVENDEL_SIGN (8),  KORVENDEL_SIGN (9),  KORVENDEL_SIGN (10), KORVENDEL_SIGN (11),
                         KORVENDEL_SIGN (12), KORVENDEL_SIGN (13), KORVENDEL_SIGN (14), KORVENDEL_SIGN (15) };
#undef KORVENDEL_SIGN
    r = __builtin_shuffle (r, partner) + sign * r;
    i = __builtin_shuffle (i, partner) + sign * i;
}

/** Times -i (forward) or +i (inverse) on the lanes whose bits `mask` are all set: (r, i) becomes
    (keep r + turn i, keep i - turn r), with keep 0 and turn +-1 on those lanes, keep 1 and turn 0
    elsewhere (exact). */
template <int mask, bool forwardSign>
KORVENDEL_INLINE void rotate (V& r, V& i)
{
#define KORVENDEL_KEEP(k) (((k) & mask) == mask ? 0.0f : 1.0f)
#define KORVENDEL_TURN(k) (((k) & mask) == mask ? (forwardSign ? 1.0f : -1.0f) : 0.0f)
    constexpr V keep = { KORVENDEL_KEEP (0),  KORVENDEL_KEEP (1),  KORVENDEL_KEEP (2),  KORVENDEL_KEEP (3),
                         KORVENDEL_KEEP (4),  KORVENDEL_KEEP (5),  KORVENDEL_KEEP (6),  KORVENDEL_KEEP (7),
                         KORVENDEL_KEEP (8),  KORVENDEL_KEEP (9),  KORVENDEL_KEEP (10), KORVENDEL_KEEP (11),
                         KORVENDEL_KEEP (12), KORVENDEL_KEEP (13), KORVENDEL_KEEP (14), KORVENDEL_KEEP (15) };
    constexpr V turn = { KORVENDEL_TURN (0),  KORVENDEL_TURN (1),  KORVENDEL_TURN (2),  KORVENDEL_TURN (3),
                         KORVENDEL_TURN (4),  KORVENDEL_TURN (5),  KORVENDEL_TURN (6),  KORVENDEL_TURN (7),
                         KORVENDEL_TURN (8),  KORVENDEL_TURN (9),  KORVENDEL_TURN (10), KORVENDEL_TURN (11),
                         KORVENDEL_TURN (12), KORVENDEL_TURN (13), KORVENDEL_TURN (14), KORVENDEL_TURN (15) };
#undef KORVENDEL_KEEP
#undef KORVENDEL_TURN
    const V nr = keep * r + turn * i;
    i = keep * i - turn * r;
    r = nr;
}

/** The last 16 points of the forward transform inside each vector: two radix-4 stages (distances
    8 and 4, then 2 and 1), the first followed by the 16-point twiddles. */
KORVENDEL_INLINE void forwardInner (float* re, float* im, const Plan& plan)
{
    V tr, ti;
    load (tr, plan.inner[0]);
    load (ti, plan.inner[1]);
    for (int b = 0; b < plan.length; b += 16)
    {
        V r, i;
        load (r, re + b);
        load (i, im + b);
        level<8> (r, i);
        rotate<12, true> (r, i);
        level<4> (r, i);
        multiply (r, i, tr, ti);
        level<2> (r, i);
        rotate<3, true> (r, i);
        level<1> (r, i);
        store (re + b, r);
        store (im + b, i);
    }
}

//==================================================================================================
// The stages of the inverse transform (decimation in time: conjugate twiddles, then butterflies),
// the forward stages undone in reverse order.

KORVENDEL_INLINE void inverseInner (float* re, float* im, const Plan& plan)
{
    V tr, ti;
    load (tr, plan.inner[0]);
    load (ti, plan.inner[1]);
    for (int b = 0; b < plan.length; b += 16)
    {
        V r, i;
        load (r, re + b);
        load (i, im + b);
        level<1> (r, i);
        rotate<3, false> (r, i);
        level<2> (r, i);
        multiplyConjugate (r, i, tr, ti);
        level<4> (r, i);
        rotate<12, false> (r, i);
        level<8> (r, i);
        store (re + b, r);
        store (im + b, i);
    }
}

KORVENDEL_INLINE void inverseRadix2 (float* re, float* im, int length, const Plan::Stage& stage)
{
    const int half = stage.span / 2;
    TwiddleRun twiddles (stage.twiddleRe, stage.twiddleIm);
    for (int j = 0; j < half; j += 16)
    {
        V wr, wi;
        twiddles.next (wr, wi);
        for (int g = j; g < length; g += stage.span)
        {
            V ar, ai, br, bi;
            load (ar, re + g);
            load (ai, im + g);
            load (br, re + g + half);
            load (bi, im + g + half);
            multiplyConjugate (br, bi, wr, wi);
            store (re + g, ar + br);
            store (im + g, ai + bi);
            store (re + g + half, ar - br);
            store (im + g + half, ai - bi);
        }
    }
}

KORVENDEL_INLINE void inverseRadix4 (float* re, float* im, int length, const Plan::Stage& stage)
{
    const int quarter = stage.span / 4;
    TwiddleRun twiddles (stage.twiddleRe, stage.twiddleIm);
    for (int j = 0; j < quarter; j += 16)
    {
        V w1r, w1i, w2r, w2i, w3r, w3i;
        twiddles.next (w1r, w1i, w2r, w2i, w3r, w3i);
        for (int g = j; g < length; g += stage.span)
        {
            float* r = re + g;
            float* i = im + g;
            V v0r, v0i, v1r, v1i, v2r, v2i, v3r, v3i;
            load (v0r, r);
            load (v0i, i);
            load (v2r, r + quarter);
            load (v2i, i + quarter);
            load (v1r, r + 2 * quarter);
            load (v1i, i + 2 * quarter);
            load (v3r, r + 3 * quarter);
            load (v3i, i + 3 * quarter);
            multiplyConjugate (v2r, v2i, w2r, w2i);
            multiplyConjugate (v1r, v1i, w1r, w1i);
            multiplyConjugate (v3r, v3i, w3r, w3i);
            const V sr = v0r + v2r, si = v0i + v2i, dr = v0r - v2r, di = v0i - v2i;
            const V tr = v1r + v3r, ti = v1i + v3i, er = v1r - v3r, ei = v1i - v3i;
            // x1 = d + i e, x3 = d - i e
            store (r, sr + tr);
            store (i, si + ti);
            store (r + quarter, dr - ei);
            store (i + quarter, di + er);
            store (r + 2 * quarter, sr - tr);
            store (i + 2 * quarter, si - ti);
            store (r + 3 * quarter, dr + ei);
            store (i + 3 * quarter, di - er);
        }
    }
}

KORVENDEL_INLINE void inverseRadix3 (float* re, float* im, const Plan& plan, const Plan::Stage& stage)
{
    const int p = plan.pow2;
    TwiddleRun twiddles (stage.twiddleRe, stage.twiddleIm);
    const V half = V {} + 0.5f, s = V {} + sin3;
    for (int n = 0; n < p; n += 16)
    {
        V w1r, w1i, w2r, w2i, w3r, w3i;
        twiddles.next (w1r, w1i, w2r, w2i, w3r, w3i);
        V x0r, x0i, v1r, v1i, v2r, v2i;
        load (x0r, re + n);
        load (x0i, im + n);
        load (v1r, re + n + p);
        load (v1i, im + n + p);
        load (v2r, re + n + 2 * p);
        load (v2i, im + n + 2 * p);
        multiplyConjugate (v1r, v1i, w1r, w1i);
        multiplyConjugate (v2r, v2i, w2r, w2i);
        const V tr = v1r + v2r, ti = v1i + v2i, dr = s * (v1r - v2r), di = s * (v1i - v2i);
        const V mr = x0r - half * tr, mi = x0i - half * ti;
        // x1 = m + i s d, x2 = m - i s d
        store (re + n, x0r + tr);
        store (im + n, x0i + ti);
        store (re + n + p, mr - di);
        store (im + n + p, mi + dr);
        store (re + n + 2 * p, mr + di);
        store (im + n + 2 * p, mi - dr);
    }
}

KORVENDEL_INLINE void inverseRadix5 (float* re, float* im, const Plan& plan, const Plan::Stage& stage)
{
    const int p = plan.pow2;
    TwiddleRun twiddles (stage.twiddleRe, stage.twiddleIm);
    const V ca = V {} + cos5a, cb = V {} + cos5b, sa = V {} + sin5a, sb = V {} + sin5b;
    for (int n = 0; n < p; n += 16)
    {
        V wr[4], wi[4];
        twiddles.next (wr, wi);
        V xr[5], xi[5];
        for (int q = 0; q < 5; ++q)
        {
            load (xr[q], re + n + q * p);
            load (xi[q], im + n + q * p);
            if (q > 0)
                multiplyConjugate (xr[q], xi[q], wr[q - 1], wi[q - 1]);
        }
        const V t1r = xr[1] + xr[4], t1i = xi[1] + xi[4], t2r = xr[2] + xr[3], t2i = xi[2] + xi[3];
        const V d1r = xr[1] - xr[4], d1i = xi[1] - xi[4], d2r = xr[2] - xr[3], d2i = xi[2] - xi[3];
        const V a1r = xr[0] + ca * t1r + cb * t2r, a1i = xi[0] + ca * t1i + cb * t2i;
        const V a2r = xr[0] + cb * t1r + ca * t2r, a2i = xi[0] + cb * t1i + ca * t2i;
        const V b1r = sa * d1r + sb * d2r, b1i = sa * d1i + sb * d2i;
        const V b2r = sb * d1r - sa * d2r, b2i = sb * d1i - sa * d2i;
        // x1 = a1 + i b1, x4 = a1 - i b1, x2 = a2 + i b2, x3 = a2 - i b2
        store (re + n, xr[0] + t1r + t2r);
        store (im + n, xi[0] + t1i + t2i);
        store (re + n + p, a1r - b1i);
        store (im + n + p, a1i + b1r);
        store (re + n + 4 * p, a1r + b1i);
        store (im + n + 4 * p, a1i - b1r);
        store (re + n + 2 * p, a2r - b2i);
        store (im + n + 2 * p, a2i + b2r);
        store (re + n + 3 * p, a2r + b2i);
        store (im + n + 3 * p, a2i - b2r);
    }
}

KORVENDEL_INLINE void runForward (const Plan& plan, float* re, float* im)
{
    for (int s = 0; s < plan.numStages; ++s)
    {
        const auto& stage = plan.stages[s];
        switch (stage.radix)
        {
            case 2: forwardRadix2 (re, im, plan.length, stage); break;
            case 3: forwardRadix3 (re, im, plan, stage); break;
            case 5: forwardRadix5 (re, im, plan, stage); break;
            default: forwardRadix4 (re, im, plan.length, stage); break;
        }
    }
    forwardInner (re, im, plan);
}

KORVENDEL_INLINE void runInverse (const Plan& plan, float* re, float* im)
{
    inverseInner (re, im, plan);
    for (int s = plan.numStages - 1; s >= 0; --s)
    {
        const auto& stage = plan.stages[s];
        switch (stage.radix)
        {
            case 2: inverseRadix2 (re, im, plan.length, stage); break;
            case 3: inverseRadix3 (re, im, plan, stage); break;
            case 5: inverseRadix5 (re, im, plan, stage); break;
            default: inverseRadix4 (re, im, plan.length, stage); break;
        }
    }
}

//==================================================================================================
// The correlation step.

/** A bin that is its own mirror (frequency 0 or M / 2): C and R are real, and so is their product. */
KORVENDEL_INLINE double correlateSelf (float* re, float* im, int p)
{
    const auto product = static_cast<float> (static_cast<double> (re[p]) * static_cast<double> (im[p]));
    re[p] = product;
    im[p] = 0.0f;
    return static_cast<double> (product) * static_cast<double> (product);
}

/** Eight bins from p on and their mirrors, which run down from q: in double, each rounded once. */
KORVENDEL_INLINE void correlatePairs (float* re, float* im, int p, int q, VD& squares)
{
    VD a, b, c, d;
    load8 (a, re + p);
    load8 (b, im + p);
    load8 (c, re + q - 7);
    load8 (d, im + q - 7);
    reverse8 (c);
    reverse8 (d);
    const VD cr = (a + c) * 0.5, ci = (b - d) * 0.5, rr = (b + d) * 0.5, ri = (c - a) * 0.5;
    const VD pr = cr * rr + ci * ri, pi = ci * rr - cr * ri;
    const V8 fr = __builtin_convertvector (pr, V8), fi = __builtin_convertvector (pi, V8);
    const VD rr8 = __builtin_convertvector (fr, VD), ri8 = __builtin_convertvector (fi, VD);
    squares += 2.0 * (rr8 * rr8 + ri8 * ri8);
    store8 (re + p, rr8);
    store8 (im + p, ri8);
    VD mr = rr8, mi = -ri8;
    reverse8 (mr);
    reverse8 (mi);
    store8 (re + q - 7, mr);
    store8 (im + q - 7, mi);
}

/** The same one bin at a time, for the short stretches. */
KORVENDEL_INLINE double correlatePair (float* re, float* im, int p, int q)
{
    const auto a = static_cast<double> (re[p]), b = static_cast<double> (im[p]);
    const auto c = static_cast<double> (re[q]), d = static_cast<double> (im[q]);
    const double cr = (a + c) * 0.5, ci = (b - d) * 0.5, rr = (b + d) * 0.5, ri = (c - a) * 0.5;
    const auto pr = static_cast<float> (cr * rr + ci * ri), pi = static_cast<float> (ci * rr - cr * ri);
    re[p] = re[q] = pr;
    im[p] = pi;
    im[q] = -pi;
    return 2.0 * (static_cast<double> (pr) * static_cast<double> (pr) + static_cast<double> (pi) * static_cast<double> (pi));
}

/** Bins p .. p + count - 1 against their mirrors q, q - 1, ... */
KORVENDEL_INLINE double correlateRun (float* re, float* im, int p, int q, int count)
{
    VD squares = {};
    int k = 0;
    for (; k + 8 <= count; k += 8)
        correlatePairs (re, im, p + k, q - k, squares);
    double sum = ((squares[0] + squares[1]) + (squares[2] + squares[3])) + ((squares[4] + squares[5]) + (squares[6] + squares[7]));
    for (; k < count; ++k)
        sum += correlatePair (re, im, p + k, q - k);
    return sum;
}

/** In the order forward leaves: position a P + b holds frequency r bitrev (b) + a (r the first
    stage's radix, P the power of two, bitrev over its bits). So the mirror -k of a bin in the first
    block (a = 0) lies in the same block: within each stretch [2^j, 2^(j + 1)) of it, mirrored; and
    that of a bin in block a > 0 lies in block r - a, mirrored. */
KORVENDEL_INLINE double runCorrelate (const Plan& plan, float* re, float* im)
{
    const int p = plan.pow2;
    double sum = correlateSelf (re, im, 0) + correlateSelf (re, im, 1);
    for (int start = 2; start < p; start *= 2)
        sum += correlateRun (re, im, start, 2 * start - 1, start / 2);
    for (int a = 1; 2 * a < plan.radix; ++a)
        sum += correlateRun (re, im, a * p, (plan.radix - a) * p + p - 1, p);
    return sum;
}

//==================================================================================================
#define KORVENDEL_TRANSFORM_KERNELS(suffix, target)                                                                   \
    target void forward##suffix (const Plan& plan, float* re, float* im) { runForward (plan, re, im); }                \
    target void inverse##suffix (const Plan& plan, float* re, float* im) { runInverse (plan, re, im); }                \
    target double correlate##suffix (const Plan& plan, float* re, float* im) { return runCorrelate (plan, re, im); }

KORVENDEL_TRANSFORM_KERNELS (Plain, )
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
KORVENDEL_TRANSFORM_KERNELS (Avx2, __attribute__ ((target ("avx2,fma"))))
KORVENDEL_TRANSFORM_KERNELS (Avx512, __attribute__ ((target ("avx512f"))))
#endif

struct TransformKernels
{
    void (*forward) (const Plan&, float*, float*);
    void (*inverse) (const Plan&, float*, float*);
    double (*correlate) (const Plan&, float*, float*);
};

const TransformKernels plainKernels = { forwardPlain, inversePlain, correlatePlain };
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
const TransformKernels avx2Kernels = { forwardAvx2, inverseAvx2, correlateAvx2 };
const TransformKernels avx512Kernels = { forwardAvx512, inverseAvx512, correlateAvx512 };
#endif

const TransformKernels& kernelsFor (Utils::SpliceKernels::InstructionSet set)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (set == Utils::SpliceKernels::avx512)
        return avx512Kernels;
    if (set == Utils::SpliceKernels::avx2)
        return avx2Kernels;
#else
    static_cast<void> (set);
#endif
    return plainKernels;
}

/** exp (-2 pi i k / n) in double. */
void rootOfUnity (int k, int n, double& re, double& im)
{
    const double angle = 2.0 * 3.14159265358979323846 * static_cast<double> (k) / static_cast<double> (n);
    re = std::cos (angle);
    im = -std::sin (angle);
}
} // namespace

int Utils::SpliceTransform::chooseLength (int n)
{
    long best = 0;
    for (const long base : { 16L, 48L, 80L })
    {
        long m = base;
        while (m < n)
            m *= 2;
        if (best == 0 || m < best)
            best = m;
    }
    return static_cast<int> (best);
}

bool Utils::SpliceTransform::setLength (int newLength)
{
    plan = Plan();
    relativeError = 0.0;
    if (newLength < 16 || newLength > longestLength || chooseLength (newLength) != newLength)
        return false;

    Plan made;
    made.length = newLength;
    made.radix = newLength % 3 == 0 ? 3 : (newLength % 5 == 0 ? 5 : 1);
    made.pow2 = newLength / made.radix;

    // The error of each stage relative to the norm of its exact result, with u = 2^-23 (above the
    // unit roundoff of single precision, even under directed rounding) and twiddle factors within
    // u of the exact ones (rounded from double precision): a radix-2 stage adds and multiplies by
    // a twiddle, within (1 + u) (1 + u + sqrt 2 gamma_2 (1 + u)) - 1, about 4.9 u, taken as 8 u; a
    // radix-4 stage adds in two levels (the factors +-i are exact), about 5.9 u, taken as 16 u, and
    // so the 16-point stage (two of them) 32 u; a radix-3 butterfly is within 2 sqrt 3 gamma_4 of
    // the sum of its inputs' magnitudes in each output, 3.5 gamma_4 relative in the 2-norm, with
    // its twiddles about 18 u, taken as 32 u; a radix-5 one likewise 4.5 gamma_6, with its
    // twiddles about 31 u, taken as 64 u. The errors of the stages compound: the product of (1 +
    // each) less 1.
    const double u = 0x1p-23;
    double growth = 1.0 + 32.0 * u;
    if (made.radix != 1)
    {
        auto& stage = made.stages[made.numStages++];
        stage.span = newLength;
        stage.radix = made.radix;
        rootOfUnity (1, newLength, stage.twiddleRe, stage.twiddleIm);
        growth *= 1.0 + (made.radix == 3 ? 32.0 : 64.0) * u;
    }
    int span = made.pow2;
    int levels = 0;
    for (int m = made.pow2; m > 16; m /= 2)
        ++levels;
    if (levels % 2 == 1)
    {
        auto& stage = made.stages[made.numStages++];
        stage.span = span;
        stage.radix = 2;
        rootOfUnity (1, span, stage.twiddleRe, stage.twiddleIm);
        span /= 2;
        growth *= 1.0 + 8.0 * u;
    }
    for (; span > 16; span /= 4)
    {
        auto& stage = made.stages[made.numStages++];
        stage.span = span;
        stage.radix = 4;
        rootOfUnity (1, span, stage.twiddleRe, stage.twiddleIm);
        growth *= 1.0 + 16.0 * u;
    }

    // The 16-point stage's twiddles, in the lanes' order: residues 0, 2, 1 and 3 of four each.
    const int residues[4] = { 0, 2, 1, 3 };
    for (int lane = 0; lane < 16; ++lane)
    {
        double re = 0.0, im = 0.0;
        rootOfUnity (residues[lane / 4] * (lane % 4), 16, re, im);
        made.inner[0][lane] = static_cast<float> (re);
        made.inner[1][lane] = static_cast<float> (im);
    }

    plan = made;
    relativeError = (growth - 1.0) * (1.0 + 1.0e-6);
    return true;
}

void Utils::SpliceTransform::forward (float* re, float* im) const
{
    kernelsFor (instructionSet).forward (plan, re, im);
}

void Utils::SpliceTransform::inverse (float* re, float* im) const
{
    kernelsFor (instructionSet).inverse (plan, re, im);
}

double Utils::SpliceTransform::correlateSpectra (float* re, float* im) const
{
    return kernelsFor (instructionSet).correlate (plan, re, im);
}

int Utils::SpliceTransform::frequencyAt (int position) const
{
    const int p = plan.pow2;
    const int a = position / p;
    int b = position % p, reversed = 0;
    for (int bit = 1; bit < p; bit *= 2)
    {
        reversed = reversed * 2 + (b & 1);
        b /= 2;
    }
    return plan.radix * reversed + a;
}

bool Utils::SpliceTransform::useInstructionSet (SpliceKernels::InstructionSet set)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    const bool supported = set == SpliceKernels::plain
                           || (set == SpliceKernels::avx2 && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
                           || (set == SpliceKernels::avx512 && __builtin_cpu_supports ("avx512f"));
#else
    const bool supported = set == SpliceKernels::plain;
#endif
    if (supported)
        instructionSet = set;
    return supported;
}
