// The host's Bypass switch (the one the VST3 client adds) on the built bundle, in its default
// layout: one input channel, two output channels.
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

TEST (HostBypass, ABypassedMonoToStereoInsertPassesItsInputToBothOutputs)
{
    const double rate = 48000.0;
    const int blockSize = 256;
    auto instance = HostedPlugin::loadBundle (rate, blockSize);
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getMainBusNumInputChannels(), 1);
    ASSERT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // Settings that would change the sound, were it processed.
    for (const auto& [id, normalised] : { std::pair { "pitch1", 0.9f }, { "dryLvl", 0.2f }, { "inLvl", 1.0f } })
    {
        auto* p = HostedPlugin::findParameter (*instance, id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (normalised);
    }

    juce::AudioProcessorParameter* bypass = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (100) == "Bypass")
            bypass = p;
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    instance->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.02f * static_cast<float> (block * blockSize + i)));
        const juce::AudioBuffer<float> input (buffer);
        instance->processBlock (buffer, midi);

        if (block < 2)
            continue; // the switch reaches the plug-in with the first processed blocks
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (0, i)) << "block " << block << " channel " << ch << " sample " << i;
    }
    instance->releaseResources();
}
