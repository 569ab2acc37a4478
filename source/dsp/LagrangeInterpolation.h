#pragma once

#include "dsp/BaseInterpolator.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Utils
{
// Inline, so that a read head that knows it has this interpolator reads the ring without a call.

namespace LagrangeDetail
{
    constexpr float third = 1.0f / 3.0f;
}

/** One node's sample times its Lagrange basis weight at x (the fraction). Each weight is the
    product over the other four nodes n of (n - x) / (n - m), the divisions done as multiplications
    by 1, 1/2, 1/3 or 1/4 (or their negatives). */
inline float lagrangeTermM2 (float value, float x)
{
    // Other nodes -1, 0, 1, 2; divisors 1, 2, 3, 4.
    using LagrangeDetail::third;
    const float weight = ((-1.0f - x) * 1.0f) * ((0.0f - x) * 0.5f) * ((1.0f - x) * third) * ((2.0f - x) * 0.25f);
    return value * weight;
}

inline float lagrangeTermM1 (float value, float x)
{
    // Other nodes -2, 0, 1, 2; divisors -1, 1, 2, 3.
    using LagrangeDetail::third;
    const float weight = ((-2.0f - x) * -1.0f) * ((0.0f - x) * 1.0f) * ((1.0f - x) * 0.5f) * ((2.0f - x) * third);
    return value * weight;
}

inline float lagrangeTerm0 (float value, float x)
{
    // Other nodes -2, -1, 1, 2; divisors -2, -1, 1, 2.
    const float weight = ((-2.0f - x) * -0.5f) * ((-1.0f - x) * -1.0f) * ((1.0f - x) * 1.0f) * ((2.0f - x) * 0.5f);
    return value * weight;
}

inline float lagrangeTermP1 (float value, float x)
{
    // Other nodes -2, -1, 0, 2; divisors -3, -2, -1, 1.
    using LagrangeDetail::third;
    const float weight = ((-2.0f - x) * -third) * ((-1.0f - x) * -0.5f) * ((0.0f - x) * -1.0f) * ((2.0f - x) * 1.0f);
    return value * weight;
}

inline float lagrangeTermP2 (float value, float x)
{
    // Other nodes -2, -1, 0, 1; divisors -4, -3, -2, -1.
    using LagrangeDetail::third;
    const float weight = ((-2.0f - x) * -0.25f) * ((-1.0f - x) * -third) * ((0.0f - x) * -0.5f) * ((1.0f - x) * -1.0f);
    return value * weight;
}

/** The weighted sum of five consecutive nodes, added in the order -2, -1, 0, +1, +2. */
inline float lagrangeSum (float m2, float m1, float centre, float p1, float p2, float x)
{
    float sum = lagrangeTermM2 (m2, x);
    sum += lagrangeTermM1 (m1, x);
    sum += lagrangeTerm0 (centre, x);
    sum += lagrangeTermP1 (p1, x);
    sum += lagrangeTermP2 (p2, x);
    return sum;
}

/** lagrangeSum of five consecutive samples (nodes[0] is node -2). With SSE the weights of the
    nodes -2 to +1 are computed side by side: every lane does the same operations in the same
    order as lagrangeTermM2 ... lagrangeTermP1, so the result is the same to the bit. */
inline float lagrangeSumOfConsecutive (const float* nodes, float x)
{
#if defined(__SSE2__)
    using LagrangeDetail::third;
    // Lanes: nodes -2, -1, 0, +1. Factor k of a lane is (other node k - x) times its divisor's
    // inverse, the other nodes in ascending order as in the term functions.
    const __m128 vx = _mm_set1_ps (x);
    const __m128 f1 = _mm_mul_ps (_mm_sub_ps (_mm_setr_ps (-1.0f, -2.0f, -2.0f, -2.0f), vx), _mm_setr_ps (1.0f, -1.0f, -0.5f, -third));
    const __m128 f2 = _mm_mul_ps (_mm_sub_ps (_mm_setr_ps (0.0f, 0.0f, -1.0f, -1.0f), vx), _mm_setr_ps (0.5f, 1.0f, -1.0f, -0.5f));
    const __m128 f3 = _mm_mul_ps (_mm_sub_ps (_mm_setr_ps (1.0f, 1.0f, 1.0f, 0.0f), vx), _mm_setr_ps (third, 0.5f, 1.0f, -1.0f));
    const __m128 f4 = _mm_mul_ps (_mm_sub_ps (_mm_set1_ps (2.0f), vx), _mm_setr_ps (0.25f, third, 0.5f, 1.0f));
    const __m128 weights = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (f1, f2), f3), f4);
    const __m128 terms = _mm_mul_ps (_mm_loadu_ps (nodes), weights);

    float sum = _mm_cvtss_f32 (terms);
    sum += _mm_cvtss_f32 (_mm_shuffle_ps (terms, terms, _MM_SHUFFLE (1, 1, 1, 1)));
    sum += _mm_cvtss_f32 (_mm_shuffle_ps (terms, terms, _MM_SHUFFLE (2, 2, 2, 2)));
    sum += _mm_cvtss_f32 (_mm_shuffle_ps (terms, terms, _MM_SHUFFLE (3, 3, 3, 3)));
    sum += lagrangeTermP2 (nodes[4], x);
    return sum;
#else
    return lagrangeSum (nodes[0], nodes[1], nodes[2], nodes[3], nodes[4], x);
#endif
}

/** 5-point Lagrange interpolation over a ring of samples, nodes at -2..+2 around the index.
    Everything is computed in single precision. */
/** lagrangeInterpolate where the nodes wrap the ring's ends (rare: out of line). */
float lagrangeInterpolateAtEnds (const float* ring, int length, float fraction, int index);

inline float lagrangeInterpolate (const float* ring, int length, float fraction, int index)
{
    // Away from the ring's ends the five nodes are consecutive.
    if (index >= 2 && index < length - 2)
        return lagrangeSumOfConsecutive (ring + index - 2, fraction);

    return lagrangeInterpolateAtEnds (ring, length, fraction, index);
}

namespace Interpolators
{
    /** The formula of the 5-point Lagrange interpolator. */
    struct LagrangeTraits
    {
        static float interpolate (const float* ring, int length, float fraction, int index)
        {
            return lagrangeInterpolate (ring, length, fraction, index);
        }
    };
} // namespace Interpolators

/** The interpolator the processor hands to its shifter modules. */
using LagrangeInterpolator = BaseInterpolator<Interpolators::LagrangeTraits, 5>;
} // namespace Utils
