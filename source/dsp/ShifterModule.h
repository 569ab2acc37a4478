#pragma once

#include "processor/BoolParameterReader.h"
#include "processor/FloatParameterReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** One of the processor's two pitch-shifter voices, numbered 1 and 2. It adds eleven parameters
    to the processor's layout and polls them through its own readers. */
class ShifterModule
{
public:
    /** Parameter id prefixes; the module number is appended ("delay1", "off2"). */
    struct Ids
    {
        static constexpr const char* delay = "delay";
        static constexpr const char* pitch = "pitch";
        static constexpr const char* microPitch = "micropitch";
        static constexpr const char* wetLevel = "wetLvl";
        static constexpr const char* wetPan = "wetPan";
        static constexpr const char* feedback = "feedback";
        static constexpr const char* vintage = "vintage";
        static constexpr const char* hiCut = "hicut";
        static constexpr const char* lfo = "lfo";
        static constexpr const char* flange = "flange";
        static constexpr const char* off = "off";
    };

    explicit ShifterModule (juce::uint8 moduleNumber);
    ~ShifterModule();

    /** The full id of one of this module's parameters: the prefix followed by the module number. */
    juce::String parameterId (const char* prefix) const;

    /** Appends the module's eleven parameters in their layout order. */
    void addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    /** Binds the eleven readers to the parameters of the state. */
    void bindParameters (juce::AudioProcessorValueTreeState& state);

    /** Value texts of the module's parameters (the maximum length is ignored). */
    static juce::String delayValueToText (float value, int maximumLength);
    static juce::String wetLevelValueToText (float value, int maximumLength);
    /** Cents: value × 50 with micro-pitch on, else value × 1200, rounded half away from zero. */
    static juce::String pitchValueToText (float value, bool microPitchOn);

    juce::uint8 moduleNumber;

    FloatParameterReader delayReader;
    FloatParameterReader pitchReader;
    FloatParameterReader wetLevelReader;
    FloatParameterReader wetPanReader;
    FloatParameterReader feedbackReader;
    FloatParameterReader hiCutReader;
    FloatParameterReader lfoRateReader;

    BoolParameterReader microPitchReader;
    BoolParameterReader vintageReader;
    BoolParameterReader offReader;
    BoolParameterReader flangeReader;

private:
    // The pitch text follows the micro-pitch switch. It may be asked for on any thread, so it
    // reads the switch's parameter (an atomic value) rather than the audio thread's reader. The
    // holder is shared with the text function, which lives inside the pitch parameter.
    std::shared_ptr<std::atomic<juce::AudioParameterBool*>> microPitchForText =
        std::make_shared<std::atomic<juce::AudioParameterBool*>> (nullptr);

    JUCE_DECLARE_NON_COPYABLE (ShifterModule)
};
