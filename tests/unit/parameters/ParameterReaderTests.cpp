/*
 * Checks how a reader follows one parameter: bind ties it to an id and loads the current value,
 * and each update compares what the parameter now reports with what the reader last took in. A new
 * value sets the changed mark, moves the old value to the previous one and runs the callback. The
 * first update after binding counts as a change whatever the value, so tests that look for later
 * changes run one update first. The tests set the parameter in different ways, from the host's
 * setters to a replaced state and a second thread, and expect the reader to end with what the
 * parameter itself reports.
 */
#include "unit/helpers/BareProcessor.h"
#include "parameters/BoolParameterReader.h"
#include "parameters/FloatParameterReader.h"
#include "processor/VellumarkAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// A bare processor that holds a parameter state with one float and one switch.
struct ReaderFixture : public BareProcessor
{
    ReaderFixture() : state (*this, nullptr, "STATE", makeLayout()) {}

    // Static because the constructor needs the layout while it is still building the state.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                                 juce::NormalisableRange<float> (-32.0f, 0.0f, 0.1f), -6.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "switch", 1 }, "Switch", false));
        return layout;
    }

    // Takes a value in the parameter's own units and normalises it for the setter: -12 in the
    // range from -32 to 0 becomes 0.625. The id must be one from the layout, because getParameter
    // gives null for others.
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

    // Binding loads the value and also uses it as the previous one, but reports no change and runs
    // no callback yet.
    EXPECT_FLOAT_EQ (reader.value, -6.0f);
    EXPECT_FLOAT_EQ (reader.previousValue, -6.0f);
    EXPECT_FALSE (reader.changed);

    // Step by step: (plain value to set before the update, or NAN for none; expected results).
    struct Step { float set; bool changed; float value; float previous; int callbacks; };
    // The callbacks column is a running total. The previous value is the one before the last
    // change, not the one at the last update: the second -12 leaves it at -6, and only the move to
    // 0 turns it into -12.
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
        // NAN compares unequal even to itself, so the marker for "set nothing" can only be found
        // with isnan.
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
    // Uses up the change that follows binding; otherwise that one, and not the switch below, would
    // clear the suppression.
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

    // The flag covers a single change, so this one runs the callback again and the count goes from
    // 1 to 2.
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
    // -6.04 is off the parameter's grid of 0.1 and must read as its nearest step, -6.0.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (-6.04f));
    level.update();
    EXPECT_NEAR (level.value, -6.0f, 1.0e-5f);

    BoolParameterReader toggle;
    toggle.bind (fixture.state, "switch");
    // 0.7 is neither of the switch's two end values and must still read as on.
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
    // Makes sure the parameter really holds the NaN; if it had been replaced on the way in, the
    // checks below would prove nothing.
    ASSERT_TRUE (std::isnan (parameter->getValue()));

    level.update();
    // The default of -6 is 0.8125 normalised, so reading the NaN as 0 is a change, and the plain
    // value becomes the bottom of the range, -32.
    EXPECT_TRUE (level.changed);
    EXPECT_EQ (level.normalised, 0.0f);
    EXPECT_FLOAT_EQ (level.value, -32.0f);

    // A value that stays not-a-number is not a change in every block.
    level.update();
    // NaN differs from everything, itself included, so comparing the raw value would report a
    // change at each update. The reader compares the 0 it put in its place.
    EXPECT_FALSE (level.changed);
    EXPECT_TRUE (std::isfinite (level.value));
}

//==============================================================================
// The readers poll a float parameter through the value it stores and convert only a new one.

