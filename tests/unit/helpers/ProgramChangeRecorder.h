#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Listens to a processor as a host's plug-in client does and records every report that the
    current program changed, with the program the processor gave at that moment. */
struct ProgramChangeRecorder : juce::AudioProcessorListener
{
    explicit ProgramChangeRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~ProgramChangeRecorder() override { processor.removeListener (this); }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            programsReported.push_back (processor.getCurrentProgram());
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    juce::AudioProcessor& processor;
    std::vector<int> programsReported;
};
