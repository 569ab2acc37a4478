// Programs and state of the built bundle, through JUCE's own VST3 hosting as a host uses them.
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// The state helpers build on each other: hostState gives the host's blob, pluginStateText extracts
// the plug-in's JSON from it and pluginState parses that. setPluginStateText goes the other way.
// They all dereference instance, so a test must assert that it is not null first.
struct HostedKorvendel
{
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    HostedKorvendel()
    {
        formats.addDefaultFormats();
        // The descriptions are needed only until the instance is created, so they stay local. An
        // empty scan returns early and leaves instance null.
        juce::OwnedArray<juce::PluginDescription> descriptions;
        formats.getFormat (0)->findAllTypesForFile (descriptions, KORVENDEL_VST3_BUNDLE);
        if (descriptions.isEmpty())
            return;

        juce::String error;
        instance = formats.createPluginInstance (*descriptions[0], 48000.0, 512, error);
    }

    juce::MemoryBlock hostState()
    {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        return block;
    }

    /** The plug-in's own state text inside the host's state: the component's part, up to the end
        of its JSON object (the VST3 client appends data of its own after it). */
    juce::String pluginStateText()
    {
        const auto block = hostState();
        // The host state is XML in JUCE's binary wrapping. Each step from here on that fails
        // returns an empty string, so a caller sees missing state as empty text.
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        if (xml == nullptr)
            return {};

        auto* component = xml->getChildByName ("IComponent");
        if (component == nullptr)
            return {};

        juce::MemoryBlock data;
        if (! data.fromBase64Encoding (component->getAllSubText()))
            return {};

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (data.getSize()));
        // Only a brace directly after a line break matches, so an indented brace of a nested
        // object is passed over. The match is three characters long: found at 120, it keeps the
        // first 123 characters, closing brace included.
        const int end = text.indexOf ("\r\n}");
        return end < 0 ? juce::String() : text.substring (0, end + 3);
    }

    /** Restores a host state whose component part is the given plug-in state text. */
    void setPluginStateText (const juce::String& text)
    {
        // The current host state serves as the envelope, so everything except the component's text
        // is handed back as it was.
        const auto block = hostState();
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        // ASSERT_NE needs a function returning void and leaves only this helper. The calling test
        // carries on after a failure here.
        ASSERT_NE (xml, nullptr);
        auto* component = xml->getChildByName ("IComponent");
        ASSERT_NE (component, nullptr);
        // The old text has to go first, or the new encoding would be appended to it and the two
        // read as one.
        component->deleteAllTextElements();
        // MemoryBlock uses a Base64 form of its own, with the byte count in front, so the text
        // must be written by this call to be readable by fromBase64Encoding.
        component->addTextElement (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()).toBase64Encoding());

        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        instance->setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));
    }

    juce::var pluginState()
    {
        return juce::JSON::parse (pluginStateText());
    }

    // Searches by displayed name, not by id, and returns the first match, or null when no
    // parameter has that name.
    juce::AudioProcessorParameter* parameterNamed (const juce::String& name)
    {
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }
};
} // namespace

TEST (HostPresets, TheHostSeesFortyOneProgramsWithTheirNames)
{
    HostedKorvendel plugin;
    ASSERT_NE (plugin.instance, nullptr);

    // Program 0 is "default" and the factory presets follow from 1, hence the + 1 here and the <=
    // in the loop below.
    ASSERT_EQ (plugin.instance->getNumPrograms(), numFactoryPresets + 1);
    EXPECT_EQ (plugin.instance->getProgramName (0), "default");
    EXPECT_EQ (plugin.instance->getProgramName (1), "Micro-pitch - '86 Sunset");
    EXPECT_EQ (plugin.instance->getProgramName (14), "Harmony - Fifth");
    EXPECT_EQ (plugin.instance->getProgramName (21), "Flanger - Immediate Flanger");
    EXPECT_EQ (plugin.instance->getProgramName (numFactoryPresets), "FX - Zero Gravity Drops");
    for (int i = 0; i <= numFactoryPresets; ++i)
        EXPECT_TRUE (plugin.instance->getProgramName (i).isNotEmpty()) << i;
    EXPECT_EQ (plugin.instance->getCurrentProgram(), 0);
}

