#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** One parameter of a shifter, a value away from its default to move it to, and its mirror. */
struct LinkedParameter
{
    const char* prefix;
    float moved;
    float mirrored; // the value the other module gets when this group mirrors
    bool mirrorsUnderReverseLink;
    bool mirrorsUnderPanLink;
};

const LinkedParameter linkedParameters[] = {
    { "delay", 250.0f, 250.0f, false, false },
    { "pitch", 0.5f, -0.5f, true, false },
    { "wetLvl", -6.0f, -6.0f, false, false },
    { "wetPan", 0.3f, -0.3f, true, true },
    { "feedback", 40.0f, 40.0f, false, false },
    { "hicut", 5000.0f, 5000.0f, false, false },
    { "lfo", 2.0f, 2.0f, false, false },
    { "micropitch", 1.0f, 1.0f, false, false },
    { "vintage", 1.0f, 1.0f, false, false },
    { "off", 1.0f, 1.0f, false, false },
    { "flange", 1.0f, 1.0f, false, false },
};

juce::String idOf (const char* prefix, int module)
{
    return juce::String (prefix) + juce::String (module);
}

/** Counts the host notifications of one parameter. */
struct NotificationCounter : juce::AudioProcessorParameter::Listener
{
    explicit NotificationCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~NotificationCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> count { 0 };
};

class LinkGroups : public ::testing::Test
{
protected:
    void SetUp() override { h.runSilentBlock(); }

    /** The other module's value of every parameter must be at its default, except the one named. */
    void expectOthersAtDefault (int module, const char* except)
    {
        for (const auto& p : linkedParameters)
        {
            if (juce::String (p.prefix) == except)
                continue;
            auto& parameter = h.parameter (idOf (p.prefix, module));
            EXPECT_FLOAT_EQ (parameter.getValue(), parameter.getDefaultValue()) << idOf (p.prefix, module);
        }
    }

    ProcessorHarness h;
};
} // namespace

TEST_F (LinkGroups, EachGroupCopiesMirrorsOrStaysUnderEveryLinkMode)
{
    struct Mode { juce::uint8 bits; const char* name; };
    const Mode modes[] = { { 1, "link" },          { 4, "reverse link" }, { 8, "pan link" },
                           { 9, "link+pan link" }, { 12, "reverse+pan" }, { 5, "link+reverse (one block)" } };

    for (const auto& mode : modes)
    {
        for (const auto& p : linkedParameters)
        {
            ProcessorHarness fresh;
            fresh.runSilentBlock();
            fresh.processor->getLinkGroups().setLinkModes (mode.bits);

            fresh.set (idOf (p.prefix, 1), p.moved);
            fresh.runSilentBlock();

            const bool mirrors = ((mode.bits & 4) != 0 && p.mirrorsUnderReverseLink)
                                 || ((mode.bits & 8) != 0 && p.mirrorsUnderPanLink);
            const bool copies = (mode.bits & 5) != 0;
            auto& target = fresh.parameter (idOf (p.prefix, 2));
            const float expected = mirrors ? p.mirrored
                                   : copies ? p.moved
                                            : target.convertFrom0to1 (target.getDefaultValue());

            EXPECT_NEAR (fresh.get (idOf (p.prefix, 2)), expected, 1.0e-4f) << mode.name << ", " << p.prefix;
            EXPECT_NEAR (fresh.get (idOf (p.prefix, 1)), p.moved, 1.0e-4f) << mode.name << ", " << p.prefix;
        }
    }
}

TEST_F (LinkGroups, PanLinkAloneMirrorsModuleTwosPanOntoModuleOneAndNothingElse)
{
    h.processor->getLinkGroups().setLinkModes (8);
    h.set ("wetPan2", 0.3f);
    h.set ("pitch2", 0.25f);
    h.runSilentBlock();
    h.runSilentBlock(); // module 2's changes reach module 1 in the next block

    EXPECT_NEAR (h.get ("wetPan1"), -0.3f, 1.0e-5f);
    expectOthersAtDefault (1, "wetPan");
}

