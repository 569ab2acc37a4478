/*
 * Saves a processor's state as JSON text, restores such texts, and compares the parameter values,
 * the selected preset and the text that comes out again. Most tests go through stateText and
 * setStateText; the layout and null-data checks call getStateInformation and setStateInformation
 * directly. Every test starts from a fresh presets folder, because a new processor picks up the
 * user presets it finds there and the tests expect the first one to get id 101. Preset names and
 * ids are those of the built-in list, so reordering that list breaks the expected numbers here.
 */
#include "unit/helpers/PresetTestSupport.h"
#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace PresetTestSupport;

namespace
{
struct PluginState : public ::testing::Test
{
    void SetUp() override { freshPresetsFolder(); }

    /** Every parameter's plain value, in the host's order. */
    static std::vector<float> values (VellumarkAudioProcessor& p)
    {
        // getValue returns the normalised value from 0 to 1, so equal lists mean that each
        // parameter stands at the same place in its range.
        std::vector<float> result;
        for (auto* parameter : p.getParameters())
            result.push_back (parameter->getValue());
        return result;
    }
};
} // namespace

TEST_F (PluginState, ASavedStateRestoresIntoAFreshInstance)
{
    enum Situation { startUp, builtIn, user, modifiedBuiltIn };
    struct Case { Situation situation; const char* name; bool user; bool modified; int id; };
    // The last column is the preset id the restored processor must report: 0 at start-up, the
    // program number for a built-in preset, 101 for the first user preset. A modified built-in
    // preset keeps its id, 25, and differs only in its mark.
    const Case cases[] = {
        { startUp, "default", false, false, 0 },
        { builtIn, "Harmony - Eye of Doom", false, false, 19 },
        { user, "My Preset", true, false, 101 },
        { modifiedBuiltIn, "Delay - Coliseum", false, true, 25 },
    };

    for (const auto& c : cases)
    {
        // SetUp runs once for the whole test, not for each case; without this the preset added by
        // the user case would still be there for the case after it.
        freshPresetsFolder();
        VellumarkAudioProcessor saved;
        auto& library = saved.getPresetsLibrary();

        if (c.situation == builtIn || c.situation == modifiedBuiltIn)
            saved.setCurrentProgram (c.id);
        // addUserPreset only returns the new id; the preset becomes current through selectPreset,
        // and the saved state names the current one.
        if (c.situation == user)
            library.selectPreset (library.addUserPreset (c.name, saved.getValueTreeState().copyState()), true);
        // This has to come after the program is selected, since loading the program would
        // overwrite the value.
        if (c.situation == modifiedBuiltIn)
            setPlainValue (saved, "feedback2", 12.0f);

        const auto text = stateText (saved);

        VellumarkAudioProcessor restored; // finds the user preset file, if any
        setStateText (restored, text);
        EXPECT_EQ (values (restored), values (saved)) << c.name;
        EXPECT_EQ (restored.getPresetsLibrary().getCurrentPreset().name, juce::String (c.name));
        EXPECT_EQ (restored.getPresetsLibrary().getCurrentPresetId(), c.id) << c.name;
        EXPECT_EQ (restored.getPresetsLibrary().isUserPreset(), c.user) << c.name;
        EXPECT_EQ (restored.getPresetsLibrary().isModified(), c.modified) << c.name;
        // Saving the restored processor must give the same text, which also covers how each value
        // is written: a quoted "42.0" may not come back as a bare 42.0.
        EXPECT_EQ (stateText (restored), text) << c.name;
    }
}

TEST_F (PluginState, AnUnknownOrDefaultNameKeepsTheSelectionButLoadsTheValues)
{
    // "default" is the name a start-up state carries, but no preset is selected by it, so it must
    // act like an unknown name: program 9 stays current while the values still load.
    for (const char* name : { "No Such Preset", "default" })
    {
        VellumarkAudioProcessor processor;
        processor.setCurrentProgram (9);
        setStateText (processor, juce::String ("{\"presetName\": \"") + name + "\", \"userPreset\": false, \"modifiedPreset\": false, \"delay1\": 345.0}");
        EXPECT_EQ (processor.getCurrentProgram(), 9) << name;
        EXPECT_NEAR (plainValue (processor, "delay1"), 345.0f, 1.0e-4f);
        EXPECT_FLOAT_EQ (plainValue (processor, "delay2"), 0.0f); // missing: back to its default
        // The mark follows the text's modifiedPreset entry, false here, even though values were
        // loaded over program 9.
        EXPECT_FALSE (processor.getPresetsLibrary().isModified());
    }
}

