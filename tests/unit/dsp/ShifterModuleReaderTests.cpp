// A shifter module's readers: one for each of its parameters, registered in the link groups in
// update order.
#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <set>

TEST (ShifterModuleReaders, EachParameterHasOneReaderAndTheLinkKeysFollowTheUpdateOrder)
{
    ProcessorHarness h;
    auto& processor = *h.processor;
    auto& groups = processor.getLinkGroups();

    for (int index = 0; index < 2; ++index)
    {
        auto& module = processor.getModule (index);
        const auto suffix = juce::String (static_cast<int> (module.moduleNumber));

        // Every parameter of the module, and nothing else, has exactly one reader.
        std::set<const juce::RangedAudioParameter*> bound;
        for (const auto& entry : module.readerTable)
        {
            ASSERT_NE (entry.reader->parameter, nullptr) << entry.id;
            EXPECT_EQ (entry.reader->parameter, processor.getValueTreeState().getParameter (entry.id + suffix)) << entry.id;
            EXPECT_TRUE (bound.insert (entry.reader->parameter).second) << entry.id << " has a second reader";
        }
        int moduleParameters = 0;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->getParameterID().endsWith (suffix))
                {
                    ++moduleParameters;
                    EXPECT_EQ (bound.count (ranged), 1u) << ranged->getParameterID() << " has no reader";
                }
        EXPECT_EQ (moduleParameters, 11);
        EXPECT_EQ (bound.size(), 11u);

        // The link-group key of a reader is its position in the table, with the table's mask.
        int key = 0;
        auto linked = module.linkedReaders.begin();
        for (const auto& entry : module.readerTable)
        {
            ASSERT_NE (linked, module.linkedReaders.end());
            EXPECT_EQ (*linked++, entry.reader) << entry.id;
            ASSERT_EQ (groups.groups.count (key), 1u);
            EXPECT_TRUE (groups.groups.at (key).contains (entry.reader)) << entry.id;
            EXPECT_EQ (groups.groups.at (key).mirrorMask, entry.mirrorMask) << entry.id;
            ++key;
        }
    }

    // The keys name the same parameter in both modules: delay 0 ... flange 10, pitch mirrored
    // under reverse link, the wet pan under reverse link and pan link.
    const char* expectedOrder[] = { "delay", "pitch", "wetLvl", "wetPan", "feedback", "hicut",
                                    "lfo", "micropitch", "vintage", "off", "flange" };
    int key = 0;
    for (const auto& entry : processor.getModule (0).readerTable)
    {
        EXPECT_STREQ (entry.id, expectedOrder[key]);
        const juce::uint8 mask = key == 1 ? 4 : key == 3 ? 12 : 0;
        EXPECT_EQ (entry.mirrorMask, mask) << entry.id;
        ++key;
    }
}
