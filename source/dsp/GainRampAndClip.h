#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/** The block driver's sample arithmetic: per-block linear gain ramps and the clip to a limit. */
namespace Utils
{
/** A gain that moves linearly across a block from start to end. */
struct GainRamp
{
    float start = 1.0f;
    float end = 1.0f;
};

/** Multiplies samples [offset, offset + count) of a block of numSamples samples by the ramp:
    sample i of the block gets start + i × (end - start) / numSamples, so that a block cut into
    slices gets the same gains as the whole block. With equal ends it is a constant gain. */
inline void applyGainRamp (float* data, int offset, int count, int numSamples, GainRamp ramp)
{
    if (ramp.start == ramp.end)
    {
        juce::FloatVectorOperations::multiply (data + offset, ramp.start, count);
        return;
    }

    const float span = ramp.end - ramp.start;
    const auto length = static_cast<float> (numSamples);
    for (int k = 0; k < count; ++k)
        data[offset + k] *= ramp.start + static_cast<float> (offset + k) * span / length;
}

/** Adds source samples [0, count) times the ramp, at block positions offset to offset + count - 1
    of a block of numSamples samples, into dest [offset, offset + count). */
inline void addWithGainRamp (float* dest, const float* source, int offset, int count, int numSamples, GainRamp ramp)
{
    if (ramp.start == ramp.end)
    {
        juce::FloatVectorOperations::addWithMultiply (dest + offset, source, ramp.start, count);
        return;
    }

    const float span = ramp.end - ramp.start;
    const auto length = static_cast<float> (numSamples);
    for (int k = 0; k < count; ++k)
        dest[offset + k] += source[k] * (ramp.start + static_cast<float> (offset + k) * span / length);
}

/** Limits a sample to ±limit; a value that is not a number becomes 0, so that it cannot stay in
    the ring for good. */
inline float clipSample (float x, float limit)
{
    if (x > limit)
        return limit;
    if (x < -limit)
        return -limit;
    return std::isnan (x) ? 0.0f : x;
}

#if defined(__SSE2__)
/** clipSample of four samples at once, with the same results: max and min keep a value within
    [low, high] as it is, and a NaN (which max turns into low) is masked to 0. */
inline __m128 clipGroup (__m128 x, __m128 low, __m128 high)
{
    return _mm_and_ps (_mm_min_ps (_mm_max_ps (x, low), high), _mm_cmpord_ps (x, x));
}
#endif

/** clipSample over count samples in place. */
inline void clipSamples (float* data, int count, float limit)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128 high = _mm_set1_ps (limit);
    const __m128 low = _mm_set1_ps (-limit);
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps (data + k, clipGroup (_mm_loadu_ps (data + k), low, high));
#endif
    for (; k < count; ++k)
        data[k] = clipSample (data[k], limit);
}

/** Copies count samples clipped to ±limit: the same as copying them and then clipSamples on the
    copy, in one pass. The two stretches must not overlap. */
inline void copyClipped (float* dest, const float* source, int count, float limit)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128 high = _mm_set1_ps (limit);
    const __m128 low = _mm_set1_ps (-limit);
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps (dest + k, clipGroup (_mm_loadu_ps (source + k), low, high));
#endif
    for (; k < count; ++k)
        dest[k] = clipSample (source[k], limit);
}
} // namespace Utils
