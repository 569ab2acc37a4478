/*
 * Reads a ring of samples between two positions by laying a fourth-degree polynomial through five
 * neighbours. lagrangeInterpolate wraps the neighbours' indices, the term functions weight one
 * sample each, and the sum is the result; nothing is kept between calls.
 */
#include "dsp/LagrangeInterpolation.h"

namespace
{
constexpr float third = 1.0f / 3.0f;
} // namespace

float Utils::lagrangeTermM2 (float value, float x)
{
    // Other nodes -1, 0, 1, 2; divisors 1, 2, 3, 4.
    const float weight = ((-1.0f - x) * 1.0f) * ((0.0f - x) * 0.5f) * ((1.0f - x) * third) * ((2.0f - x) * 0.25f);
    return value * weight;
}

float Utils::lagrangeTermM1 (float value, float x)
{
    // Other nodes -2, 0, 1, 2; divisors -1, 1, 2, 3.
    const float weight = ((-2.0f - x) * -1.0f) * ((0.0f - x) * 1.0f) * ((1.0f - x) * 0.5f) * ((2.0f - x) * third);
    return value * weight;
}

// At x = 0 the four factors are each 1, while the other four terms contain (0 - x) and vanish. A
// whole position therefore returns the stored sample unchanged.
float Utils::lagrangeTerm0 (float value, float x)
{
    // Other nodes -2, -1, 1, 2; divisors -2, -1, 1, 2.
    const float weight = ((-2.0f - x) * -0.5f) * ((-1.0f - x) * -1.0f) * ((1.0f - x) * 1.0f) * ((2.0f - x) * 0.5f);
    return value * weight;
}

float Utils::lagrangeTermP1 (float value, float x)
{
    // Other nodes -2, -1, 0, 2; divisors -3, -2, -1, 1.
    const float weight = ((-2.0f - x) * -third) * ((-1.0f - x) * -0.5f) * ((0.0f - x) * -1.0f) * ((2.0f - x) * 1.0f);
    return value * weight;
}

float Utils::lagrangeTermP2 (float value, float x)
{
    // Other nodes -2, -1, 0, 1; divisors -4, -3, -2, -1.
    const float weight = ((-2.0f - x) * -0.25f) * ((-1.0f - x) * -third) * ((0.0f - x) * -0.5f) * ((1.0f - x) * -1.0f);
    return value * weight;
}

float Utils::lagrangeInterpolate (const float* ring, int length, float fraction, int index)
{
    // The index must already lie inside the ring, so one correction is enough: in a ring of 100,
    // index 0 has the neighbours 98, 99, 1 and 2.
    const int m2 = index < 2 ? index - 2 + length : index - 2;
    const int m1 = index == 0 ? length - 1 : index - 1;
    const int p1 = (index + 1) % length;
    const int p2 = (index + 2) % length;

    float sum = lagrangeTermM2 (ring[m2], fraction);
    sum += lagrangeTermM1 (ring[m1], fraction);
    sum += lagrangeTerm0 (ring[index], fraction);
    sum += lagrangeTermP1 (ring[p1], fraction);
    sum += lagrangeTermP2 (ring[p2], fraction);
    return sum;
}