TEST_F (PluginState, AUserNameIsOnlySearchedInTheListTheFlagNames)
{
    VellumarkAudioProcessor processor;
    auto& library = processor.getPresetsLibrary();
    // Takes the name of built-in preset 32, so only the userPreset flag can tell the two apart.
    library.addUserPreset ("FX - Vynil", processor.getValueTreeState().copyState());

    setStateText (processor, "{\"presetName\": \"FX - Vynil\", \"userPreset\": false}");
    EXPECT_EQ (library.getCurrentPresetId(), 32);
    // Preset 32 is current at this point and already has the right name; the flag alone must move
    // the selection to 101.
    setStateText (processor, "{\"presetName\": \"FX - Vynil\", \"userPreset\": true}");
    EXPECT_EQ (library.getCurrentPresetId(), 101);
}

TEST_F (PluginState, JunkChangesNothing)
{
    // Covers empty and unparsable text, valid JSON that is not an object, a cut-off object,
    // extreme nesting and sheer size. The last two are well-formed and name a real preset: one
    // nests 5001 objects, the other pads the text past 2 MiB. Loading either would move the
    // selection and show up in the comparison.
    const juce::String junk[] = {
        "",
        "not JSON at all",
        "[1, 2, 3]",
        "42",
        "null",
        "\"presetName\"",
        "{\"presetName\": ",
        juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000),
        "{\"presetName\": \"Delay - Coliseum\", \"x\": " + juce::String::repeatedString ("{\"a\":", 5000) + "1" + juce::String::repeatedString ("}", 5000) + "}",
        "{\"presetName\": \"Delay - Coliseum\", \"pad\": \"" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"}",
    };

    // Moves the state away from the defaults, so that junk which merely reset everything would be
    // noticed too.
    VellumarkAudioProcessor processor;
    processor.setCurrentProgram (12);
    setPlainValue (processor, "delay1", 77.0f);
    const auto before = stateText (processor);

    for (const auto& text : junk)
    {
        setStateText (processor, text);
        EXPECT_EQ (stateText (processor), before) << text.substring (0, 30);
    }

    // Neither call may read the data; converted to an unsigned size, -5 would become a huge
    // length.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (before.toRawUTF8(), -5);
    EXPECT_EQ (stateText (processor), before);
}

TEST_F (PluginState, TheStartUpStateHasItsExactLayout)
{
    VellumarkAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // Keys after the three preset entries follow the parameter state's children: sorted by id.
    const juce::String expected =
        "{\r\n"
        "  \"presetName\": \"default\",\r\n"
        "  \"userPreset\": false,\r\n"
        "  \"modifiedPreset\": false,\r\n"
        "  \"delay1\": 0.0,\r\n  \"delay2\": 0.0,\r\n  \"dryLvl\": 0.0,\r\n  \"dryPan\": 0.0,\r\n"
        "  \"fbBoth\": 0.0,\r\n  \"feedback1\": 0.0,\r\n  \"feedback2\": 0.0,\r\n  \"flange1\": 0.0,\r\n"
        "  \"flange2\": 0.0,\r\n  \"hicut1\": 20000.0,\r\n  \"hicut2\": 20000.0,\r\n  \"inLvl\": 0.0,\r\n"
        "  \"lfo1\": 0.0,\r\n  \"lfo2\": 0.0,\r\n  \"link\": 0.0,\r\n  \"micropitch1\": 0.0,\r\n"
        "  \"micropitch2\": 0.0,\r\n  \"mono\": 0.0,\r\n  \"off1\": 0.0,\r\n  \"off2\": 0.0,\r\n"
        "  \"outLvl\": 0.0,\r\n  \"panLink\": 0.0,\r\n  \"pingPong\": 0.0,\r\n  \"pitch1\": 0.0,\r\n"
        "  \"pitch2\": 0.0,\r\n  \"revLink\": 0.0,\r\n  \"vintage1\": 0.0,\r\n  \"vintage2\": 0.0,\r\n"
        "  \"wetLvl1\": 0.0,\r\n  \"wetLvl2\": 0.0,\r\n  \"wetPan1\": 0.0,\r\n  \"wetPan2\": 0.0\r\n"
        "}";

    // Checked apart from the text, because toString stops at a zero byte and would hide one at the
    // end.
    EXPECT_EQ (block.getSize(), static_cast<size_t> (expected.getNumBytesAsUTF8())); // no terminating zero
    EXPECT_EQ (block.toString(), expected);
}

