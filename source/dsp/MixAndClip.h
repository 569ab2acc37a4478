#pragma once

#include "dsp/PeakMagnitude.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Utils
{
/** One output channel's mix over a block whose gains stay the same across it: the channel's dry
    samples times the dry gain, plus up to two wet signals times their gains. */
struct ConstantMix
{
    float* channel = nullptr; // the dry samples in, the mix out
    float dryGain = 1.0f;
    const float* wet[2] = { nullptr, nullptr };
    float wetGains[2] = { 0.0f, 0.0f };
    int numWet = 0;
};

namespace MixAndClipDetail
{
/** The samples of the mix: (x × dryGain) + w0 × g0 + w1 × g1, the wet terms added in order, as
    juce::FloatVectorOperations::multiply and then addWithMultiply per wet signal compute them. */
template <int NumWet>
struct MixedSamples
{
    const ConstantMix& mix;

#if defined(__SSE2__)
    __m128 group (int k) const
    {
        __m128 y = _mm_mul_ps (_mm_loadu_ps (mix.channel + k), _mm_set1_ps (mix.dryGain));
        for (int j = 0; j < NumWet; ++j)
            y = _mm_add_ps (y, _mm_mul_ps (_mm_set1_ps (mix.wetGains[j]), _mm_loadu_ps (mix.wet[j] + k)));
        return y;
    }
#endif

    float sample (int k) const
    {
        float y = mix.channel[k] * mix.dryGain;
        for (int j = 0; j < NumWet; ++j)
            y += mix.wet[j][k] * mix.wetGains[j];
        return y;
    }
};
} // namespace MixAndClipDetail

/** Mixes count samples of the channel, clips the mix to ±limit and returns its peak before the
    clip: the same samples as multiplying the channel by the dry gain, adding each wet signal times
    its gain and then clipSamplesMeasuringPeak, in one pass. */
inline float mixClippedMeasuringPeak (const ConstantMix& mix, int count, float limit)
{
    using namespace MixAndClipDetail;
    switch (mix.numWet)
    {
        case 0: return PeakMagnitudeDetail::measure<true> (MixedSamples<0> { mix }, mix.channel, count, limit);
        case 1: return PeakMagnitudeDetail::measure<true> (MixedSamples<1> { mix }, mix.channel, count, limit);
        default: return PeakMagnitudeDetail::measure<true> (MixedSamples<2> { mix }, mix.channel, count, limit);
    }
}
} // namespace Utils
