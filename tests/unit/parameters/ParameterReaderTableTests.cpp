// A table of parameter readers: binding by id (with the owner's suffix) and updating in table order.
#include "unit/helpers/BareProcessor.h"
#include "parameters/BoolParameterReader.h"
#include "parameters/FloatParameterReader.h"
#include "parameters/ParameterReaderTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct TableFixture : public BareProcessor
{
    TableFixture() : state (*this, nullptr, "STATE", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mute7", 1 }, "Mute 7", true));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain7", 1 }, "Gain 7",
                                                                 juce::NormalisableRange<float> (-10.0f, 10.0f, 0.5f), 2.5f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "pan7", 1 }, "Pan 7",
                                                                 juce::NormalisableRange<float> (-1.0f, 1.0f), -0.25f));
        return layout;
    }

    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST (ParameterReaderTable, BindsEachReaderToItsIdWithTheSuffixAndUpdatesInTableOrder)
{
    TableFixture fixture;
    FloatParameterReader gain, pan;
    BoolParameterReader mute;

    // Not the layout's order: the table's own order is the one that counts.
    const ParameterReaderTable table { { "pan", &pan, 12 }, { "gain", &gain }, { "mute", &mute, 4 } };
    table.bind (fixture.state, "7");

    EXPECT_EQ (table.size(), 3);
    EXPECT_EQ (pan.parameter, fixture.state.getParameter ("pan7"));
    EXPECT_EQ (gain.parameter, fixture.state.getParameter ("gain7"));
    EXPECT_EQ (mute.parameter, fixture.state.getParameter ("mute7"));
    EXPECT_FLOAT_EQ (pan.value, -0.25f);
    EXPECT_FLOAT_EQ (gain.value, 2.5f);
    EXPECT_TRUE (mute.value);

    std::vector<juce::uint8> masks;
    for (const auto& entry : table)
        masks.push_back (entry.mirrorMask);
    EXPECT_EQ (masks, (std::vector<juce::uint8> { 12, 0, 4 }));

    std::vector<std::string> order;
    pan.onChange = [&order] { order.push_back ("pan"); };
    gain.onChange = [&order] { order.push_back ("gain"); };
    mute.onChange = [&order] { order.push_back ("mute"); };

    table.update(); // the first update after binding reports every reader as changed
    EXPECT_EQ (order, (std::vector<std::string> { "pan", "gain", "mute" }));

    order.clear();
    fixture.state.getParameter ("gain7")->setValueNotifyingHost (0.0f);
    table.update();
    EXPECT_EQ (order, std::vector<std::string> { "gain" });
    EXPECT_FLOAT_EQ (gain.value, -10.0f);
    EXPECT_FALSE (pan.changed);
    EXPECT_TRUE (gain.changed);
    EXPECT_FALSE (mute.changed);
}