TEST_F (LinkGroups, TurningALinkSwitchOnRealignsModuleTwoIncludingTheSwitches)
{
    for (const auto& p : linkedParameters)
        h.set (idOf (p.prefix, 1), p.moved);
    h.runSilentBlock();
    expectOthersAtDefault (2, "");

    h.set ("link", 1.0f);
    h.runSilentBlock();

    for (const auto& p : linkedParameters)
        EXPECT_NEAR (h.get (idOf (p.prefix, 2)), p.moved, 1.0e-4f) << p.prefix;
}

TEST_F (LinkGroups, TurningReverseLinkOnRealignsWithPitchAndPanMirrored)
{
    for (const auto& p : linkedParameters)
        h.set (idOf (p.prefix, 1), p.moved);
    h.runSilentBlock();

    h.set ("revLink", 1.0f);
    h.runSilentBlock();

    for (const auto& p : linkedParameters)
        EXPECT_NEAR (h.get (idOf (p.prefix, 2)), p.mirrored, 1.0e-4f) << p.prefix;
}

TEST_F (LinkGroups, TurningOneSwitchOffWhileAnotherStaysOnRealignsUnderTheRemainingMode)
{
    h.set ("link", 1.0f);
    h.set ("panLink", 1.0f);
    h.runSilentBlock();

    // Module 2's pan moves on its own while linked, then link goes off: pan link alone realigns
    // module 2's pan as the mirror of module 1's.
    h.set ("wetPan1", 0.4f);
    h.runSilentBlock();
    EXPECT_NEAR (h.get ("wetPan2"), -0.4f, 1.0e-5f);

    h.set ("link", 0.0f);
    h.set ("delay1", 300.0f);
    h.runSilentBlock();
    EXPECT_EQ (h.processor->getLinkGroups().getLinkModes(), 8);
    EXPECT_NEAR (h.get ("wetPan2"), -0.4f, 1.0e-5f);
    EXPECT_FLOAT_EQ (h.get ("delay2"), 0.0f);
}

TEST_F (LinkGroups, WithAllLinkSwitchesOffTheModulesAreIndependent)
{
    for (const auto& p : linkedParameters)
        h.set (idOf (p.prefix, 1), p.moved);
    h.runSilentBlock();
    h.runSilentBlock();
    expectOthersAtDefault (2, "");
}

