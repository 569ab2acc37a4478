// A table of parameter readers: binding by id (with the owner's suffix) and updating in table order.
#include "unit/helpers/BareProcessor.h"
#include "parameters/BoolParameterReader.h"
#include "parameters/FlaggedBoolParameter.h"
#include "parameters/FlaggedFloatParameter.h"
#include "parameters/FloatParameterReader.h"
#include "parameters/ParameterReaderTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A processor whose parameter ids all end in 7, so a table whose entries say only "pan" or "gain"
// finds them only once the suffix has been added. Each default lies away from zero or off, so a
// reader that bind left untouched would stand out.
struct TableFixture : public BareProcessor
{
    TableFixture() : state (*this, nullptr, "STATE", makeLayout()) {}

    // Static because the constructor calls it to build the state, before that member exists.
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

// Flagged parameters (a level, a pan and a switch) next to a plain one (a width).
struct FlaggedTableFixture : public BareProcessor
{
    FlaggedTableFixture() : state (*this, nullptr, "STATE", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<FlaggedFloatParameter> (juce::ParameterID { "level", 1 }, "Level",
                                                             juce::NormalisableRange<float> (-32.0f, 0.0f, 0.1f), -6.0f));
        layout.add (std::make_unique<FlaggedFloatParameter> (juce::ParameterID { "pan", 1 }, "Pan",
                                                             juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f));
        layout.add (std::make_unique<FlaggedBoolParameter> (juce::ParameterID { "mute", 1 }, "Mute", false));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "width", 1 }, "Width",
                                                                 juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f));
        return layout;
    }

    // getParameter returns null for an id that is not in the layout, and the result is
    // dereferenced here, so pass only the four ids above.
    juce::RangedAudioParameter& parameter (const char* id) { return *state.getParameter (id); }

    juce::AudioProcessorValueTreeState state;
};

/** The readers of the flagged fixture, in a table and, for comparison, bound on their own. */
struct ReaderSet
{
    FloatParameterReader level, pan, width;
    BoolParameterReader mute;

    /** The readers and their parameters' ids, in the same order. */
    std::vector<ParameterReader*> all() { return { &level, &pan, &mute, &width }; }
    // Readers and ids are paired by index, so a change to one list needs the same change in the
    // other: index 2 is the mute in both.
    static constexpr const char* ids[] = { "level", "pan", "mute", "width" };
};
} // namespace

TEST (ParameterReaderTable, BindsEachReaderToItsIdWithTheSuffixAndUpdatesInTableOrder)
{
    TableFixture fixture;
    FloatParameterReader gain, pan;
    BoolParameterReader mute;

    // Not the layout's order: the table's own order is the one that counts.
    ParameterReaderTable table { { "pan", &pan, 12 }, { "gain", &gain }, { "mute", &mute, 4 } };
    // With the suffix "7" the entry "pan" binds to the parameter "pan7".
    table.bind (fixture.state, "7");

    EXPECT_EQ (table.size(), 3);
    EXPECT_EQ (pan.parameter, fixture.state.getParameter ("pan7"));
    EXPECT_EQ (gain.parameter, fixture.state.getParameter ("gain7"));
    EXPECT_EQ (mute.parameter, fixture.state.getParameter ("mute7"));
    // No update has run yet: binding alone already loads the parameters' current values.
    EXPECT_FLOAT_EQ (pan.value, -0.25f);
    EXPECT_FLOAT_EQ (gain.value, 2.5f);
    EXPECT_TRUE (mute.value);

    std::vector<juce::uint8> masks;
    for (const auto& entry : table)
        masks.push_back (entry.mirrorMask);
    // The gain entry names no mask and gets 0; the masks come out in table order, 12, 0, 4.
    EXPECT_EQ (masks, (std::vector<juce::uint8> { 12, 0, 4 }));

    std::vector<std::string> order;
    pan.onChange = [&order] { order.push_back ("pan"); };
    gain.onChange = [&order] { order.push_back ("gain"); };
    mute.onChange = [&order] { order.push_back ("mute"); };

    table.update(); // the first update after binding reports every reader as changed
    EXPECT_EQ (order, (std::vector<std::string> { "pan", "gain", "mute" }));

    order.clear();
    // The setter takes a normalised value: 0 is the bottom of the range from -10 to 10, hence the
    // gain of -10 below. The default of 2.5 is 0.625 normalised, so this is a real change.
    fixture.state.getParameter ("gain7")->setValueNotifyingHost (0.0f);
    table.update();
    EXPECT_EQ (order, std::vector<std::string> { "gain" });
    EXPECT_FLOAT_EQ (gain.value, -10.0f);
    // The first update had marked all three readers as changed. An update must also take that mark
    // back from the readers whose parameters did not move.
    EXPECT_FALSE (pan.changed);
    EXPECT_TRUE (gain.changed);
    EXPECT_FALSE (mute.changed);
}

