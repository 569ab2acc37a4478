/*
 * Checks the built-in presets on two levels: the trees as the library holds them, and the
 * parameter values after the processor has changed to a program. The expected data sits in
 * constant tables: the names in id order, the twenty ids that open each tree, and four presets
 * written out in full. A preset's id is its index in the library's list, where 0 is "default", so
 * entry i of factoryPresetTable is found at i + 1. Whether a value is stored as text or as a
 * double is part of what is checked.
 */
#include "presets/FactoryPresets.h"
#include "unit/helpers/PresetTestSupport.h"
#include "utilities/SharedConstants.h"
#include "parameters/ProcessorParameters.h"

#include <gtest/gtest.h>

#include <set>

using namespace PresetTestSupport;

namespace
{
// The index in this table is the expected id, for example 14 for "Harmony - Fifth", so inserting a
// name in the middle shifts every program number after it. Names are compared exactly, which is
// why spellings such as "Vynil" must stay as they are.
const char* const presetNames[] = {
    "default",
    "Micro-pitch - '86 Sunset", "Micro-pitch - '86 Night", "Micro-pitch - Fair Shifting",
    "Micro-pitch - Wet Dry Wet", "Micro-pitch - Hot Shoe", "Micro-pitch - Shift Down And Play Yer Guitar",
    "Micro-pitch - Equilibrium", "Micro-pitch - Tell You Later", "Micro-pitch - Wider & Bigger",
    "Micro-pitch - 1984", "Micro-pitch - Pseudo leslie", "Micro-pitch - Rotative",
    "Micro-pitch - Stereo Chorus", "Harmony - Fifth", "Harmony - 4th-6th", "Harmony - Stereoctaver",
    "Harmony - Stereoctavia", "Harmony - Lonely Voice", "Harmony - Eye of Doom",
    "Harmony - Twelve Twenty Four", "Flanger - Immediate Flanger", "Flanger - Caramel Flange",
    "Flanger - Slow and deep", "Flanger - Ned Flanger", "Delay - Coliseum", "Delay - Panoramic Echo",
    "Delay - Memory Lane", "FX - Wobbling Harmony", "FX - Empty Space", "FX - Steel Drums",
    "FX - From Outer Space", "FX - Vynil", "FX - Gravity Well", "FX - Power Up",
    "FX - Shattered Glass", "FX - Mystical Journey", "FX - Galactic Minor", "FX - Meteor Rain",
    "FX - Synthetic Tweet", "FX - Zero Gravity Drops",
};

// These ids must come first in each built-in tree, in this order. What follows them has no fixed
// order: preset 4 goes on with lfo1, lfo2, link, while preset 19 has lfo1, lfo2, off1.
const char* const leadingIds[] = {
    "delay1", "delay2", "dryLvl", "dryPan", "feedback1", "feedback2", "hicut1", "hicut2", "inLvl",
    "micropitch1", "micropitch2", "outLvl", "pitch1", "pitch2", "vintage1", "vintage2", "wetLvl1",
    "wetLvl2", "wetPan1", "wetPan2",
};

/** A preset given in full: children "id value" separated by ", "; text values in quotes, doubles
    bare, "-" for a child without a value. */
struct FullPreset
{
    int id;
    // The order counts, because entry i is compared with child i of the tree.
    const char* children;
};

// The four differ in shape: 28, 20, 31 and 32 children. Quoted values are compared as text, so
// "-8.5" and "-8.50" would not match even though the number is the same.
const FullPreset fullPresets[] = {
    { 4, "delay1 \"21.0\", delay2 \"42.0\", dryLvl \"-2.600000381469727\", dryPan \"0.0\", feedback1 \"0.0\", feedback2 \"0.0\", hicut1 \"12007.0\", hicut2 \"12007.0\", inLvl \"0.0\", micropitch1 \"1.0\", micropitch2 \"1.0\", outLvl \"0.0\", pitch1 \"0.1827549934387207\", pitch2 \"-0.1827549934387207\", vintage1 \"0.0\", vintage2 \"0.0\", wetLvl1 \"-8.5\", wetLvl2 \"-8.5\", wetPan1 \"-1.0\", wetPan2 \"1.0\", lfo1 -, lfo2 -, link \"0.0\", mono 0.0, off1 -, off2 0.0, pingPong -, revLink \"0.0\"" },
    { 14, "delay1 0.0, delay2 0.0, dryLvl \"0.0\", dryPan \"0.0\", feedback1 \"0.0\", feedback2 \"0.0\", hicut1 20000.0, hicut2 \"11695.0\", inLvl \"0.0\", micropitch1 0.0, micropitch2 0.0, outLvl -3.09999942779541, pitch1 -0.4166666865348816, pitch2 0.5833333730697632, vintage1 \"0.0\", vintage2 \"0.0\", wetLvl1 0.0, wetLvl2 0.0, wetPan1 -0.7000000476837158, wetPan2 0.6999999284744263" },
    { 19, "delay1 \"42.0\", delay2 \"85.0\", dryLvl \"-31.60000038146973\", dryPan \"0.0\", feedback1 \"100.0\", feedback2 \"100.0\", hicut1 \"11007.0\", hicut2 \"11007.0\", inLvl \"0.0\", micropitch1 \"0.0\", micropitch2 \"0.0\", outLvl \"-3.09999942779541\", pitch1 \"-1.0\", pitch2 \"-1.0\", vintage1 \"1.0\", vintage2 \"1.0\", wetLvl1 \"-4.69999885559082\", wetLvl2 \"-4.69999885559082\", wetPan1 \"-1.0\", wetPan2 \"1.0\", lfo1 \"0.0\", lfo2 \"0.0\", off1 -, off2 \"0.0\", pingPong \"1.0\", fbBoth \"0.0\", link \"0.0\", mono -, revLink \"0.0\", flange1 -, flange2 -" },
    { 21, "delay1 0.0, delay2 \"0.0\", dryLvl \"-32.0\", dryPan \"0.0\", feedback1 \"0.0\", feedback2 \"0.0\", hicut1 \"13998.0\", hicut2 \"13998.0\", inLvl \"0.0\", micropitch1 \"1.0\", micropitch2 \"1.0\", outLvl 0.0, pitch1 0.2646780014038086, pitch2 -0.2646780014038086, vintage1 \"0.0\", vintage2 \"0.0\", wetLvl1 \"0.0\", wetLvl2 \"0.0\", wetPan1 -1.0, wetPan2 1.0, lfo1 0.0, lfo2 0.0, off1 0.0, off2 \"0.0\", pingPong -, fbBoth 0.0, link \"0.0\", mono -, revLink 1.0, flange1 1.0, flange2 1.0, panLink -" },
};

// Accepts an optional minus, digits, one point and digits again. "-0.5" passes; "5", ".5", "5."
// and "1e-5" do not, nor does an empty text, where no point is found.
bool isDecimalText (const juce::String& text)
{
    const auto body = text.startsWithChar ('-') ? text.substring (1) : text;
    const int point = body.indexOfChar ('.');
    // removeCharacters() drops every point, so "1.2.3" gets past the digit test; the search for a
    // second point is what rejects it.
    return point > 0 && point < body.length() - 1 && body.removeCharacters (".").containsOnly ("0123456789")
        && body.indexOfChar (point + 1, '.') < 0;
}
} // namespace

