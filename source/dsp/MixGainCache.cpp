#include "dsp/MixGainCache.h"

#include "utilities/PanUtils.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
constexpr float silenceLevel = -32.0f; // dB: a level at or below it is a gain of 0
} // namespace

void MixGainCache::setReaders (const Readers& r)
{
    readers = r;
    const FloatParameterReader* list[] = { r.outputLevel, r.dryLevel, r.dryPan, r.wetLevel[0], r.wetPan[0], r.wetLevel[1], r.wetPan[1] };
    std::copy (std::begin (list), std::end (list), mixReaders);
    gainsSteady = false;
}

float MixGainCache::levelToGain (float level)
{
    return juce::Decibels::decibelsToGain (level, silenceLevel);
}

MixGainCache::PanGains MixGainCache::panGains (float pan)
{
    PanGains g;
    Utils::panToGains (pan, g.left, g.right);
    return g;
}

std::uint32_t MixGainCache::bitsOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

Utils::GainRamp MixGainCache::levelRamp (const FloatParameterReader& reader, Utils::LastResultCache<float>& cache)
{
    // The start first: it is the gain of the block before, which the cache still holds.
    const float start = cache.get (reader.changed ? reader.previousValue : reader.value, levelToGain);
    return { start, cache.get (reader.value, levelToGain) };
}

Utils::GainRamp MixGainCache::panRamp (const FloatParameterReader& reader, Utils::LastResultCache<PanGains>& cache,
                                       Utils::GainRamp& right)
{
    const auto start = cache.get (reader.changed ? reader.previousValue : reader.value, panGains);
    const auto end = cache.get (reader.value, panGains);
    right = { start.right, end.right };
    return { start.left, end.left };
}

Utils::GainRamp MixGainCache::inputGain()
{
    return levelRamp (*readers.inputLevel, inputGainCache);
}

const MixGainCache::Gains& MixGainCache::mixGains (int numOutputs)
{
    // The last set serves again when it served a block without a ramp, and every reader still
    // holds the value it was computed from without having changed since.
    bool reuse = gainsSteady && numOutputs == gainOutputs;
    for (int i = 0; i < numMixReaders && reuse; ++i)
        reuse = ! mixReaders[i]->changed && bitsOf (mixReaders[i]->value) == gainValueBits[i];
    if (reuse)
        return gains;

    gains = computeMixGains (numOutputs);
    gainOutputs = numOutputs;
    gainsSteady = true;
    for (int i = 0; i < numMixReaders; ++i)
    {
        gainsSteady = gainsSteady && ! mixReaders[i]->changed;
        gainValueBits[i] = bitsOf (mixReaders[i]->value);
    }
    return gains;
}

MixGainCache::Gains MixGainCache::computeMixGains (int numOutputs)
{
    const auto out = levelRamp (*readers.outputLevel, outputGainCache);
    const auto dry = levelRamp (*readers.dryLevel, dryGainCache);

    // With one output channel there is no pan: both sides' pan gains stay 1.
    Utils::GainRamp dryPans[2];
    if (numOutputs > 1)
        dryPans[0] = panRamp (*readers.dryPan, dryPanCache, dryPans[1]);

    Gains g;
    for (int side = 0; side < 2; ++side)
    {
        const auto& pan = dryPans[side];
        g.dry[side] = { out.start * dry.start * pan.start, out.end * dry.end * pan.end };
    }

    for (int j = 0; j < 2; ++j)
    {
        const auto wet = levelRamp (*readers.wetLevel[j], wetGainCaches[j]);
        Utils::GainRamp wetPans[2];
        if (numOutputs > 1)
            wetPans[0] = panRamp (*readers.wetPan[j], wetPanCaches[j], wetPans[1]);
        for (int side = 0; side < 2; ++side)
        {
            const auto& pan = wetPans[side];
            g.wet[j][side] = { wet.start * pan.start * out.start, wet.end * pan.end * out.end };
        }
    }
    return g;
}
