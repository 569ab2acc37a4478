#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loading the built bundle and finding its parameters, as a host does. */
namespace HostedPlugin
{
inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate, int blockSize)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> descriptions;
    formats.getFormat (0)->findAllTypesForFile (descriptions, KORVENDEL_VST3_BUNDLE);
    if (descriptions.isEmpty())
        return {};

    juce::String error;
    return formats.createPluginInstance (*descriptions[0], sampleRate, blockSize, error);
}

/** The hosted parameter announced under our id (the VST3 client numbers it by the id's hash). */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto number = juce::String (id.hashCode() & 0x7fffffff);
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == number)
                return p;
    return nullptr;
}

/** The plug-in's own state inside the host's state (the component's part, up to the end of its
    JSON object: the VST3 client appends data of its own after it), parsed. */
inline juce::var pluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock data;
    if (component == nullptr || ! data.fromBase64Encoding (component->getAllSubText()))
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (data.getSize()));
    const int end = text.indexOf ("\r\n}");
    return end < 0 ? juce::var() : juce::JSON::parse (text.substring (0, end + 3));
}
} // namespace HostedPlugin
