#include "unit/helpers/BareProcessor.h"
#include "parameters/BoolParameterReader.h"
#include "parameters/FloatParameterReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A bare processor that holds a parameter state with one float and one switch.
struct ReaderFixture : public BareProcessor
{
    ReaderFixture() : state (*this, nullptr, "STATE", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                                 juce::NormalisableRange<float> (-32.0f, 0.0f, 0.1f), -6.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "switch", 1 }, "Switch", false));
        return layout;
    }

    void set (const char* id, float plainValue)
    {
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }


    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST (ParameterReader, ReportsChangesOncePerNewValueAndFirstAfterBinding)
{
    ReaderFixture fixture;
    FloatParameterReader reader;
    int callbacks = 0;
    reader.onChange = [&callbacks] { ++callbacks; };
    reader.bind (fixture.state, "level");

    EXPECT_FLOAT_EQ (reader.value, -6.0f);
    EXPECT_FLOAT_EQ (reader.previousValue, -6.0f);
    EXPECT_FALSE (reader.changed);

    // Step by step: (plain value to set before the update, or NAN for none; expected results).
    struct Step { float set; bool changed; float value; float previous; int callbacks; };
    const Step steps[] = {
        { NAN, true, -6.0f, -6.0f, 1 },     // first update after bind always counts
        { NAN, false, -6.0f, -6.0f, 1 },    // nothing moved
        { -12.0f, true, -12.0f, -6.0f, 2 }, // a real change
        { -12.0f, false, -12.0f, -6.0f, 2 },
        { 0.0f, true, 0.0f, -12.0f, 3 },
    };
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        if (! std::isnan (s.set))
            fixture.set ("level", s.set);
        reader.update();
        EXPECT_EQ (reader.changed, s.changed) << "step " << i;
        EXPECT_FLOAT_EQ (reader.value, s.value) << "step " << i;
        EXPECT_FLOAT_EQ (reader.previousValue, s.previous) << "step " << i;
        EXPECT_EQ (callbacks, s.callbacks) << "step " << i;
    }
}

TEST (ParameterReader, SuppressedCallbackWaitsForTheNextRealChange)
{
    ReaderFixture fixture;
    BoolParameterReader reader;
    int callbacks = 0;
    reader.onChange = [&callbacks] { ++callbacks; };
    reader.bind (fixture.state, "switch");
    reader.update();
    ASSERT_EQ (callbacks, 1);

    reader.suppressCallback = true;
    reader.update(); // no change: the flag stays
    EXPECT_TRUE (reader.suppressCallback.load());
    EXPECT_EQ (callbacks, 1);

    fixture.set ("switch", 1.0f);
    reader.update(); // the change runs no callback and clears the flag
    EXPECT_TRUE (reader.changed);
    EXPECT_TRUE (reader.value);
    EXPECT_FALSE (reader.suppressCallback.load());
    EXPECT_EQ (callbacks, 1);

    fixture.set ("switch", 0.0f);
    reader.update();
    EXPECT_EQ (callbacks, 2);
}

TEST (ParameterReader, ValueIsSnappedAndClampedAndABoolIsOnForAnyNonzeroValue)
{
    ReaderFixture fixture;
    FloatParameterReader level;
    level.bind (fixture.state, "level");

    auto* parameter = fixture.state.getParameter ("level");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (-6.04f));
    level.update();
    EXPECT_NEAR (level.value, -6.0f, 1.0e-5f);

    BoolParameterReader toggle;
    toggle.bind (fixture.state, "switch");
    fixture.state.getParameter ("switch")->setValueNotifyingHost (0.7f);
    toggle.update();
    EXPECT_TRUE (toggle.value);
}

TEST (ParameterReader, ANormalisedValueThatIsNotANumberReadsAsZero)
{
    ReaderFixture fixture;
    FloatParameterReader level;
    level.bind (fixture.state, "level");
    level.update();

    auto* parameter = fixture.state.getParameter ("level");
    parameter->setValue (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (parameter->getValue()));

    level.update();
    EXPECT_TRUE (level.changed);
    EXPECT_EQ (level.normalised, 0.0f);
    EXPECT_FLOAT_EQ (level.value, -32.0f);

    // A value that stays not-a-number is not a change in every block.
    level.update();
    EXPECT_FALSE (level.changed);
    EXPECT_TRUE (std::isfinite (level.value));
}