// GoogleTest builds a new fixture object for each test, so programs and parameter values set by
// one test do not carry over to the next.
class FactoryPresets : public ::testing::Test
{
protected:
    void SetUp() override { freshPresetsFolder(); }
    VellumarkAudioProcessor processor;
};

TEST_F (FactoryPresets, BuiltInListHoldsDefaultThenTheFortyPresetsInTableOrder)
{
    const auto& presets = processor.getPresetsLibrary().getFactoryPresets();
    // Must stop the test on a mismatch, because the loop uses the list's size to index
    // presetNames.
    ASSERT_EQ (presets.size(), std::size (presetNames));

    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].id, static_cast<int> (i));
        EXPECT_EQ (presets[i].name, juce::String (presetNames[i]));
        EXPECT_TRUE (presets[i].state.hasType ("STATE")) << presets[i].name;
    }

    // "default" counts as a program of its own, so the last valid number is numFactoryPresets
    // itself.
    EXPECT_EQ (processor.getNumPrograms(), numFactoryPresets + 1);
    EXPECT_EQ (processor.getProgramName (0), "default");
    EXPECT_EQ (processor.getProgramName (numFactoryPresets), "FX - Zero Gravity Drops");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.getPresetsLibrary().isModified());
    EXPECT_TRUE (processor.getPresetsLibrary().getUserPresets().empty());
}

