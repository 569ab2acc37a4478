/*
 * Builds a real parameter tree around a do-nothing audio processor, so that panels can be tested
 * with the same ids, ranges and defaults the layout code supplies. Tests change a parameter
 * through set, which reaches listeners as a host change would, and read the outcome through value.
 * Both take plain units such as decibels, not the 0 to 1 range.
 */
#pragma once

#include "dsp/ShifterModule.h"
#include "processor/ParameterLinkGroups.h"
#include "processor/ProcessorParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The real parameter layout (the processor's ten parameters and both modules' eleven) on a bare
    processor that touches nothing outside memory, for tests of the panels. */
class PanelTestState : public juce::AudioProcessor
{
public:
    PanelTestState()
    {
        /* The order matters: all parameters must be in the layout before it is moved into the
           tree, and the modules can bind only once the tree exists. */
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        ProcessorParameters::addToLayout (layout);
        module1.addParameters (layout);
        module2.addParameters (layout);
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));
        module1.bindParameters (*state, linkGroups);
        module2.bindParameters (*state, linkGroups);
    }

    /* The tree refers back to this processor and to the parameters it owns, so it goes first,
       before the base class is torn down. */
    ~PanelTestState() override { state.reset(); }

    juce::AudioProcessorValueTreeState& get() { return *state; }

    /* The id must be one from the layout, since the lookup gives null for an unknown one and the
       result is dereferenced here; value has the same precondition. */
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *state->getParameter (id); }

    /** Sets a parameter to a plain value as the host would. */
    void set (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        /* Hosts work with normalised values, hence the conversion through the parameter's own
           range before listeners are told. */
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** A parameter's plain value. */
    float value (const juce::String& id) { return state->getRawParameterValue (id)->load(); }

private:
    const juce::String getName() const override { return "PanelTestState"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    ParameterLinkGroups linkGroups;
    /* Declared before the tree, so the modules and link groups are still alive while the tree is
       destroyed. */
    ShifterModule module1 { 1 }, module2 { 2 };
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};
