/*
 * Wraps each neighbour's index separately, then has lagrangeSum weight the five samples.
 */
#include "dsp/LagrangeInterpolation.h"

float Utils::lagrangeInterpolateAtEnds (const float* ring, int length, float fraction, int index)
{
    // Adds length because % would keep a negative sign: index 1 of 8 gives 7.
    const int m2 = index < 2 ? index - 2 + length : index - 2;
    const int m1 = index == 0 ? length - 1 : index - 1;
    const int p1 = (index + 1) % length;
    const int p2 = (index + 2) % length;
    return lagrangeSum (ring[m2], ring[m1], ring[index], ring[p1], ring[p2], fraction);
}