TEST (ParameterReader, SeesEveryWayOfSettingAParameterAndEveryValueItComesBackTo)
{
    // One way of setting a parameter, always given a normalised value so that the same sequence
    // can run through each of them.
    struct Way
    {
        const char* name;
        std::function<void (ReaderFixture&, const char* id, float normalised)> set;
    };
    const Way ways[] = {
        { "setValueNotifyingHost", [] (ReaderFixture& f, const char* id, float v) { f.state.getParameter (id)->setValueNotifyingHost (v); } },
        { "setValue", [] (ReaderFixture& f, const char* id, float v) { f.state.getParameter (id)->setValue (v); } },
        { "a gesture", [] (ReaderFixture& f, const char* id, float v) {
              auto* p = f.state.getParameter (id);
              p->beginChangeGesture();
              p->setValueNotifyingHost (v);
              p->endChangeGesture();
          } },
        { "a state replace", [] (ReaderFixture& f, const char* id, float v) {
              auto tree = f.state.copyState();
              auto* p = f.state.getParameter (id);
              // The state stores plain values, so the normalised one is converted before it goes
              // into the copied tree.
              tree.getChildWithProperty ("id", id).setProperty ("value", p->convertFrom0to1 (v), nullptr);
              f.state.replaceState (tree);
          } },
    };

    // Normalised values in turn: each differs from the one before, and some come back.
    const float sequence[] = { 0.25f, 0.75f, 0.25f, 1.0f, 0.0f, 0.25f };

    for (const auto& way : ways)
    {
        for (const char* id : { "level", "switch" })
        {
            // A new fixture for each way and id, so that no value or pending change carries over
            // from the run before.
            ReaderFixture fixture;
            FloatParameterReader level;
            BoolParameterReader toggle;
            // Both readers exist but only the one that matches the id is bound; the reference lets
            // the loop below treat them alike.
            ParameterReader& reader = juce::String (id) == "level" ? static_cast<ParameterReader&> (level) : toggle;
            reader.bind (fixture.state, id);
            reader.update();
            auto* parameter = fixture.state.getParameter (id);

            for (const float v : sequence)
            {
                const float before = reader.normalised;
                way.set (fixture, id, v);
                reader.update();
                const float reported = parameter->getValue();
                // The expectation comes from what the parameter reports, not from v, since the two
                // can differ. A state replace that sends 0.25 to the switch writes the plain value
                // 0, so a switch that was at 0 has not changed at all.
                EXPECT_EQ (reader.changed, reported != before) << way.name << " " << id << " " << v;
                EXPECT_EQ (reader.normalised, reported) << way.name << " " << id << " " << v;
                // The switch is judged by its converted value: a normalised 0.25 snaps to 0 and
                // reads as off, although it is not zero itself.
                if (&reader == &level)
                    EXPECT_EQ (level.value, parameter->convertFrom0to1 (reported)) << way.name << " " << v;
                else
                    EXPECT_EQ (toggle.value, parameter->convertFrom0to1 (reported) != 0.0f) << way.name << " " << v;

                // Nothing was set since the last update, so the change must not be reported twice.
                reader.update();
                EXPECT_FALSE (reader.changed) << way.name << " " << id << " " << v;
            }
        }
    }
}

TEST (ParameterReader, ReadsEveryFloatParameterOfTheProcessorExactlyAsItReportsItself)
{
    // The poll converts the stored value itself; that must be what getValue reports, bit for bit,
    // over each parameter's whole range and its steps.
    VellumarkAudioProcessor processor;
    auto& state = processor.getValueTreeState();
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    juce::Random random (11);
    int floats = 0;

    for (auto* p : processor.getParameters())
    {
        // Only float parameters are tested here; the cast gives null for the other kinds, which
        // are skipped.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p);
        if (parameter == nullptr)
            continue;
        ++floats;

        FloatParameterReader reader;
        reader.bind (state, parameter->getParameterID());
        // The fixed values sit at the ends of the range, just inside them and on both sides of the
        // middle, where rounding could make two conversions disagree. The random ones fill in the
        // rest.
        std::vector<float> values = { 0.0f, 1.0f, 0.5f, 1.0e-7f, 1.0f - 1.0e-7f, 0.4999999f, 0.5000001f };
        for (int i = 0; i < 400; ++i)
            values.push_back (random.nextFloat());

        // AudioParameterFloat keeps its setValue and getValue private, but they can be called
        // through the base class.
        auto& host = static_cast<juce::AudioProcessorParameter&> (*parameter); // as a host calls it
        for (const float v : values)
        {
            host.setValue (v);
            reader.update();
            const float reported = host.getValue();
            // Comparing the bytes is stricter than ==, which takes 0 and -0 as equal.
            ASSERT_EQ (std::memcmp (&reader.normalised, &reported, sizeof (float)), 0)
                << parameter->getParameterID() << " set to " << v;
            ASSERT_EQ (reader.value, parameter->get()) << parameter->getParameterID() << " set to " << v;
        }
    }
    // Guards against a loop that tested too few parameters or none. The number has to follow when
    // the processor gains or loses a float parameter.
    EXPECT_EQ (floats, 18);
}

