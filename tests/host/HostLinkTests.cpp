// What the processor sets itself while it processes (exclusive switches, linked values) holds in
// the loaded bundle, as its saved state shows. (JUCE's own VST3 hosting hands the plug-in's output
// parameter changes to the edit controller only, not to its parameter objects, so those cannot
// tell.)
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
struct HostedRun
{
    HostedRun() : instance (HostedPlugin::loadBundle (48000.0, 256))
    {
        if (instance != nullptr)
            instance->prepareToPlay (48000.0, 256);
    }

    ~HostedRun()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    juce::AudioProcessorParameter& parameter (const char* id)
    {
        auto* p = HostedPlugin::findParameter (*instance, id);
        jassert (p != nullptr);
        return *p;
    }

    void blocks (int count)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
        }
    }

    float saved (const char* id)
    {
        const auto state = HostedPlugin::pluginState (*instance);
        return state.hasProperty (id) ? static_cast<float> (state[id]) : -99.0f;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST (HostLink, TurningLinkOnSwitchesReverseLinkOffInTheLoadedBundle)
{
    HostedRun run;
    ASSERT_NE (run.instance, nullptr);
    run.parameter ("revLink").setValueNotifyingHost (1.0f);
    run.blocks (3);
    ASSERT_EQ (run.saved ("revLink"), 1.0f);

    run.parameter ("link").setValueNotifyingHost (1.0f);
    run.blocks (3);
    EXPECT_EQ (run.saved ("revLink"), 0.0f);
    EXPECT_EQ (run.saved ("link"), 1.0f);
}

TEST (HostLink, ALinkedPitchIsMirroredUnderReverseLinkInTheLoadedBundle)
{
    HostedRun run;
    ASSERT_NE (run.instance, nullptr);
    run.parameter ("revLink").setValueNotifyingHost (1.0f);
    run.blocks (3);

    run.parameter ("pitch1").setValueNotifyingHost (0.75f); // +0.5 octave
    run.blocks (3);
    EXPECT_NEAR (run.saved ("pitch2"), -0.5f, 1.0e-6f);
    EXPECT_NEAR (run.saved ("pitch1"), 0.5f, 1.0e-6f);
}