TEST (HostPresets, AProgramChangeLoadsThePreset)
{
    HostedKorvendel plugin;
    ASSERT_NE (plugin.instance, nullptr);

    plugin.instance->setCurrentProgram (19);
    // No block is processed between the program change and this read, so the preset must show in
    // the saved state at once.
    const auto state = plugin.pluginState();
    EXPECT_EQ (state["presetName"].toString(), "Harmony - Eye of Doom");
    EXPECT_FALSE (static_cast<bool> (state["userPreset"]));
    // Compared as text, so the way the number is written counts too: "85" would not match.
    EXPECT_EQ (state["delay2"].toString(), "85.0");
    EXPECT_EQ (state["feedback1"].toString(), "100.0");
    EXPECT_EQ (state["pingPong"].toString(), "1.0");
    EXPECT_EQ (plugin.instance->getCurrentProgram(), 19);

    plugin.instance->setCurrentProgram (14);
    EXPECT_EQ (plugin.pluginState()["presetName"].toString(), "Harmony - Fifth");
    EXPECT_EQ (plugin.pluginState()["hicut2"].toString(), "11695.0");
}

TEST (HostPresets, StateRoundTripsThroughTheVst3Interface)
{
    HostedKorvendel first;
    ASSERT_NE (first.instance, nullptr);
    first.instance->setCurrentProgram (26);

    // Editing a parameter after loading the program is what should set modifiedPreset while the
    // preset's name stays.
    auto* delay1 = first.parameterNamed ("Delay 1");
    ASSERT_NE (delay1, nullptr);
    delay1->setValueNotifyingHost (0.2f); // 300 ms

    const auto savedText = first.pluginStateText();
    const auto saved = juce::JSON::parse (savedText);
    EXPECT_EQ (saved["presetName"].toString(), "Delay - Panoramic Echo");
    EXPECT_TRUE (static_cast<bool> (saved["modifiedPreset"]));
    EXPECT_NEAR (static_cast<double> (saved["delay1"]), 300.0, 1.0e-3);

    // A fresh instance has neither the program nor the edit, so both can reach it only through the
    // state block.
    HostedKorvendel second;
    ASSERT_NE (second.instance, nullptr);
    const auto block = first.hostState();
    second.instance->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // Comparing the raw text is stricter than comparing parsed values: key order and number
    // formatting must survive as well.
    EXPECT_EQ (second.pluginStateText(), savedText);
    EXPECT_EQ (second.instance->getCurrentProgram(), 26);
}

TEST (HostPresets, AStateValueThatIsNotAFiniteNumberGivesTheHostTheDefault)
{
    HostedKorvendel plugin;
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;

    // Each parameter is moved away from its default first: a missing value gives the default.
    struct Case { const char* id; const char* name; const char* stored; float normalised; };
    // The expected values tell a default from a clamp. "-inf" for pitch2 would clamp to 0.0, but
    // the default is 0.5; "inf" for delay1 would clamp to 1.0, but the default is 0.0. 1e999 is
    // too large for a double, whereas 1e300 is finite and ends at the top of the range. The last
    // case shows that a finite number in quotes is accepted.
    const Case cases[] = {
        { "pitch1", "Pitch 1", "\"NaN\"", 0.5f },         { "delay1", "Delay 1", "\"inf\"", 0.0f },
        { "pitch2", "Pitch 2", "\"-inf\"", 0.5f },        { "delay2", "Delay 2", "1e999", 0.0f },
        { "outLvl", "Output Level", "1e300", 1.0f }, { "wetLvl1", "Wet 1", "\"-12.0\"", 0.625f },
    };

    // The object stays open while the loop appends members, and the brace is added in the call
    // below. The stored text goes in verbatim, so a case that needs quotes carries them itself.
    juce::String text = "{\"presetName\": \"default\"";
    for (const auto& c : cases)
    {
        auto* parameter = plugin.parameterNamed (c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        // 0.8 is none of the expected values, so a parameter that the restore leaves untouched
        // fails the check.
        parameter->setValueNotifyingHost (0.8f);
        text << ", \"" << c.id << "\": " << c.stored;
    }
    plugin.setPluginStateText (text + "}");

    instance.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Pass 0 sees what the restore alone gave the host. Pass 1 sees whether processing a block
    // sent the host something else.
    for (int pass = 0; pass < 2; ++pass) // before and after a processed block
    {
        for (const auto& c : cases)
        {
            const float value = plugin.parameterNamed (c.name)->getValue();
            EXPECT_TRUE (std::isfinite (value)) << c.name << " pass " << pass;
            EXPECT_NEAR (value, c.normalised, 1.0e-4f) << c.name << " pass " << pass;
        }
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
    instance.releaseResources();

    // The saved state holds plain units, so the rejected pitch reads 0.0 octaves and the oversized
    // level reads 12.0, not the stored 1e300.
    const auto state = plugin.pluginState();
    EXPECT_EQ (static_cast<double> (state["pitch1"]), 0.0);
    EXPECT_EQ (static_cast<double> (state["outLvl"]), 12.0);
}
