#include "parameters/ProcessorParameters.h"
#include "processor/VellumarkAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name;
    bool isSwitch;
    float start, end, interval, skew, defaultValue;
    const char* label;
    // A value in the parameter's units and the text the host shows for it ("" when not checked).
    float textValue;
    const char* text;
};

// Every parameter the host sees, in the order the host sees them.
const ParameterRow parameterTable[] = {
    { "inLvl", "Input Level", false, -12, 12, 0.1f, 1, 0, "dB", 12.0f, "12.0" },
    { "mono", "Mono", true, 0, 1, 1, 1, 0, "", 1.0f, "On" },
    { "outLvl", "Output Level", false, -12, 12, 0.1f, 1, 0, "dB", -3.5f, "-3.5" },
    { "dryLvl", "Dry", false, -32, 0, 0.1f, 1, 0, "dB", -32.0f, "-INF" },
    { "dryPan", "Dry Pan", false, -1, 1, 0, 1, 0, "", 0.0f, "" },
    { "link", "Link", true, 0, 1, 1, 1, 0, "", 0.0f, "Off" },
    { "revLink", "RevLink", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "panLink", "PanLink", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "pingPong", "PingPong", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "fbBoth", "Feedback Both", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "delay1", "Delay 1", false, 0, 1500, 1, 1, 0, "ms", 250.0f, "250" },
    { "pitch1", "Pitch 1", false, -1, 1, 0, 1, 0, "cents", 0.5f, "600" },
    { "micropitch1", "MicroPitch 1", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "wetLvl1", "Wet 1", false, -32, 0, 0.1f, 1, 0, "dB", -6.0f, "-6.0" },
    { "wetPan1", "Wet Pan 1", false, -1, 1, 0, 1, 0, "", 0.0f, "" },
    { "feedback1", "Feedback 1", false, 0, 100, 1, 1, 0, "%", 0.0f, "" },
    { "vintage1", "Vintage 1", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "hicut1", "HiCut 1", false, 50, 20000, 1, 0.5f, 20000, "Hz", 0.0f, "" },
    { "lfo1", "LFO 1", false, 0, 10, 0.05f, 0.5f, 0, "Hz", 0.0f, "" },
    { "flange1", "Flange 1", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "off1", "Off 1", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "delay2", "Delay 2", false, 0, 1500, 1, 1, 0, "ms", 1500.0f, "1500" },
    { "pitch2", "Pitch 2", false, -1, 1, 0, 1, 0, "cents", -1.0f, "-1200" },
    { "micropitch2", "MicroPitch 2", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "wetLvl2", "Wet 2", false, -32, 0, 0.1f, 1, 0, "dB", -31.9f, "-31.9" },
    { "wetPan2", "Wet Pan 2", false, -1, 1, 0, 1, 0, "", 0.0f, "" },
    { "feedback2", "Feedback 2", false, 0, 100, 1, 1, 0, "%", 0.0f, "" },
    { "vintage2", "Vintage 2", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "hicut2", "HiCut 2", false, 50, 20000, 1, 0.5f, 20000, "Hz", 0.0f, "" },
    { "lfo2", "LFO 2", false, 0, 10, 0.05f, 0.5f, 0, "Hz", 0.0f, "" },
    { "flange2", "Flange 2", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
    { "off2", "Off 2", true, 0, 1, 1, 1, 0, "", 0.0f, "" },
};
} // namespace

TEST (ProcessorParameters, HostSeesAllThirtyTwoWithTheirRangesDefaultsLabelsAndTexts)
{
    VellumarkAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), ProcessorParameters::numParameters);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr, row.isSwitch);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getValue()), row.defaultValue);

        if (*row.text != 0)
        {
            EXPECT_EQ (parameter->getText (range.convertTo0to1 (row.textValue), 100), row.text);
        }
    }
}

TEST (ProcessorParameters, PitchTextFollowsTheMicroPitchSwitch)
{
    VellumarkAudioProcessor processor;
    auto& state = processor.getValueTreeState();
    auto* pitch = state.getParameter ("pitch1");
    auto* microPitch = state.getParameter ("micropitch1");

    struct Case { float pitch; bool micro; const char* text; };
    const Case cases[] = {
        { 0.5f, false, "600" }, { 0.5f, true, "25" }, { -1.0f, false, "-1200" }, { 1.0f, true, "50" },
        { 0.0f, false, "0" }, { -0.0001f, false, "0" }, { 0.02f, true, "1" }, { -0.02f, true, "-1" },
    };
    for (const auto& c : cases)
    {
        microPitch->setValueNotifyingHost (c.micro ? 1.0f : 0.0f);
        EXPECT_EQ (pitch->getText (pitch->convertTo0to1 (c.pitch), 100), c.text) << c.pitch << " " << c.micro;
    }

    // Module 2's text follows its own switch, not module 1's.
    EXPECT_EQ (state.getParameter ("pitch2")->getText (state.getParameter ("pitch2")->convertTo0to1 (0.5f), 100), "600");
}

