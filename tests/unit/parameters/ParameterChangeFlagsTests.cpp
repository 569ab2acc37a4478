// The change flags that flagged parameters raise whenever they are set, and their links.
#include "unit/helpers/BareProcessor.h"
#include "parameters/FlaggedBoolParameter.h"
#include "parameters/FlaggedFloatParameter.h"
#include "parameters/ParameterChangeFlags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
// A parameter state with one flagged float and one flagged switch.
struct FlaggedFixture : public BareProcessor
{
    FlaggedFixture() : state (*this, nullptr, "STATE", makeLayout())
    {
        // The ids must match those in makeLayout. With a wrong id or type the pointer would be
        // null, and the attach calls below would dereference it.
        level = dynamic_cast<FlaggedFloatParameter*> (state.getParameter ("level"));
        toggle = dynamic_cast<FlaggedBoolParameter*> (state.getParameter ("toggle"));
        // The bit numbers must agree with levelBit and toggleBit below.
        level->changeLink.attach (flags, 3);
        toggle->changeLink.attach (flags, 30);
    }

    // Static, because it is called from the constructor's initialiser list, before the state
    // exists.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // From -32 to 0 in steps of 0.1, which makes 320 steps, starting at -6.
        layout.add (std::make_unique<FlaggedFloatParameter> (juce::ParameterID { "level", 1 }, "Level",
                                                             juce::NormalisableRange<float> (-32.0f, 0.0f, 0.1f), -6.0f));
        layout.add (std::make_unique<FlaggedBoolParameter> (juce::ParameterID { "toggle", 1 }, "Toggle", false));
        return layout;
    }

    // Setters reached through this base class take a normalised value from 0 to 1: 0.25 on the
    // level means -24. Assigning to the level directly uses its own units.
    juce::RangedAudioParameter& parameter (const char* id) { return *state.getParameter (id); }

    ParameterChangeFlags flags;
    juce::AudioProcessorValueTreeState state;
    // Both pointers are borrowed; the processor owns the parameters.
    FlaggedFloatParameter* level = nullptr;
    FlaggedBoolParameter* toggle = nullptr;
};

// Masks for the bit numbers passed to attach: bit 3 has the value 8.
constexpr std::uint32_t levelBit = 1u << 3, toggleBit = 1u << 30;
} // namespace

TEST (ParameterChangeFlags, EverySetterRaisesTheBitOfTheParameterItSets)
{
    struct Case
    {
        const char* name;
        std::function<void (FlaggedFixture&)> set;
        // Compared as a whole, so a bit raised for the wrong parameter fails the row too.
        std::uint32_t raised;
    };
    const Case cases[] = {
        { "the host's plain setter", [] (FlaggedFixture& f) { f.parameter ("level").setValue (0.25f); }, levelBit },
        { "the notifying setter", [] (FlaggedFixture& f) { f.parameter ("toggle").setValueNotifyingHost (1.0f); }, toggleBit },
        { "assignment in the parameter's units", [] (FlaggedFixture& f) { *f.level = -20.0f; }, levelBit },
        { "a switch assigned", [] (FlaggedFixture& f) { *f.toggle = true; }, toggleBit },
        { "the same value again", [] (FlaggedFixture& f) {
              // The flag reports that a value was set, not that it changed, so writing back the
              // current value must raise it as well.
              auto& level = f.parameter ("level");
              level.setValue (level.getValue());
          }, levelBit },
        { "a restored state", [] (FlaggedFixture& f) {
              // The tree's type must be that of the state, and its values are in the parameters'
              // own units, so -3 is a level and not a normalised value.
              juce::ValueTree restored ("STATE");
              restored.appendChild (juce::ValueTree ("PARAM", { { "id", "level" }, { "value", -3.0f } }), nullptr);
              restored.appendChild (juce::ValueTree ("PARAM", { { "id", "toggle" }, { "value", 1.0f } }), nullptr);
              f.state.replaceState (restored);
          }, levelBit | toggleBit },
        { "the parameter state's value object", [] (FlaggedFixture& f) {
              f.state.getParameterAsValue ("level") = -9.0f;
          }, levelBit },
    };

    for (const auto& c : cases)
    {
        FlaggedFixture fixture;
        // Shows that building the fixture and attaching the links leave no bit raised, so what
        // follows comes from the setter alone.
        EXPECT_EQ (fixture.flags.take(), 0u) << c.name;
        // No messages are pumped before the next take, so the bit must be raised within the
        // setting call itself.
        c.set (fixture);
        EXPECT_EQ (fixture.flags.take(), c.raised) << c.name;
        EXPECT_EQ (fixture.flags.take(), 0u) << c.name << ": a take clears the bits";
    }
}

TEST (ParameterChangeFlags, ALinkAttachesOnceAndRaisesNothingOnceDetached)
{
    FlaggedFixture fixture;
    ParameterChangeFlags other;
    EXPECT_FALSE (fixture.level->changeLink.attach (other, 5)); // already attached: stays where it is

    auto& level = fixture.parameter ("level");
    level.setValue (0.5f);
    EXPECT_EQ (fixture.flags.take(), levelBit);
    EXPECT_EQ (other.take(), 0u);

    // From here on a set still changes the value but raises no bit, and the link is free to be
    // attached elsewhere.
    fixture.level->changeLink.detach();
    level.setValue (0.75f);
    EXPECT_EQ (fixture.flags.take(), 0u);

    EXPECT_TRUE (fixture.level->changeLink.attach (other, 5));
    level.setValue (0.5f);
    // The bit number comes from the latest attach: 5 now, and no longer 3.
    EXPECT_EQ (other.take(), 1u << 5);
    EXPECT_EQ (fixture.flags.take(), 0u);
}

TEST (ParameterChangeFlags, AValueSetOnAnotherThreadIsSeenByWhoeverTakesItsBit)
{
    // The setter's thread walks the level through every step of its range; the taking side,
    // whenever it takes the bit, reads the value. Once the setter is done, a last take shows
    // the final value: no set is lost between the store and the bit.
    FlaggedFixture fixture;
    std::atomic<bool> done { false };
    std::thread setter ([&] {
        // The last step gives -32 + 0.1 * 320 = 0, the top of the range.
        for (int step = 0; step <= 320; ++step)
            *fixture.level = -32.0f + 0.1f * static_cast<float> (step);
        // Stored only after the final set, so once the reader sees it, no further set can come.
        done.store (true);
    });

    float seen = fixture.level->get();
    // The bit is taken before the value is read. A set that lands after the read raises the bit
    // again and is picked up by a later take; reading first could clear the bit of a value that
    // was never seen.
    while (! done.load())
        if ((fixture.flags.take() & levelBit) != 0)
            seen = fixture.level->get();
    setter.join();
    // The loop can end with a bit still raised, when the final set and the done mark both fall
    // after its last take. This take picks up that value.
    if ((fixture.flags.take() & levelBit) != 0)
        seen = fixture.level->get();

    EXPECT_EQ (seen, fixture.level->get());
    EXPECT_FLOAT_EQ (seen, 0.0f);
}
