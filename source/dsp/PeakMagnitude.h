#pragma once

#include "dsp/GainRampAndClip.h"

#include <juce_core/juce_core.h>

#include <algorithm>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/** The peak magnitude of a stretch of samples, for the meters: the very value that
    juce::AudioBuffer::getMagnitude gives for the same samples, bit for bit and for any samples
    (NaNs and infinities included), without the call; and the same measured while the samples are
    clipped, in the clip's own pass.

    The framework finds the magnitude from the stretch's range: four samples at a time with SSE's
    min and max (for eight samples and more), folded into the scalar min and max of the lanes,
    then the samples past the last four one by one; below eight samples one scalar scan. With NaNs
    the result depends on that order, so it is then followed step for step. */
namespace Utils
{
namespace PeakMagnitudeDetail
{
/** What getMagnitude makes of the range [start, end]. */
inline float magnitudeOf (float start, float end)
{
    return juce::jmax (start, -start, end, -end);
}

#if defined(__SSE2__)
/** The framework's fold of its lanes' minima and maxima and of the samples past the last four. */
inline float foldedMagnitude (__m128 mn, __m128 mx, const float* tail, int tailCount)
{
    float lanes[4];
    _mm_storeu_ps (lanes, mn);
    float start = juce::jmin (lanes[0], lanes[1], lanes[2], lanes[3]);
    _mm_storeu_ps (lanes, mx);
    float end = juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
    end = juce::jmax (start, end); // as juce::Range's constructor keeps its end

    for (int k = 0; k < tailCount; ++k)
    {
        const float x = tail[k];
        const float newStart = juce::jmin (x, start);
        end = juce::jmax (newStart, juce::jmax (x, end));
        start = newStart;
    }
    return magnitudeOf (start, end);
}
#endif

/** Reads the samples to measure as they are. */
struct PlainSamples
{
    const float* data;

#if defined(__SSE2__)
    __m128 group (int k) const { return _mm_loadu_ps (data + k); }
#endif
    float sample (int k) const { return data[k]; }
};

/** The peak of the samples a source gives (group (k): samples k to k + 3, sample (k): sample k),
    storing each clipped to ±limit into out when Store is set (the result of clipSamples). A
    source may read out at the positions it gives: each is read before it is stored.

    Without a NaN the framework's magnitude is the largest |x| (the sample with it is the
    minimum or the maximum, and the result is its positive value), whatever the order; the largest
    |x| is therefore found alongside, in any order, and taken when no sample is a NaN and it is
    above zero (a block of zeros may give -0, and with a NaN the order counts). Otherwise the
    framework's own fold is followed. */
template <bool Store, typename Source>
inline float measure (const Source& source, float* out, int count, float limit)
{
#if defined(__SSE2__)
    if (count / 4 > 1)
    {
        const __m128 high = _mm_set1_ps (limit);
        const __m128 low = _mm_set1_ps (-limit);
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto clip = [high, low] (__m128 x) { return clipGroup (x, low, high); };

        __m128 v = source.group (0);
        __m128 mn = v, mx = v;
        __m128 largest = _mm_and_ps (v, absMask);
        __m128 nans = _mm_cmpunord_ps (v, v);
        if constexpr (Store)
            _mm_storeu_ps (out, clip (v));

        int k = 4;
        for (int groups = count / 4; --groups > 0; k += 4)
        {
            v = source.group (k);
            mn = _mm_min_ps (mn, v);
            mx = _mm_max_ps (mx, v);
            largest = _mm_max_ps (largest, _mm_and_ps (v, absMask));
            nans = _mm_or_ps (nans, _mm_cmpunord_ps (v, v));
            if constexpr (Store)
                _mm_storeu_ps (out + k, clip (v));
        }

        // The samples past the last four, kept as they were for the fold.
        float tail[3];
        const int tailCount = count - k;
        for (int j = 0; j < tailCount; ++j)
        {
            const float x = source.sample (k + j);
            tail[j] = x;
            const __m128 xs = _mm_set_ss (x);
            largest = _mm_max_ss (largest, _mm_and_ps (xs, absMask));
            nans = _mm_or_ps (nans, _mm_cmpunord_ss (xs, xs));
            if constexpr (Store)
                out[k + j] = clipSample (x, limit);
        }

        largest = _mm_max_ps (largest, _mm_shuffle_ps (largest, largest, _MM_SHUFFLE (1, 0, 3, 2)));
        largest = _mm_max_ps (largest, _mm_shuffle_ps (largest, largest, _MM_SHUFFLE (2, 3, 0, 1)));
        const float peak = _mm_cvtss_f32 (largest);
        if (_mm_movemask_ps (nans) == 0 && peak > 0.0f)
            return peak;

        return foldedMagnitude (mn, mx, tail, tailCount);
    }
#endif

    // juce::Range<float>::findMinAndMax's scan, and its empty range. The clip is clipSamples'
    // own, four at a time as far as it goes (with subnormals read as zero, SSE's clip of a
    // subnormal is zero where the one-by-one clip keeps it).
    if (count <= 0)
        return magnitudeOf (0.0f, 0.0f);

#if defined(__SSE2__)
    // Fewer than eight samples here.
    float values[8];
    for (int k = 0; k < count; ++k)
        values[k] = source.sample (k);
    const auto valueAt = [&values] (int k) { return values[k]; };
#else
    const auto valueAt = [&source] (int k) { return source.sample (k); };
#endif

    float start = valueAt (0), end = start;
    for (int k = 1; k < count; ++k)
    {
        const float v = valueAt (k);
        if (end < v)
            end = v;
        if (v < start)
            start = v;
    }

    if constexpr (Store)
    {
#if defined(__SSE2__)
        std::copy (values, values + count, out);
        clipSamples (out, count, limit);
#else
        for (int k = 0; k < count; ++k)
            out[k] = clipSample (source.sample (k), limit);
#endif
    }
    return magnitudeOf (start, end);
}

} // namespace PeakMagnitudeDetail

/** juce::AudioBuffer::getMagnitude of count samples (a buffer not flagged as cleared). */
inline float peakMagnitude (const float* data, int count)
{
    return PeakMagnitudeDetail::measure<false> (PeakMagnitudeDetail::PlainSamples { data }, nullptr, count, 0.0f);
}

/** clipSamples (data, count, limit), returning peakMagnitude of the samples before the clip. */
inline float clipSamplesMeasuringPeak (float* data, int count, float limit)
{
    return PeakMagnitudeDetail::measure<true> (PeakMagnitudeDetail::PlainSamples { data }, data, count, limit);
}

/** copyClipped (dest, source, count, limit), returning peakMagnitude of the source. The two
    stretches must not overlap. */
inline float copyClippedMeasuringPeak (float* dest, const float* source, int count, float limit)
{
    return PeakMagnitudeDetail::measure<true> (PeakMagnitudeDetail::PlainSamples { source }, dest, count, limit);
}
} // namespace Utils