TEST (ParameterReaderTable, EveryReaderShowsWhatPollingItWouldShowWhateverSetsTheParameters)
{
    // Two sets of readers follow the same parameters, one through the table and one by plain
    // polling. The polled set serves as the reference, so the test needs no expected values of its
    // own.
    FlaggedTableFixture fixture;
    ReaderSet tabled, polled;
    ParameterReaderTable table { { ReaderSet::ids[0], &tabled.level }, { ReaderSet::ids[1], &tabled.pan },
                                 { ReaderSet::ids[2], &tabled.mute }, { ReaderSet::ids[3], &tabled.width } };
    table.bind (fixture.state);
    for (size_t i = 0; i < polled.all().size(); ++i)
        polled.all()[i]->bind (fixture.state, ReaderSet::ids[i]);

    // What happens before each update; the readers polled on their own are updated every time.
    struct Step
    {
        const char* name;
        std::function<void (FlaggedTableFixture&)> set;
    };
    // The steps build on each other, since the fixture is shared by all of them. Level goes to
    // 0.25 in the third step, which is why "a value and back" ends where the readers already are:
    // the parameter was set twice, yet neither reader may report a change. Likewise pan already
    // sits at 0.5, the normalised form of its default 0, when "the same value again" sets it.
    const Step steps[] = {
        { "the first update after binding", [] (FlaggedTableFixture&) {} },
        { "nothing", [] (FlaggedTableFixture&) {} },
        { "the host's plain setter", [] (FlaggedTableFixture& f) { f.parameter ("level").setValue (0.25f); } },
        { "nothing after a change", [] (FlaggedTableFixture&) {} },
        { "the notifying setter", [] (FlaggedTableFixture& f) { f.parameter ("mute").setValueNotifyingHost (1.0f); } },
        { "a plain parameter", [] (FlaggedTableFixture& f) { f.parameter ("width").setValueNotifyingHost (0.8f); } },
        { "the same value again", [] (FlaggedTableFixture& f) { f.parameter ("pan").setValue (0.5f); } },
        { "a value and back", [] (FlaggedTableFixture& f) {
              f.parameter ("level").setValue (0.5f);
              f.parameter ("level").setValue (0.25f);
          } },
        { "a restored state", [] (FlaggedTableFixture& f) {
              // A state tree holds plain values, not normalised ones: level -1.5 is in the range
              // from -32 to 0. All four values differ from what the earlier steps left, for
              // example width 2.0 after 1.6, so each reader has a change to find.
              juce::ValueTree restored ("STATE");
              for (const auto& [id, value] : { std::pair { "level", -1.5f }, { "pan", 0.75f }, { "mute", 0.0f }, { "width", 2.0f } })
                  restored.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
              f.state.replaceState (restored);
          } },
        { "nothing after a restore", [] (FlaggedTableFixture&) {} },
        { "every parameter", [] (FlaggedTableFixture& f) {
              for (const char* id : ReaderSet::ids)
                  f.parameter (id).setValueNotifyingHost (0.1f);
          } },
    };

    for (const auto& step : steps)
    {
        // One set, then one update of each group: an extra update on either side would use up a
        // change that the other still reports.
        step.set (fixture);
        table.update();
        for (auto* reader : polled.all())
            reader->update();

        const auto tabledReaders = tabled.all(), polledReaders = polled.all();
        for (size_t i = 0; i < tabledReaders.size(); ++i)
        {
            const auto& t = *tabledReaders[i];
            const auto& p = *polledReaders[i];
            // The comparisons are exact, with no tolerance, because both ways of reading must
            // arrive at the very same floats. The previous value counts too: it shows that neither
            // side took in an extra change along the way.
            EXPECT_EQ (t.changed, p.changed) << step.name << ", reader " << i;
            EXPECT_EQ (t.normalised, p.normalised) << step.name << ", reader " << i;
            EXPECT_EQ (t.previousNormalised, p.previousNormalised) << step.name << ", reader " << i;
        }
        EXPECT_EQ (tabled.level.value, polled.level.value) << step.name;
        EXPECT_EQ (tabled.pan.value, polled.pan.value) << step.name;
        EXPECT_EQ (tabled.width.value, polled.width.value) << step.name;
        EXPECT_EQ (tabled.mute.value, polled.mute.value) << step.name;
    }
}

