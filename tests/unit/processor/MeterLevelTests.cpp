// The four meter levels the editor reads, block by block, against the meters' rule computed the
// plain way: each block the meter moves on by the block's samples, then takes the block's peak in
// dB (the buffer's getMagnitude, floor -100 dB): a rise jumps, a fall ramps over 0.2 s.
#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Meter = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** The meters of a processor prepared at the rate, kept the plain way. */
struct ReferenceMeters
{
    explicit ReferenceMeters (double rate)
    {
        for (auto& meter : meters)
        {
            meter.reset (static_cast<int> (std::floor (static_cast<double> (0.2f) * rate)));
            meter.setCurrentAndTargetValue (-100.0f);
        }
    }

    static void update (Meter& meter, const juce::AudioBuffer<float>& block, int channel)
    {
        const float level = juce::Decibels::gainToDecibels (block.getMagnitude (channel, 0, block.getNumSamples()), -100.0f);
        if (meter.getCurrentValue() > level)
            meter.setTargetValue (level);
        else
            meter.setCurrentAndTargetValue (level);
    }

    /** One block: the input as the modules hear it, the output before its clip. */
    void block (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int numOutputs)
    {
        for (auto& meter : meters)
            meter.skip (input.getNumSamples());
        update (meters[0], input, 0);
        update (meters[1], input, 1 % numOutputs);
        update (meters[2], output, 0);
        update (meters[3], output, 1 % numOutputs);
    }

    Meter meters[4];
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** One block's samples per channel as a function of the block number, the channel and the sample. */
struct Signal
{
    const char* name;
    std::function<float (int block, int channel, int sample)> sample;
};

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (MeterLevels, AreExactlyThoseOfThePlainRuleForEverySignalLayoutAndBlockSize)
{
    juce::Random random (3);
    const auto noise = [&random] (float amplitude) { return amplitude * (2.0f * random.nextFloat() - 1.0f); };
    const Signal signals[] = {
        { "noise", [&] (int, int, int) { return noise (0.5f); } },
        { "loud and quiet blocks in turn", [&] (int b, int c, int) { return noise (b % 3 == 0 ? 0.9f : 0.01f * static_cast<float> (c + 1)); } },
        { "a decay", [&] (int b, int, int) { return noise (std::pow (0.7f, static_cast<float> (b))); } },
        { "past the clip", [&] (int, int c, int) { return noise (c == 0 ? 5.0f : 2.5f); } },
        { "silence", [] (int, int, int) { return 0.0f; } },
        { "negative zeros", [] (int, int, int) { return -0.0f; } },
        { "subnormals", [] (int, int, int i) { return static_cast<float> (i % 3) * std::numeric_limits<float>::denorm_min(); } },
        { "a NaN here and there", [&] (int b, int c, int i) { return (i + 3 * b + c) % 11 == 0 ? notANumber : noise (0.4f); } },
        { "infinities", [&] (int b, int c, int i) { return (i + b) % 13 == c ? (i % 2 == 0 ? infinity : -infinity) : noise (0.4f); } },
        { "a NaN in one block", [&] (int b, int, int i) { return b == 2 && i == 5 ? notANumber : noise (0.3f); } },
    };
    struct Layout { int ins, outs; };
    const Layout layouts[] = { { 2, 2 }, { 1, 2 }, { 1, 1 } };
    const int blockSizes[] = { 32, 1, 5, 7, 8, 9, 33, 480, 700 }; // 700: longer than prepared, in slices

    for (const auto& layout : layouts)
        for (const int n : blockSizes)
            for (const auto& signal : signals)
            {
                const std::string what = std::string (signal.name) + ", " + std::to_string (layout.ins) + " in "
                                         + std::to_string (layout.outs) + " out, blocks of " + std::to_string (n);
                // Both modules off, every level at 0 dB: the input the modules hear is the input,
                // the output before its clip is the input too.
                ProcessorHarness h (48000.0, 512, layout.ins, layout.outs);
                h.set ("off1", 1.0f);
                h.set ("off2", 1.0f);
                h.runSilentBlock (0);
                ReferenceMeters reference (48000.0);
                reference.block (juce::AudioBuffer<float> (2, 0), juce::AudioBuffer<float> (2, 0), layout.outs);

                for (int b = 0; b < 12; ++b)
                {
                    juce::AudioBuffer<float> input (layout.ins, n);
                    for (int c = 0; c < layout.ins; ++c)
                        for (int i = 0; i < n; ++i)
                            input.setSample (c, i, signal.sample (b, c, i));

                    // What the processor's channel rule makes of it: a mono input on every output.
                    juce::AudioBuffer<float> heard (std::max (layout.ins, layout.outs), n);
                    for (int c = 0; c < heard.getNumChannels(); ++c)
                        heard.copyFrom (c, 0, input, c % layout.ins, 0, n);

                    h.runBlock (input);
                    reference.block (heard, heard, layout.outs);

                    const float levels[] = { h.processor->getInputLevelLeft(), h.processor->getInputLevelRight(),
                                             h.processor->getOutputLevelLeft(), h.processor->getOutputLevelRight() };
                    for (int m = 0; m < 4; ++m)
                        ASSERT_TRUE (sameBits (levels[m], reference.meters[m].getCurrentValue()))
                            << what << ", block " << b << ", meter " << m << ": " << levels[m] << " instead of "
                            << reference.meters[m].getCurrentValue();
                }
            }
}

TEST (MeterLevels, WhileBypassedAreThoseOfThePlainRuleToo)
{
    ProcessorHarness h (44100.0, 256);
    h.runSilentBlock (0);
    ReferenceMeters reference (44100.0);
    reference.block (juce::AudioBuffer<float> (2, 0), juce::AudioBuffer<float> (2, 0), 2);

    juce::Random random (8);
    for (int b = 0; b < 20; ++b)
    {
        const int n = 1 + (b * 37) % 256;
        juce::AudioBuffer<float> input (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                input.setSample (c, i, (i == 3 && b == 4) ? std::numeric_limits<float>::quiet_NaN()
                                                          : std::pow (0.5f, static_cast<float> (b % 5)) * (2.0f * random.nextFloat() - 1.0f));
        auto block = input;
        h.processor->processBlockBypassed (block, h.midi);
        reference.block (input, input, 2);

        const float levels[] = { h.processor->getInputLevelLeft(), h.processor->getInputLevelRight(),
                                 h.processor->getOutputLevelLeft(), h.processor->getOutputLevelRight() };
        for (int m = 0; m < 4; ++m)
            ASSERT_TRUE (sameBits (levels[m], reference.meters[m].getCurrentValue())) << "block " << b << ", meter " << m;
    }
}
