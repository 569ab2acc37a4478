#pragma once

#include "dsp/BaseInterpolator.h"

namespace Utils
{
/** 5-point Lagrange interpolation over a ring of samples, nodes at -2..+2 around the index.
    Everything is computed in single precision. */
float lagrangeInterpolate (const float* ring, int length, float fraction, int index);

/** One node's sample times its Lagrange basis weight at x (the fraction). Each weight is the
    product over the other four nodes n of (n - x) / (n - m), the divisions done as multiplications
    by 1, 1/2, 1/3 or 1/4 (or their negatives). */
float lagrangeTermM2 (float value, float x);
float lagrangeTermM1 (float value, float x);
float lagrangeTerm0 (float value, float x);
float lagrangeTermP1 (float value, float x);
float lagrangeTermP2 (float value, float x);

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
