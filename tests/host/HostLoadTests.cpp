// Loads the built Korvendel.vst3 bundle through JUCE's own VST3 hosting, as a host would.
#include "parameters/ProcessorParameters.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Members are destroyed in reverse order, so the instance goes before the descriptions and the
// format manager that created it. A scan or load that fails leaves instance null, which is why the
// tests assert on it before they use it.
struct LoadedPlugin
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    LoadedPlugin()
    {
        formats.addDefaultFormats();
        // Index 0 is taken to be the VST3 format, so this depends on which formats are registered
        // and in what order.
        auto* vst3 = formats.getFormat (0);
        vst3->findAllTypesForFile (descriptions, KORVENDEL_VST3_BUNDLE);
        if (descriptions.isEmpty())
            return;

        juce::String error;
        instance = formats.createPluginInstance (*descriptions[0], 48000.0, 512, error);
    }
};
} // namespace

TEST (HostLoad, BundleAnnouncesItsIdentity)
{
    LoadedPlugin plugin;
    // Stops the test unless the scan found exactly one plug-in, and so also guards the access to
    // descriptions[0] below.
    ASSERT_EQ (plugin.descriptions.size(), 1);
    const auto& d = *plugin.descriptions[0];
    EXPECT_EQ (d.name, "Korvendel");
    EXPECT_EQ (d.manufacturerName, "Mervo engineering");
    EXPECT_EQ (d.version, "1.0.2");
    EXPECT_EQ (d.category, "Fx|Delay|Pitch Shift|Stereo");
    EXPECT_FALSE (d.isInstrument);
    ASSERT_NE (plugin.instance, nullptr);
}

TEST (HostLoad, ParametersAppearByIdInLayoutOrder)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);

    const char* ids[] = { "inLvl", "mono", "outLvl", "dryLvl", "dryPan", "link", "revLink", "panLink",
                          "pingPong", "fbBoth" };
    const char* moduleIds[] = { "delay", "pitch", "micropitch", "wetLvl", "wetPan", "feedback",
                                "vintage", "hicut", "lfo", "flange", "off" };
    // The order is the ten shared ids, then the eleven module ids with suffix 1, then the same
    // eleven with suffix 2. That makes 32 entries: delay1 is at index 10, delay2 at 21 and off2 at
    // 31.
    juce::StringArray expected (ids, (int) std::size (ids));
    for (auto module : { "1", "2" })
        for (auto* prefix : moduleIds)
            expected.add (juce::String (prefix) + module);

    // The VST3 client announces each parameter under a number derived from its id; it adds its own
    // "Bypass" and, since there are programs, "Program" at the end.
    const auto& parameters = plugin.instance->getParameters();
    // An assertion rather than an expectation, because the indexed reads below rely on this size.
    // The two extra entries are "Bypass" and "Program".
    ASSERT_EQ (parameters.size(), ProcessorParameters::numParameters + 2);
    for (int i = 0; i < expected.size(); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        // hashCode() is a signed int, and the mask clears its sign bit so that the number is never
        // negative. Renaming an id changes its number, so this check also catches a rename.
        EXPECT_EQ (hosted->getParameterID(), juce::String (expected[i].hashCode() & 0x7fffffff)) << expected[i];
    }
    EXPECT_EQ (parameters[0]->getName (100), "Input Level");
    // The names at ours - 1, ours and ours + 1 pin the border between the plug-in's own parameters
    // and the two that the client adds.
    constexpr int ours = ProcessorParameters::numParameters;
    EXPECT_EQ (parameters[ours - 1]->getName (100), "Off 2");
    EXPECT_EQ (parameters[ours]->getName (100), "Bypass");
    EXPECT_EQ (parameters[ours + 1]->getName (100), "Program");
}

TEST (HostLoad, BusLayoutsFollowTheBusRule)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;

    // Read before any layout is requested, so this is the default: mono in, stereo out.
    EXPECT_EQ (instance.getMainBusNumInputChannels(), 1);
    EXPECT_EQ (instance.getMainBusNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    struct Case { Set input, output; bool accepted; };
    // Among these pairs the output may have as many channels as the input or more, but not fewer,
    // so only stereo to mono is refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
    };
    for (const auto& c : cases)
    {
        // One input and one output bus, because JUCE refuses a layout whose bus counts differ from
        // the plug-in's.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (instance.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (HostLoad, ProcessesABlockOfStereoAudio)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // The default input is mono, so stereo has to be requested, and before prepareToPlay, since
    // JUCE expects bus changes while the processor is not prepared.
    ASSERT_TRUE (instance.setBusesLayout (stereo));

    instance.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));

    juce::MidiBuffer midi;
    // Processing is in place: the sine in the buffer is overwritten, so the loop below reads
    // output. It asks only for finite samples and says nothing about how they sound.
    instance.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    instance.releaseResources();
}
