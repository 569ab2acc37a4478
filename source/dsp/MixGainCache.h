#pragma once

#include "dsp/GainRampAndClip.h"
#include "parameters/FloatParameterReader.h"
#include "utilities/LastResultCache.h"

#include <cstdint>

/** The gains of the processor's mix across a block, from its level and pan readers: each level's
    gain and each pan's pan-law gains ramp from the previous value's when the reader changed in the
    block, else they stay. The output level applies to the dry path and to each module's wet signal.

    Work follows what changed: every reader's gains are kept for the value they were computed for,
    and the whole set of gains for the block before, which serves again while none of the readers
    has changed since and nothing ramped in that block. */
class MixGainCache
{
public:
    /** The pan law's gains of one pan value. */
    struct PanGains
    {
        float left = 1.0f;
        float right = 1.0f;
    };

    /** The mix's gains; side 0 is output channel 0, side 1 every other channel. */
    struct Gains
    {
        Utils::GainRamp dry[2];
        Utils::GainRamp wet[2][2];
    };

    /** The readers the gains come from, not owned; they must outlive the cache, and every one
        must be set before the first block. */
    struct Readers
    {
        const FloatParameterReader* inputLevel = nullptr;
        const FloatParameterReader* outputLevel = nullptr;
        const FloatParameterReader* dryLevel = nullptr;
        const FloatParameterReader* dryPan = nullptr;
        const FloatParameterReader* wetLevel[2] = { nullptr, nullptr };
        const FloatParameterReader* wetPan[2] = { nullptr, nullptr };
    };

    MixGainCache() = default;

    /** Sets the readers; the gains computed so far are forgotten. */
    void setReaders (const Readers& newReaders);

    /** The input level's gain across the block. */
    Utils::GainRamp inputGain();

    /** The mix's gains across the block, with numOutputs output channels (with one there is no
        pan: both pan gains are 1). Call after the readers' update of the block. */
    const Gains& mixGains (int numOutputs);

    /** A level's gain: 0 at the silence level -32 dB and below. */
    static float levelToGain (float level);
    static PanGains panGains (float pan);

private:
    /** The readers of the mix in one list: output, dry level, dry pan, then each module's level and pan. */
    static constexpr int numMixReaders = 7;

    Gains computeMixGains (int numOutputs);
    Utils::GainRamp levelRamp (const FloatParameterReader& reader, Utils::LastResultCache<float>& cache);
    Utils::GainRamp panRamp (const FloatParameterReader& reader, Utils::LastResultCache<PanGains>& cache,
                             Utils::GainRamp& right);

    static std::uint32_t bitsOf (float v);

    Readers readers;
    const FloatParameterReader* mixReaders[numMixReaders] = {};

    Utils::LastResultCache<float> inputGainCache, outputGainCache, dryGainCache, wetGainCaches[2];
    Utils::LastResultCache<PanGains> dryPanCache, wetPanCaches[2];

    // The set of the last block, what it was computed from, and whether it served a whole block
    // without a ramp (then it serves the next block too, if nothing changed).
    Gains gains;
    std::uint32_t gainValueBits[numMixReaders] = {};
    int gainOutputs = -1;
    bool gainsSteady = false;

    JUCE_DECLARE_NON_COPYABLE (MixGainCache)
};