TEST_F (PluginState, ASaveRightAfterAParameterChangeHoldsTheNewValue)
{
    // The parameter state copies values into its tree on a timer or on demand. No message loop
    // runs between the changes and the save, so the save itself has to fetch them.
    VellumarkAudioProcessor processor;
    setPlainValue (processor, "delay2", 640.0f);
    setPlainValue (processor, "dryPan", -0.5f);

    juce::var json;
    ASSERT_TRUE (juce::JSON::parse (stateText (processor), json).wasOk());
    EXPECT_EQ (static_cast<double> (json["delay2"]), 640.0);
    EXPECT_EQ (static_cast<double> (json["dryPan"]), -0.5);
    EXPECT_TRUE (static_cast<bool> (json["modifiedPreset"]));
}

TEST_F (PluginState, AfterABuiltInPresetUnchangedTextValuesStayStrings)
{
    VellumarkAudioProcessor processor;
    processor.setCurrentProgram (4); // "Micro-pitch - Wet Dry Wet"
    setPlainValue (processor, "delay1", 30.0f);

    const auto text = stateText (processor);
    // Quotes mark a value still held as the preset's text; delay1, set above, is written as a bare
    // number instead.
    EXPECT_TRUE (text.contains ("\"delay2\": \"42.0\"")) << text;
    EXPECT_TRUE (text.contains ("\"wetLvl1\": \"-8.5\""));
    EXPECT_TRUE (text.contains ("\"delay1\": 30.0"));
    EXPECT_TRUE (text.contains ("\"modifiedPreset\": true"));
}

TEST_F (PluginState, AValueThatIsNotAFiniteNumberRestoresAsMissingAndOthersAreClampedIntoRange)
{
    // Each value is put into "pitch1" (-1 to 1 octave, default 0) of a state, after the parameter
    // was moved away from its default: a missing value gives the default.
    struct Case { const char* json; float expected; };
    // 1e999 overflows even a double to infinity and counts as missing, giving 0. 1e300 is a finite
    // double beyond float's range, so it must be clamped to 1 before it is narrowed.
    const Case cases[] = {
        { "\"NaN\"", 0.0f },   { "\"nan\"", 0.0f },   { "\"-nan\"", 0.0f },    { "\"inf\"", 0.0f },
        { "\"-inf\"", 0.0f },  { "\"INF\"", 0.0f },   { "\"Infinity\"", 0.0f }, { "\"-Infinity\"", 0.0f },
        { "1e999", 0.0f },     { "-1e999", 0.0f },    { "\"1e999\"", 0.0f },   { "\"-1e999\"", 0.0f },
        { "1e300", 1.0f },     { "-1e300", -1.0f },   { "\"1e300\"", 1.0f },   { "1e38", 1.0f },
        { "5", 1.0f },         { "-5.0", -1.0f },     { "\"7\"", 1.0f },       { "0.5", 0.5f },
        { "\"-0.25\"", -0.25f }, { "true", 1.0f },    { "\"junk\"", 0.0f },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        auto& processor = *harness.processor;
        harness.set ("pitch1", 0.75f);
        // Lets the module's reader take up 0.75, so the check after the loop proves that the
        // restored value replaced it.
        harness.runSilentBlock();
        // The valid delay1 beside the tested value shows that one bad entry does not stop the rest
        // from loading.
        setStateText (processor, juce::String ("{\"pitch1\": ") + c.json + ", \"delay1\": 100.0}");

        auto* parameter = processor.getValueTreeState().getParameter ("pitch1");
        for (int pass = 0; pass < 2; ++pass) // before and after a block has been processed
        {
            const float normalised = parameter->getValue();
            EXPECT_TRUE (std::isfinite (normalised)) << c.json << " pass " << pass;
            EXPECT_GE (normalised, 0.0f) << c.json;
            EXPECT_LE (normalised, 1.0f) << c.json;
            EXPECT_NEAR (plainValue (processor, "pitch1"), c.expected, 1.0e-6f) << c.json << " pass " << pass;
            EXPECT_NEAR (plainValue (processor, "delay1"), 100.0f, 1.0e-4f) << c.json;
            harness.runSilentBlock();
        }
        // Readers are refreshed by processing a block, hence the check after the loop's blocks.
        EXPECT_NEAR (processor.getModule (0).pitchReader.value, c.expected, 1.0e-6f) << c.json;
    }
}
