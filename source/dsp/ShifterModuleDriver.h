#pragma once

#include "dsp/GainRampAndClip.h"
#include "dsp/LagrangeInterpolation.h"
#include "dsp/ShifterModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <type_traits>

/** Runs the shifter modules over samples of a block, each with its feedback into the ring: module
    by module within each sample, each module's feedback (its feedback amount times its wet
    sample) added at the ring index of the sample before the next module's sample, and the ring
    sample limited after every module's. */
class ShifterModuleDriver
{
public:
    /** Where the modules' feedback goes. */
    struct Feedback
    {
        float amounts[2] = { 0.0f, 0.0f }; // per module, 0 to 1 (none at 0)
        bool toEveryChannel = false;       // into every ring channel
        bool pingPong = false;             // module j into channel j + 1 (modulo the modules)
        float limit = 2.0f;                // each fed ring sample is clipped to ±limit
    };

    /** Samples [offset, offset + length) of a block of blockLength samples that starts at ring index
        blockStart, through modules[0 .. numModules) (at most two), whose wet samples go to wet[j]
        (wet[j][0] is sample offset). The input of those samples must be in the ring.

        Without feedback the modules run the samples in runs, side by side. With feedback, a run
        whose reads cannot reach the ring stretch that its own samples fill (the modules say so
        for the Lagrange interpolator, whose reach they know) runs the same way and its feedback is
        added afterwards, in the same order: what it reads is the same either way. Any other run
        goes sample by sample. */
    template <typename Interpolator>
    static void process (ShifterModule* const* modules, int numModules, juce::AudioBuffer<float>& ring, float* const* wet,
                         const Feedback& feedback, int blockStart, int offset, int length, int blockLength,
                         const Interpolator& interpolator);

private:
    struct Routing
    {
        float* channels[2];
        int numChannels;
        int ringLength;
        int target[2]; // the channel each module feeds, unless toEveryChannel
    };

    static Routing makeRouting (juce::AudioBuffer<float>& ring, int numModules, const Feedback& feedback);

    /** The ring index of sample i of the block. */
    static int ringIndex (const Routing& routing, int blockStart, int i);

    /** Module j's wet sample w fed into the ring at index b. */
    static void feed (const Routing& routing, const Feedback& feedback, int j, float w, int b);
    static void limit (const Routing& routing, const Feedback& feedback, int b);

    template <typename Interpolator>
    static void runWithoutFeedback (ShifterModule* const* modules, int numModules, float* const* wet, int at,
                                    int blockStart, int first, int count, int blockLength, const Interpolator& interpolator);
};

//==============================================================================
inline int ShifterModuleDriver::ringIndex (const Routing& routing, int blockStart, int i)
{
    return static_cast<int> ((static_cast<juce::int64> (blockStart) + i) % routing.ringLength);
}

forcedinline void ShifterModuleDriver::feed (const Routing& routing, const Feedback& feedback, int j, float w, int b)
{
    const float f = feedback.amounts[j];
    if (! (f > 0.0f))
        return;

    if (feedback.toEveryChannel)
        for (int c = 0; c < routing.numChannels; ++c)
            routing.channels[c][b] += f * w;
    else
        routing.channels[routing.target[j]][b] += f * w;
}

forcedinline void ShifterModuleDriver::limit (const Routing& routing, const Feedback& feedback, int b)
{
    // The feedback limit applies sample by sample, so that a later sample of the same block reads
    // exactly what it would read had the block been cut there.
    for (int c = 0; c < routing.numChannels; ++c)
        routing.channels[c][b] = Utils::clipSample (routing.channels[c][b], feedback.limit);
}

template <typename Interpolator>
inline void ShifterModuleDriver::runWithoutFeedback (ShifterModule* const* modules, int numModules, float* const* wet,
                                                     int at, int blockStart, int first, int count, int blockLength,
                                                     const Interpolator& interpolator)
{
    if (numModules == 2)
    {
        ShifterModule::processSamplesTogether (*modules[0], *modules[1], blockStart, first, count, blockLength,
                                               interpolator, wet[0] + at, wet[1] + at);
        return;
    }
    for (int j = 0; j < numModules; ++j)
        modules[j]->processSamples (blockStart, first, count, blockLength, interpolator, wet[j] + at);
}

template <typename Interpolator>
inline void ShifterModuleDriver::process (ShifterModule* const* modules, int numModules, juce::AudioBuffer<float>& ring,
                                          float* const* wet, const Feedback& feedback, int blockStart, int offset,
                                          int length, int blockLength, const Interpolator& interpolator)
{
    jassert (numModules >= 0 && numModules <= 2);

    bool anyFeedback = false;
    for (int j = 0; j < numModules; ++j)
        anyFeedback = anyFeedback || feedback.amounts[j] > 0.0f;

    // Without feedback nothing a module does reaches the ring, and the ring (clipped to ±1 when
    // written) needs no limit.
    if (! anyFeedback)
    {
        runWithoutFeedback (modules, numModules, wet, 0, blockStart, offset, length, blockLength, interpolator);
        return;
    }

    const Routing routing = makeRouting (ring, numModules, feedback);
    constexpr bool knownReach = std::is_same_v<Interpolator, Utils::LagrangeInterpolator>;

    for (int done = 0; done < length;)
    {
        const int first = offset + done;
        const int count = std::min (ShifterModule::maximumRunLength, length - done);

        bool behind = knownReach;
        for (int j = 0; j < numModules && behind; ++j)
            behind = modules[j]->readsOnlyOlderSamples (blockStart, first, count);

        int b = ringIndex (routing, blockStart, first);
        if (behind)
        {
            runWithoutFeedback (modules, numModules, wet, done, blockStart, first, count, blockLength, interpolator);
            for (int k = done; k < done + count; ++k)
            {
                for (int j = 0; j < numModules; ++j)
                    feed (routing, feedback, j, wet[j][k], b);
                limit (routing, feedback, b);
                if (++b == routing.ringLength)
                    b = 0;
            }
        }
        else
        {
            for (int k = done; k < done + count; ++k)
            {
                for (int j = 0; j < numModules; ++j)
                {
                    const float w = modules[j]->processSample (blockStart, offset + k, blockLength, interpolator);
                    wet[j][k] = w;
                    feed (routing, feedback, j, w, b);
                }
                limit (routing, feedback, b);
                if (++b == routing.ringLength)
                    b = 0;
            }
        }
        done += count;
    }
}
