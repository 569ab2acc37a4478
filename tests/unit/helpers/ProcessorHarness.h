#pragma once

#include "processor/VellumarkAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** A processor prepared like a host would, with helpers to set parameters in their own units and
    to run blocks. */
struct ProcessorHarness
{
    explicit ProcessorHarness (double sampleRate = 48000.0, int maximumBlock = 512, int ins = 2, int outs = 2)
        : processor (std::make_unique<VellumarkAudioProcessor>())
    {
        prepare (sampleRate, maximumBlock, ins, outs);
    }

    void prepare (double sampleRate, int maximumBlock, int ins, int outs)
    {
        const auto set = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set (ins));
        layout.outputBuses.add (set (outs));
        processor->setBusesLayout (layout);
        processor->setRateAndBufferSizeDetails (sampleRate, maximumBlock);
        processor->prepareToPlay (sampleRate, maximumBlock);
        numOutputs = outs;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    /** Sets a parameter in its own units, as a host's automation would. */
    void set (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** A parameter's value in its own units. */
    float get (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    /** Runs one block of silence of n samples and returns it. */
    juce::AudioBuffer<float>& runSilentBlock (int n = 64)
    {
        block.setSize (numOutputs, n, false, false, true);
        block.clear();
        processor->processBlock (block, midi);
        return block;
    }

    /** Runs one block of the given input (ins channels) and returns the output (max (ins, outs)
        channels, as a host's buffer has). */
    juce::AudioBuffer<float>& runBlock (const juce::AudioBuffer<float>& input)
    {
        const int n = input.getNumSamples();
        block.setSize (std::max (numOutputs, input.getNumChannels()), n, false, false, true);
        block.clear();
        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, 0, n);
        processor->processBlock (block, midi);
        return block;
    }

    /** Renders a whole input through the processor in blocks whose sizes repeat the given pattern.
        The output has numOutputs channels. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const std::vector<int>& blockSizes)
    {
        const int total = input.getNumSamples();
        juce::AudioBuffer<float> output (numOutputs, total);
        output.clear();
        juce::AudioBuffer<float> slice;
        size_t next = 0;
        for (int position = 0; position < total;)
        {
            const int size = std::min (blockSizes[next++ % blockSizes.size()], total - position);
            slice.setSize (input.getNumChannels(), size, false, false, true);
            for (int c = 0; c < input.getNumChannels(); ++c)
                slice.copyFrom (c, 0, input, c, position, size);
            auto& out = runBlock (slice);
            for (int c = 0; c < numOutputs; ++c)
                output.copyFrom (c, position, out, c, 0, size);
            position += size;
        }
        return output;
    }

    std::unique_ptr<VellumarkAudioProcessor> processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int numOutputs = 2;
};