TEST (ParameterReaderTable, AParameterThatACallbackSetsIsSeenNowWhenItsReaderComesLaterElseNextTime)
{
    FlaggedTableFixture fixture;
    ReaderSet readers;
    ParameterReaderTable table { { "level", &readers.level }, { "pan", &readers.pan }, { "mute", &readers.mute } };
    table.bind (fixture.state);
    // The first update after binding reports every reader as changed; running it here leaves only
    // the changes made below.
    table.update();

    // The pan's change sets the mute, which comes later in the table, and the level, which came before.
    readers.pan.onChange = [&fixture] {
        fixture.parameter ("mute").setValueNotifyingHost (1.0f);
        fixture.parameter ("level").setValueNotifyingHost (1.0f);
    };
    fixture.parameter ("pan").setValueNotifyingHost (0.9f);
    table.update();
    EXPECT_TRUE (readers.pan.changed);
    EXPECT_TRUE (readers.mute.changed);
    EXPECT_TRUE (readers.mute.value);
    // Level had its turn before the pan's callback ran, so its new value has to wait. It must not
    // get lost either, which the next update shows.
    EXPECT_FALSE (readers.level.changed);

    // Without the callback the second update sets nothing itself, so the change that level reports
    // can only be the one left over from the first.
    readers.pan.onChange = nullptr;
    table.update();
    EXPECT_TRUE (readers.level.changed);
    // Normalised 1 is the top of the range from -32 to 0.
    EXPECT_FLOAT_EQ (readers.level.value, 0.0f);
    EXPECT_FALSE (readers.pan.changed);
    EXPECT_FALSE (readers.mute.changed);
}

TEST (ParameterReaderTable, AForcedUpdateReportsAChangeNextTimeAndOnlyOnce)
{
    FlaggedTableFixture fixture;
    ReaderSet readers;
    // One flagged parameter and one plain one, so that forcing is checked for both kinds.
    ParameterReaderTable table { { "level", &readers.level }, { "width", &readers.width } };
    table.bind (fixture.state);
    table.update();

    for (auto* reader : { static_cast<ParameterReader*> (&readers.level), static_cast<ParameterReader*> (&readers.width) })
    {
        // The parameter itself does not move, so the change reported next comes from the forcing
        // alone, and the update after that finds nothing.
        reader->forceNextUpdate();
        table.update();
        EXPECT_TRUE (reader->changed);
        table.update();
        EXPECT_FALSE (reader->changed);
    }
}

TEST (ParameterReaderTable, AParameterThatATableAlreadyFlagsIsPolledByAnotherAndNothingIsFlaggedOnceATableIsGone)
{
    FlaggedTableFixture fixture;
    // The first set and its table live on the heap so that they can end in the middle of the test,
    // while the fixture and the second table live on.
    auto first = std::make_unique<ReaderSet>();
    auto firstTable = std::make_unique<ParameterReaderTable> (std::initializer_list<ParameterReaderTable::Entry> {
        { "level", &first->level } });
    firstTable->bind (fixture.state);

    ReaderSet second;
    ParameterReaderTable secondTable { { "level", &second.level } };
    // The first table holds the level's link by now, so this one has to notice changes by polling.
    secondTable.bind (fixture.state);
    firstTable->update();
    secondTable.update();

    fixture.parameter ("level").setValue (0.5f);
    // The first table goes first on purpose: its update must not use up the change for the second
    // one. Normalised 0.5 gives -16 in the range from -32 to 0.
    firstTable->update();
    secondTable.update();
    EXPECT_TRUE (first->level.changed);
    EXPECT_TRUE (second.level.changed);
    EXPECT_FLOAT_EQ (second.level.value, -16.0f);

    // The first table detaches as it goes: the parameter's link is free for another set of flags.
    firstTable.reset();
    // The readers go after their table, which holds pointers to them.
    first.reset();
    // Sets the parameter once the first table's flags no longer exist: a link still pointing at
    // them would write into freed memory here.
    fixture.parameter ("level").setValue (0.25f);
    ParameterChangeFlags flags;
    auto* link = &dynamic_cast<FlaggedFloatParameter&> (fixture.parameter ("level")).changeLink;
    // Attaching succeeds only on a free link, so this also shows that the second table, still
    // bound, has not taken it over.
    EXPECT_TRUE (link->attach (flags, 0));
    // The flags are local and end before the fixture does, so the link lets go of them first.
    link->detach();
}
