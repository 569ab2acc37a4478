#pragma once

#include "unit/helpers/BareProcessor.h"
#include "dsp/LagrangeInterpolation.h"
#include "dsp/ShifterModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

/** A minimal processor that owns one shifter module with its parameter state, and drives it the
    way the plug-in does: per block it polls the parameters, applies the timing mode that the
    vintage switch asks for, appends the input to a ring of 1.6 s plus the largest block, and runs
    the module sample by sample. */
class ShifterTestHost : public BareProcessor
{
public:
    explicit ShifterTestHost (double rate = 48000.0, int maximumBlockSize = 8192)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        module.addParameters (layout);
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));
        module.bindParameters (*state, linkGroups);
        prepare (rate, maximumBlockSize);
    }

    /** Sizes and silences the ring, prepares the module and applies its timing mode. */
    void prepare (double rate, int maximumBlockSize)
    {
        sampleRate = rate;
        ringLength = static_cast<int> (std::round (rate * 1600.0 * static_cast<double> (0.001f))) + maximumBlockSize;
        ring.setSize (1, ringLength);
        ring.clear();
        writePosition = 0;
        module.prepare (ring, 0, rate);
        module.setTimingConfig (ShifterModule::makeTimingConfig (timingMode, rate));
    }

    /** Sets a parameter of the module in its own units. */
    void set (const char* prefix, float value)
    {
        auto* parameter = state->getParameter (module.parameterId (prefix));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Runs one block: input in, wet samples out. */
    void processBlockOfSamples (const float* input, float* output, int n)
    {
        juce::ScopedNoDenormals noDenormals;

        module.updateParameters();
        const int wanted = module.isVintage() ? ShifterModule::vintageTiming : ShifterModule::standardTiming;
        if (wanted != timingMode)
        {
            timingMode = wanted;
            module.setTimingConfig (ShifterModule::makeTimingConfig (timingMode, sampleRate));
        }

        auto* data = ring.getWritePointer (0);
        for (int i = 0; i < n; ++i)
            data[(writePosition + i) % ringLength] = input[i];

        for (int i = 0; i < n; ++i)
            output[i] = module.processSample (writePosition, i, n, interpolator);

        writePosition = (writePosition + n) % ringLength;
    }

    /** Renders a whole signal in blocks of the given sizes (repeated cyclically). */
    std::vector<float> render (const std::vector<float>& input, std::vector<int> blockSizes = { 64 })
    {
        std::vector<float> output (input.size());
        size_t done = 0, k = 0;
        while (done < input.size())
        {
            const auto n = std::min (input.size() - done, static_cast<size_t> (blockSizes[k++ % blockSizes.size()]));
            processBlockOfSamples (input.data() + done, output.data() + done, static_cast<int> (n));
            done += n;
        }
        return output;
    }


    ParameterLinkGroups linkGroups; // the module registers its readers here; no link modes are set
    ShifterModule module { 1 };
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
    Utils::LagrangeInterpolator interpolator;
    juce::AudioBuffer<float> ring;
    int ringLength = 0;
    int writePosition = 0;
    int timingMode = ShifterModule::standardTiming;
    double sampleRate = 48000.0;
};

/** A sine of frequency f at the sample rate, n samples long. */
inline std::vector<float> makeSine (double f, double rate, size_t n, double amplitude = 0.5)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float> (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * f * static_cast<double> (i) / rate));
    return x;
}
