#include "dsp/ShifterModule.h"

#include "processor/ProcessorParameters.h"

#include <cmath>

ShifterModule::ShifterModule (juce::uint8 number) : moduleNumber (number)
{
}

ShifterModule::~ShifterModule() = default;

juce::String ShifterModule::parameterId (const char* prefix) const
{
    return juce::String (prefix) + juce::String (static_cast<int> (moduleNumber));
}

juce::String ShifterModule::delayValueToText (float value, int)
{
    return juce::String (static_cast<double> (value), 0);
}

juce::String ShifterModule::wetLevelValueToText (float value, int)
{
    if (value == -32.0f)
        return "-INF";

    return juce::String (static_cast<double> (value), 1);
}

juce::String ShifterModule::pitchValueToText (float value, bool microPitchOn)
{
    const float cents = value * (microPitchOn ? 50.0f : 1200.0f);
    return juce::String (static_cast<int> (std::round (cents)));
}

void ShifterModule::addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    using juce::AudioParameterBool;
    using juce::AudioParameterFloat;
    using Attributes = juce::AudioParameterFloatAttributes;
    using Range = juce::NormalisableRange<float>;

    const auto number = juce::String (static_cast<int> (moduleNumber));
    auto id = [this] (const char* prefix) { return juce::ParameterID { parameterId (prefix), ProcessorParameters::versionHint }; };
    auto name = [&number] (const char* prefix) { return juce::String (prefix) + number; };
    auto makeSwitch = [&] (const char* prefix, const char* namePrefix) {
        return std::make_unique<AudioParameterBool> (id (prefix), name (namePrefix), false);
    };

    auto microPitch = microPitchForText;
    auto pitchText = [microPitch] (float value, int) {
        const auto* parameter = microPitch->load();
        return pitchValueToText (value, parameter != nullptr && parameter->get());
    };

    layout.add (std::make_unique<AudioParameterFloat> (
        id (Ids::delay), name ("Delay "), Range (0.0f, 1500.0f, 1.0f, 1.0f), 0.0f,
        Attributes().withLabel ("ms").withStringFromValueFunction (delayValueToText)));
    layout.add (std::make_unique<AudioParameterFloat> (
        id (Ids::pitch), name ("Pitch "), Range (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f,
        Attributes().withLabel ("cents").withStringFromValueFunction (pitchText)));
    layout.add (makeSwitch (Ids::microPitch, "MicroPitch "));
    layout.add (std::make_unique<AudioParameterFloat> (
        id (Ids::wetLevel), name ("Wet "), Range (-32.0f, 0.0f, 0.1f, 1.0f), 0.0f,
        Attributes().withLabel ("dB").withStringFromValueFunction (wetLevelValueToText)));
    layout.add (std::make_unique<AudioParameterFloat> (id (Ids::wetPan), name ("Wet Pan "),
                                                       ProcessorParameters::continuousPanRange(), 0.0f));
    layout.add (std::make_unique<AudioParameterFloat> (id (Ids::feedback), name ("Feedback "),
                                                       Range (0.0f, 100.0f, 1.0f, 1.0f), 0.0f,
                                                       Attributes().withLabel ("%")));
    layout.add (makeSwitch (Ids::vintage, "Vintage "));
    layout.add (std::make_unique<AudioParameterFloat> (id (Ids::hiCut), name ("HiCut "),
                                                       Range (50.0f, 20000.0f, 1.0f, 0.5f), 20000.0f,
                                                       Attributes().withLabel ("Hz")));
    layout.add (std::make_unique<AudioParameterFloat> (id (Ids::lfo), name ("LFO "),
                                                       Range (0.0f, 10.0f, 0.05f, 0.5f), 0.0f,
                                                       Attributes().withLabel ("Hz")));
    layout.add (makeSwitch (Ids::flange, "Flange "));
    layout.add (makeSwitch (Ids::off, "Off "));
}

void ShifterModule::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    delayReader.bind (state, parameterId (Ids::delay));
    pitchReader.bind (state, parameterId (Ids::pitch));
    microPitchReader.bind (state, parameterId (Ids::microPitch));
    wetLevelReader.bind (state, parameterId (Ids::wetLevel));
    wetPanReader.bind (state, parameterId (Ids::wetPan));
    feedbackReader.bind (state, parameterId (Ids::feedback));
    vintageReader.bind (state, parameterId (Ids::vintage));
    hiCutReader.bind (state, parameterId (Ids::hiCut));
    lfoRateReader.bind (state, parameterId (Ids::lfo));
    flangeReader.bind (state, parameterId (Ids::flange));
    offReader.bind (state, parameterId (Ids::off));

    microPitchForText->store (dynamic_cast<juce::AudioParameterBool*> (microPitchReader.parameter));
}
