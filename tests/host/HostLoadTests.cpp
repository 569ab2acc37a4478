// Loads the built Korvendel.vst3 bundle through JUCE's own VST3 hosting, as a host would.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
struct LoadedPlugin
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    LoadedPlugin()
    {
        formats.addDefaultFormats();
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
    ASSERT_EQ (plugin.descriptions.size(), 1);
    const auto& d = *plugin.descriptions[0];
    EXPECT_EQ (d.name, "Korvendel");
    EXPECT_EQ (d.manufacturerName, "Mervo engineering");
    EXPECT_EQ (d.version, "1.0.2");
    EXPECT_EQ (d.category, "Fx|Delay|Pitch Shift|Stereo");
    EXPECT_FALSE (d.isInstrument);
    ASSERT_NE (plugin.instance, nullptr);
}