TEST_F (FactoryPresets, TheFourPresetsGivenInFullHoldExactlyTheirTrees)
{
    const auto& presets = processor.getPresetsLibrary().getFactoryPresets();

    for (const auto& full : fullPresets)
    {
        const auto& tree = presets[static_cast<size_t> (full.id)].state;
        // The quote characters stay on the tokens, and the code below uses them to tell text from
        // doubles.
        const auto children = juce::StringArray::fromTokens (full.children, ",", "\"");
        ASSERT_EQ (tree.getNumChildren(), children.size()) << full.id;

        for (int i = 0; i < children.size(); ++i)
        {
            const auto child = tree.getChild (i);
            // The blank after each comma is still there and would end up as an empty id. After
            // trimming, delay2 "42.0" splits at its first blank into the id delay2 and the value
            // "42.0" with its quotes.
            const auto entry = children[i].trim();
            const auto id = entry.upToFirstOccurrenceOf (" ", false, false);
            const auto value = entry.fromFirstOccurrenceOf (" ", false, false);
            const auto where = juce::String (full.id) + " " + id;

            EXPECT_TRUE (child.hasType (StateIds::PARAM)) << where;
            // A child without a value has the id as its one property; a value property that is
            // present but empty would be counted and fail.
            EXPECT_EQ (child.getNumProperties(), value == "-" ? 1 : 2) << where;
            EXPECT_EQ (child.getProperty (StateIds::id).toString(), id) << where;

            const auto stored = child.getProperty (StateIds::value);
            if (value == "-")
            {
                EXPECT_FALSE (child.hasProperty (StateIds::value)) << where;
            }
            else if (value.startsWithChar ('"'))
            {
                // The type is checked on its own, since toString() would turn a stored double into
                // text as well and hide the difference.
                EXPECT_TRUE (stored.isString()) << where;
                EXPECT_EQ (stored.toString(), value.unquoted()) << where;
            }
            else
            {
                EXPECT_TRUE (stored.isDouble()) << where;
                EXPECT_EQ (static_cast<double> (stored), value.getDoubleValue()) << where;
            }
        }
    }
}

TEST_F (FactoryPresets, EveryPresetHasTheSharedShapeAndNamesRealParameters)
{
    const auto& presets = processor.getPresetsLibrary().getFactoryPresets();
    std::set<juce::String> idsUsed;
    size_t totalBytes = 0;

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        totalBytes += factoryPresetTable[i].size;
        // The library's list has "default" in front, so table entry 0 is compared through list
        // entry 1.
        const auto& tree = presets[static_cast<size_t> (i + 1)].state;
        const auto name = presets[static_cast<size_t> (i + 1)].name;

        EXPECT_EQ (tree.getNumProperties(), 0) << name;
        EXPECT_GE (tree.getNumChildren(), 20) << name;
        EXPECT_LE (tree.getNumChildren(), ProcessorParameters::numParameters) << name;

        std::set<juce::String> seen;
        for (int c = 0; c < tree.getNumChildren(); ++c)
        {
            const auto child = tree.getChild (c);
            const auto id = child.getProperty (StateIds::id).toString();
            EXPECT_TRUE (child.hasType (StateIds::PARAM)) << name;
            EXPECT_EQ (child.getNumChildren(), 0) << name;
            EXPECT_NE (processor.getValueTreeState().getParameter (id), nullptr) << name << " " << id;
            // insert() reports false for an id that is already in the set, which means that this
            // tree holds the parameter twice.
            EXPECT_TRUE (seen.insert (id).second) << name << " repeats " << id;
            idsUsed.insert (id);

            // Only the opening twenty have a fixed place; a later child may be any parameter not
            // yet seen in this tree.
            if (c < 20)
            {
                EXPECT_EQ (id, juce::String (leadingIds[c])) << name;
            }

            if (child.hasProperty (StateIds::value))
            {
                const auto value = child.getProperty (StateIds::value);
                EXPECT_TRUE (value.isDouble() || (value.isString() && isDecimalText (value.toString())))
                    << name << " " << id << " " << value.toString();
            }
        }
    }

    // Each id was found to be a real parameter above, so equal counts mean that every parameter
    // appears in at least one preset.
    EXPECT_EQ (idsUsed.size(), static_cast<size_t> (ProcessorParameters::numParameters));
    // A rough bound on the table's total size, not an exact figure: it fails if many entries are
    // emptied or grow far beyond their usual length.
    EXPECT_GT (totalBytes, 30000u);
    EXPECT_LT (totalBytes, 60000u);
}

