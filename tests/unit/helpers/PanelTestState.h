#pragma once

#include "unit/helpers/BareProcessor.h"
#include "dsp/ShifterModule.h"
#include "parameters/ParameterLinkGroups.h"
#include "parameters/ProcessorParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The real parameter layout (the processor's ten parameters and both modules' eleven) on a bare
    processor that touches nothing outside memory, for tests of the panels. */
class PanelTestState : public BareProcessor
{
public:
    PanelTestState()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        ProcessorParameters::addToLayout (layout);
        module1.addParameters (layout);
        module2.addParameters (layout);
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));
        module1.bindParameters (*state, linkGroups);
        module2.bindParameters (*state, linkGroups);
    }

    ~PanelTestState() override { state.reset(); }

    juce::AudioProcessorValueTreeState& get() { return *state; }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *state->getParameter (id); }

    /** Sets a parameter to a plain value as the host would. */
    void set (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** A parameter's plain value. */
    float value (const juce::String& id) { return state->getRawParameterValue (id)->load(); }

private:

    ParameterLinkGroups linkGroups;
    ShifterModule module1 { 1 }, module2 { 2 };
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};