TEST (ProcessorParameters, PitchTextReadsBackAsTheValueItShowsInBothModes)
{
    VellumarkAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    std::vector<float> values = { -1.0f, -0.99f, -0.5f, -0.123f, -1.0f / 1200.0f, 0.0f, 0.0004f,
                                  7.0f / 12.0f, 0.5f, 0.999f, 1.0f };
    for (int i = 0; i <= 400; ++i)
        values.push_back (-1.0f + static_cast<float> (i) / 200.0f);

    for (const char* module : { "1", "2" })
    {
        auto* pitch = state.getParameter (juce::String ("pitch") + module);
        auto* microPitch = state.getParameter (juce::String ("micropitch") + module);
        for (const bool micro : { false, true })
        {
            microPitch->setValueNotifyingHost (micro ? 1.0f : 0.0f);
            const float centsPerOctave = micro ? 50.0f : 1200.0f;
            for (const float value : values)
            {
                const auto text = pitch->getText (pitch->convertTo0to1 (value), 100);
                const float readBack = pitch->convertFrom0to1 (pitch->getValueForText (text));
                EXPECT_LE (std::abs (readBack - value) * centsPerOctave, 0.5f + 1.0e-3f)
                    << "pitch" << module << " " << value << " micro " << micro << " text " << text;

                // With its label, as some hosts hand it back.
                const float labelled = pitch->convertFrom0to1 (pitch->getValueForText (text + " cents"));
                EXPECT_FLOAT_EQ (labelled, readBack) << text;
            }
        }
    }
}

TEST (ProcessorParameters, TypedPitchTextIsReadAsCentsAndOtherTextsAsBefore)
{
    VellumarkAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    struct Case { const char* id; bool micro; const char* text; float expected; };
    const Case cases[] = {
        { "pitch1", false, "700", 700.0f / 1200.0f },      { "pitch1", false, "700 cents", 700.0f / 1200.0f },
        { "pitch1", false, " -1200cents ", -1.0f },         { "pitch1", false, "12.5 Cents", 12.5f / 1200.0f },
        { "pitch1", true, "25", 0.5f },                     { "pitch1", true, "-25 cents", -0.5f },
        { "pitch1", true, "60", 1.0f },                     { "pitch1", false, "2400", 1.0f },
        { "pitch1", false, "-5000", -1.0f },                { "pitch1", false, "+300", 0.25f },
        // Text that is no number gives 0 cents, as the framework's conversion does elsewhere.
        { "pitch1", false, "abc", 0.0f },                   { "pitch1", true, "", 0.0f },
        { "pitch1", false, "cents", 0.0f },                 { "pitch1", false, "nan", 0.0f },
        { "pitch1", false, "inf", 0.0f },                   { "pitch1", true, "-inf", 0.0f },
        { "pitch1", false, "1e999", 0.0f },
        { "pitch2", true, "10", 0.2f },                     { "pitch2", false, "10", 10.0f / 1200.0f },
        // Every other parameter keeps the framework's conversion, which reads its own texts.
        { "dryLvl", false, "-INF", -32.0f },                { "wetLvl1", false, "-6.0", -6.0f },
        { "delay1", false, "250", 250.0f },                 { "inLvl", false, "3.5", 3.5f },
        { "hicut2", false, "1000", 1000.0f },               { "feedback1", false, "40", 40.0f },
        { "mono", false, "On", 1.0f },
    };

    for (const auto& c : cases)
    {
        for (const char* module : { "1", "2" })
            state.getParameter (juce::String ("micropitch") + module)->setValueNotifyingHost (c.micro ? 1.0f : 0.0f);

        auto* parameter = state.getParameter (c.id);
        const float normalised = parameter->getValueForText (c.text);
        EXPECT_TRUE (std::isfinite (normalised)) << c.id << " '" << c.text << "'";
        EXPECT_NEAR (parameter->convertFrom0to1 (normalised), c.expected, 1.0e-5f) << c.id << " '" << c.text << "'";
    }
}

TEST (ProcessorParameters, LevelTextIsMinusInfinityOnlyAtSilence)
{
    struct Case { float value; const char* text; };
    const Case cases[] = {
        { -32.0f, "-INF" }, { -31.9f, "-31.9" }, { 0.0f, "0.0" }, { 12.0f, "12.0" },
        { -12.0f, "-12.0" }, { 0.05f, "0.1" }, { -6.26f, "-6.3" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ProcessorParameters::dBValueToText (c.value, 2), c.text) << c.value;
        EXPECT_EQ (ShifterModule::wetLevelValueToText (c.value, 2), c.text) << c.value;
    }
}

TEST (ProcessorShell, AnswersTheHostsFixedQueries)
{
    VellumarkAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvendel");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 1);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    EXPECT_EQ (processor.getInputLevelLeft(), 0.0f);
    EXPECT_EQ (processor.getInputLevelRight(), 0.0f);
    EXPECT_EQ (processor.getOutputLevelLeft(), 0.0f);
    EXPECT_EQ (processor.getOutputLevelRight(), 0.0f);
}

TEST (ProcessorShell, BusRuleAcceptsMonoAndStereoButNotStereoToMono)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set input, output; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },       { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },   { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::mono(), Set::disabled(), false },
        { Set::createLCR(), Set::stereo(), false }, { Set::stereo(), Set::quadraphonic(), false },
    };

    VellumarkAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (noInputBus));
}