TEST_F (FactoryPresets, TheTableHoldsItsKnownMixOfChildrenAndValueForms)
{
    // The built-in table as a whole: how many presets hold every id, how many all but one (never
    // "panLink"), the sizes of the shorter ones, and how the values are stored.
    int withAll = 0, withAllButOne = 0, shorter = 0, children = 0, withoutValue = 0, texts = 0, doubles = 0;
    // Sizes allowed for trees that lack more than one parameter; 20 is a tree with nothing but the
    // leading ids.
    const std::set<int> shorterSizes { 20, 25, 28, 29 };

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& tree = processor.getPresetsLibrary().getFactoryPresets()[static_cast<size_t> (i + 1)].state;
        const auto size = tree.getNumChildren();
        children += size;

        if (size == ProcessorParameters::numParameters)
            ++withAll;
        else if (size == ProcessorParameters::numParameters - 1)
        {
            ++withAllButOne;
            EXPECT_FALSE (tree.getChildWithProperty (StateIds::id, "panLink").isValid()) << i + 1;
        }
        else
        {
            ++shorter;
            EXPECT_EQ (shorterSizes.count (size), 1u) << i + 1 << " has " << size;
        }

        // A child whose value is neither text nor double adds to none of the three counters, so
        // the sums at the end would no longer agree.
        for (const auto& child : tree)
        {
            if (! child.hasProperty (StateIds::value))
                ++withoutValue;
            else if (child.getProperty (StateIds::value).isString())
                ++texts;
            else if (child.getProperty (StateIds::value).isDouble())
                ++doubles;
        }
    }

    // The numbers check each other: 11 + 19 + 10 gives the 40 presets, and 84 + 959 + 151 gives
    // the 1194 children. With 32 parameters the first two groups hold 11 * 32 + 19 * 31 = 941
    // children, which leaves 253 for the ten shorter trees.
    EXPECT_EQ (withAll, 11);
    EXPECT_EQ (withAllButOne, 19);
    EXPECT_EQ (shorter, 10);
    EXPECT_EQ (children, 1194);
    EXPECT_EQ (withoutValue, 84);
    EXPECT_EQ (texts, 959);
    EXPECT_EQ (doubles, 151);
}

// The values set first are normalised, from 0 to 1. A default above 0.5 is moved to 0.1 and any
// other to 0.9, so each parameter starts at least 0.4 away from its default and cannot pass by
// having stayed put.
TEST_F (FactoryPresets, SelectingAPresetThatOmitsParametersSetsThemToTheirDefaults)
{
    // Move every parameter away from its default first.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue() > 0.5f ? 0.1f : 0.9f);

    processor.setCurrentProgram (14); // "Harmony - Fifth": the first twenty parameters only

    // These twelve are the ids missing from preset 14; with the twenty leading ones they make up
    // the full set. Their defaults can only come from the load, since they were moved away before
    // it.
    for (const char* id : { "mono", "link", "revLink", "panLink", "pingPong", "fbBoth", "lfo1", "lfo2",
                            "off1", "off2", "flange1", "flange2" })
        EXPECT_FLOAT_EQ (plainValue (processor, id), defaultValue (processor, id)) << id;

    // Covers both stored forms: pitch2 is a double in this preset, hicut2 a text. The wider
    // tolerance for hicut2 allows for float rounding in a range that reaches 20000.
    EXPECT_NEAR (plainValue (processor, "pitch2"), 0.5833333730697632f, 1.0e-6f);
    EXPECT_NEAR (plainValue (processor, "hicut2"), 11695.0f, 0.5f);
    EXPECT_NEAR (plainValue (processor, "outLvl"), -3.1f, 1.0e-4f);
    EXPECT_EQ (processor.getCurrentProgram(), 14);
    EXPECT_FALSE (processor.getPresetsLibrary().isModified());
}

TEST_F (FactoryPresets, AProgramChangeLoadsThePresetAndZeroLoadsNothing)
{
    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_FALSE (processor.getPresetsLibrary().isModified());
    EXPECT_NEAR (plainValue (processor, "delay2"), 20.0f, 1.0e-4f);

    setPlainValue (processor, "delay2", 300.0f);
    processor.getValueTreeState().copyState(); // brings the tree up to date: the preset is now modified
    EXPECT_TRUE (processor.getPresetsLibrary().isModified());

    // Program 0 leaves everything alone: the edited 300 stays and 7 remains current, instead of
    // "default" being loaded over the user's change.
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_NEAR (plainValue (processor, "delay2"), 300.0f, 1.0e-4f);

    // The numbers just outside both ends, and 101, which is the id of the first user preset but
    // not a program number.
    for (int outOfRange : { -1, numFactoryPresets + 1, 101 })
    {
        processor.setCurrentProgram (outOfRange);
        EXPECT_EQ (processor.getCurrentProgram(), 7);
    }
}

TEST_F (FactoryPresets, LoadingAPresetDoesNotMarkItModified)
{
    // Starts at 1 because program 0 loads nothing and would only repeat the state before it.
    for (int program = 1; program <= numFactoryPresets; ++program)
    {
        processor.setCurrentProgram (program);
        processor.getValueTreeState().copyState(); // what the parameter state's timer would flush
        EXPECT_FALSE (processor.getPresetsLibrary().isModified()) << processor.getProgramName (program);
    }
}