TEST (ParameterReader, AParameterOfAnotherTypeIsPolledThroughWhatItReports)
{
    // A float parameter whose getValue is its own: the reader must follow what it reports, not
    // the value it stores.
    struct Reporting : public juce::AudioParameterFloat
    {
        Reporting() : juce::AudioParameterFloat (juce::ParameterID { "reporting", 1 }, "Reporting", 0.0f, 1.0f, 0.5f) {}
        // Returns a value of its own, apart from the one that the base class stores.
        float getValue() const override { return reported.load(); }
        std::atomic<float> reported { 0.5f };
    };

    struct Fixture : public BareProcessor
    {
        Fixture() : state (*this, nullptr, "STATE", makeLayout()) {}
        static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<Reporting>());
            return layout;
        }
        juce::AudioProcessorValueTreeState state;
    } fixture;

    auto& parameter = *dynamic_cast<Reporting*> (fixture.state.getParameter ("reporting"));
    FloatParameterReader reader;
    reader.bind (fixture.state, "reporting");
    reader.update();

    // No setter is called, so nothing is notified and the stored value remains 0.5. A reader that
    // polled the stored value would see no change here.
    parameter.reported = 0.25f; // the stored value stays as it is
    reader.update();
    EXPECT_TRUE (reader.changed);
    EXPECT_EQ (reader.normalised, 0.25f);
}

TEST (ParameterReader, AValueSetOnAnotherThreadWhilePollingEndsAsTheParameterReportsIt)
{
    // The message thread sets values (a host's automation, the link groups' propagation) while
    // the audio thread polls: whatever the interleaving, once the sets stop one poll takes the
    // last value, and from then on the reader holds what the parameter reports.
    for (int round = 0; round < 20; ++round)
    {
        // New objects in each round, so that the threads race from a fresh binding 20 times.
        ReaderFixture fixture;
        FloatParameterReader level;
        BoolParameterReader toggle;
        level.bind (fixture.state, "level");
        toggle.bind (fixture.state, "switch");

        std::atomic<bool> running { true };
        std::thread setter ([&] {
            // Seeding with the round varies the values between rounds yet keeps them the same from
            // run to run; only the timing differs.
            juce::Random random (round);
            for (int i = 0; i < 3000; ++i)
            {
                // Values that come back often, so that a stale poll would show.
                fixture.state.getParameter ("level")->setValueNotifyingHost (static_cast<float> (random.nextInt (3)) / 2.0f);
                fixture.state.getParameter ("switch")->setValueNotifyingHost (static_cast<float> (random.nextInt (3)) / 2.0f);
            }
            // Comes after the last set, so the loop below keeps polling for as long as values may
            // still arrive.
            running = false;
        });
        while (running)
        {
            // Nothing is checked inside the loop: the parameter may move between the poll and a
            // comparison, so a mismatch here would mean nothing.
            level.update();
            toggle.update();
        }
        // Once the thread has been joined, all its sets are visible here and the polls below have
        // nothing to race with. It also has to happen before the scope ends, because the thread
        // uses these locals by reference.
        setter.join();

        level.update();
        toggle.update();
        // A single poll must be enough, even if the last set fell in the middle of an earlier one.
        EXPECT_EQ (level.normalised, fixture.state.getParameter ("level")->getValue()) << round;
        EXPECT_EQ (toggle.normalised, fixture.state.getParameter ("switch")->getValue()) << round;
        // The poll before took in the final value completely, so no change is left over.
        level.update();
        EXPECT_FALSE (level.changed);
    }
}