TEST_F (LinkGroups, CopyFromModuleTwoWithReverseLinkOnCopiesUnmirrored)
{
    h.set ("revLink", 1.0f);
    h.runSilentBlock();

    h.set ("pitch2", 0.5f);
    h.set ("wetPan2", 0.3f);
    h.runSilentBlock();
    h.runSilentBlock();
    ASSERT_NEAR (h.get ("pitch1"), -0.5f, 1.0e-5f); // reverse link at work

    h.processor->applyLinkModes (2, 1); // the editor's copy command, from the message thread
    EXPECT_NEAR (h.get ("pitch1"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (h.get ("wetPan1"), 0.3f, 1.0e-5f);

    // The copy does not bounce back mirrored.
    h.runSilentBlock();
    h.runSilentBlock();
    EXPECT_NEAR (h.get ("pitch2"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (h.get ("wetPan2"), 0.3f, 1.0e-5f);
    EXPECT_NEAR (h.get ("pitch1"), 0.5f, 1.0e-5f);
}

TEST_F (LinkGroups, CopyCopiesAllElevenParametersWhateverTheSwitches)
{
    for (const auto& p : linkedParameters)
        h.set (idOf (p.prefix, 2), p.moved);
    h.runSilentBlock();

    h.processor->applyLinkModes (2, 1);
    for (const auto& p : linkedParameters)
        EXPECT_NEAR (h.get (idOf (p.prefix, 1)), p.moved, 1.0e-4f) << p.prefix;
}

TEST_F (LinkGroups, AnUnknownModuleNumberCopiesNothing)
{
    h.set ("pitch2", 0.5f);
    h.runSilentBlock();
    h.processor->applyLinkModes (3, 1);
    h.processor->applyLinkModes (0, 1);
    expectOthersAtDefault (1, "");
}

TEST_F (LinkGroups, APropagatedValueDoesNotEchoBack)
{
    h.set ("revLink", 1.0f);
    h.runSilentBlock();

    NotificationCounter pitch1 (h.parameter ("pitch1"));
    NotificationCounter pitch2 (h.parameter ("pitch2"));
    h.set ("pitch1", 0.5f);
    for (int i = 0; i < 4; ++i)
        h.runSilentBlock();

    EXPECT_EQ (pitch1.count.load(), 1); // the user's move only, no set back from module 2
    EXPECT_EQ (pitch2.count.load(), 1); // the one propagated set
    EXPECT_NEAR (h.get ("pitch2"), -0.5f, 1.0e-5f);
}

TEST_F (LinkGroups, AfterARealignmentModuleTwosOwnSwitchChangeStillLinks)
{
    // Turning link on realigns module 2 with values it already holds; that must not leave any
    // of its readers deaf to its own next change.
    h.set ("link", 1.0f);
    h.runSilentBlock();

    h.set ("flange2", 1.0f);
    h.runSilentBlock();
    h.runSilentBlock();
    EXPECT_FLOAT_EQ (h.get ("flange1"), 1.0f);

    for (const auto& p : linkedParameters)
    {
        h.set (idOf (p.prefix, 2), p.moved);
        h.runSilentBlock();
        h.runSilentBlock();
        EXPECT_NEAR (h.get (idOf (p.prefix, 1)), p.moved, 1.0e-4f) << p.prefix;
    }
}

TEST_F (LinkGroups, AfterACopyModuleTwosOwnFlangeClickStillLinks)
{
    h.set ("link", 1.0f);
    h.runSilentBlock();

    h.processor->applyLinkModes (1, 1); // copy onto equal values
    h.runSilentBlock();

    h.set ("flange2", 1.0f);
    h.runSilentBlock();
    h.runSilentBlock();
    EXPECT_FLOAT_EQ (h.get ("flange1"), 1.0f);
}

TEST_F (LinkGroups, AUserMoveThatRacesWithACopyIsStillLinked)
{
    h.set ("link", 1.0f);
    h.runSilentBlock();
    h.set ("delay1", 200.0f);
    h.runSilentBlock();
    ASSERT_FLOAT_EQ (h.get ("delay2"), 200.0f);

    // Between two blocks: the host moves module 2 to 150 ms, the copy command sets it back to
    // module 1's 200 ms, and then the user moves module 2 to 300 ms. The last move is module 2's
    // own and reaches module 1.
    h.set ("delay2", 150.0f);
    h.processor->applyLinkModes (1, 1);
    h.set ("delay2", 300.0f);
    for (int i = 0; i < 3; ++i)
        h.runSilentBlock();

    EXPECT_FLOAT_EQ (h.get ("delay2"), 300.0f);
    EXPECT_FLOAT_EQ (h.get ("delay1"), 300.0f);
}

TEST_F (LinkGroups, CopiesFromTheMessageThreadWhileBlocksRunLeaveTheModulesLinked)
{
    h.set ("link", 1.0f);
    h.runSilentBlock();

    std::atomic<bool> running { true };
    std::thread messageThread ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            h.parameter ("hicut1").setValueNotifyingHost (static_cast<float> (i % 7) / 7.0f);
            h.processor->applyLinkModes (1, 1);
        }
        running = false;
    });

    juce::AudioBuffer<float> block (2, 16);
    juce::MidiBuffer midi;
    while (running)
    {
        block.clear();
        h.processor->processBlock (block, midi);
    }
    messageThread.join();

    // Settled: both modules agree, and the next change of module 2 still links.
    h.runSilentBlock();
    h.runSilentBlock();
    EXPECT_FLOAT_EQ (h.parameter ("hicut2").getValue(), h.parameter ("hicut1").getValue());
    h.set ("flange2", 1.0f);
    h.runSilentBlock();
    h.runSilentBlock();
    EXPECT_FLOAT_EQ (h.get ("flange1"), 1.0f);
}

TEST (ParameterReaderLinkValue, PredictsTheNormalisedValueAParameterReportsAfterASet)
{
    ProcessorHarness h;
    auto& module = h.processor->getModule (0);
    for (auto* reader : module.linkedReaders)
        for (float v : { 0.0f, 0.1234567f, 1.0f / 3.0f, 0.5f, 0.77777f, 1.0f })
        {
            const float expected = reader->normalisedAfterSetting (v);
            reader->parameter->setValueNotifyingHost (v);
            EXPECT_EQ (reader->parameter->getValue(), expected) << reader->parameter->getName (32) << " " << v;
        }
}
