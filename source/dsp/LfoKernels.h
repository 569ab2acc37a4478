#pragma once

namespace Utils::LfoKernels
{
/** The LFO's two library calls over a run of samples, each value exactly what the scalar call
    gives. With AVX2 and FMA, four values at a time go through a polynomial whose error is bounded
    (see LfoKernels.cpp); a value whose rounding to single precision that bound cannot decide, and
    every value without AVX2 and FMA, goes to the library call itself.

    Both return how many values went to the library call. */

/** sines[k] = static_cast<float> (std::sin (arguments[k])) for k < count. */
int sinesAsFloats (const double* arguments, float* sines, int count);

/** powers[k] = std::pow (2.0f, exponents[k]) for k < count. */
int powersOfTwo (const float* exponents, float* powers, int count);

/** The polynomials' double-precision values (no rounding to single precision, no library call),
    for tests of their error bounds: the sine for |x| up to sineArgumentLimit, two to the power y
    for |y| up to 1. They are 0 elsewhere, and without AVX2 and FMA. */
void sineApproximations (const double* arguments, double* sines, int count);
void powerOfTwoApproximations (const float* exponents, double* powers, int count);

/** Whether the four-wide kernels run on this processor. */
bool usesVectorKernels();

/** Above this magnitude the sine's range reduction is not exact enough: std::sin takes over. */
constexpr double sineArgumentLimit = 0x1p30;

/** The absolute error bound of the sine polynomial for |x| up to sineArgumentLimit, and the
    relative error bound of the power of two for |y| up to 1. */
constexpr double sineErrorBound = 0x1p-49;
constexpr double powerOfTwoErrorBound = 0x1p-40;
} // namespace Utils::LfoKernels
