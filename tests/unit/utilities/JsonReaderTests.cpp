/*
 * Exercises the reader on strings, raw bytes and files. Text that is too deep, too long or
 * malformed must fail and leave the output void. The depth count runs on unparsed text, so it also
 * has to give a definite number for broken JSON. The file test builds its own folder under the
 * temp directory and removes it at the end.
 */
#include "utilities/JsonReader.h"

#include <gtest/gtest.h>

using Utils::JsonReader;

namespace
{
juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times);
}
} // namespace

TEST (JsonReader, NestingDepthIgnoresBracketsInsideStrings)
{
    // Depth is the deepest point reached, and surplus closers must not take the count below zero:
    // for []]]][[ it goes 1, 0, stays at 0, then 1, 2.
    const struct
    {
        const char* text;
        int depth;
    } cases[] = {
        { "", 0 },
        { "{}", 1 },
        { "{\"a\": [1, {\"b\": []}]}", 4 },
        { "{\"a\": \"[[[[{{{{\"}", 1 },
        { "{\"a\": \"\\\"[[[[\"}", 1 },
        { "['\"', [[", 3 },
        { "{\"a\": '[[[['}", 1 },
        { "[]]]][[", 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JsonReader::measureNestingDepth (c.text), c.depth) << c.text;
}

TEST (JsonReader, RefusesInputBeyondItsLimitsWithoutParsing)
{
    // 32 levels pass and 33 fail, which pins the default depth limit. The long-string row is 1 MiB
    // of x plus nine characters of wrapping at depth 1, so its size is what refuses it.
    const struct
    {
        juce::String text;
        bool accepted;
    } cases[] = {
        { "{\"a\": 1}", true },
        { repeated ("[", 32) + repeated ("]", 32), true },
        { repeated ("[", 33) + repeated ("]", 33), false },
        { repeated ("[", 200000), false }, // would overflow the stack of the framework's parser
        { repeated ("{\"a\":", 100000) + "1" + repeated ("}", 100000), false },
        { "{\"a\": \"" + repeated ("x", 1024 * 1024) + "\"}", false },
        { "not json", false },
        { "{\"a\": }", false },
        { "42", false },
        { "null", false },
    };

    for (const auto& c : cases)
    {
        // Starting from a non-void value shows that a failed parse clears the output.
        juce::var result ("untouched");
        const auto outcome = JsonReader::parse (c.text, result);
        EXPECT_EQ (outcome.wasOk(), c.accepted) << c.text.substring (0, 40);
        if (! c.accepted)
        {
            EXPECT_TRUE (result.isVoid());
        }
    }
}

TEST (JsonReader, ParsesRawBytesAsUtf8)
{
    // The literal is split before the e because the hex escape would otherwise take that letter as
    // another digit.
    const char text[] = "{\"name\": \"Gr\xc3\xbc\xc3\x9f" "e\"}";
    juce::var result;
    ASSERT_TRUE (JsonReader::parse (text, sizeof (text) - 1, result).wasOk());
    EXPECT_EQ (result["name"].toString(), juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")));

    juce::var empty ("untouched");
    EXPECT_TRUE (JsonReader::parse (nullptr, 0, empty).wasOk());
    EXPECT_TRUE (empty.isVoid());
}

TEST (JsonReader, ReadsOnlyRegularFilesWithinTheSizeLimit)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("json-reader");
    // A failed ASSERT returns before the clean-up below, so a folder left by an earlier run has to
    // go first.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    const auto good = folder.getChildFile ("good.json");
    ASSERT_TRUE (good.replaceWithText ("{\"a\": 2}"));
    const auto big = folder.getChildFile ("big.json");
    ASSERT_TRUE (big.replaceWithText ("[" + repeated ("1,", 600) + "1]"));
    const auto link = folder.getChildFile ("link.json");
    ASSERT_TRUE (good.createSymbolicLink (link, true));

    juce::var result;
    EXPECT_TRUE (JsonReader::parseFile (good, result).wasOk());
    EXPECT_EQ (static_cast<int> (result["a"]), 2);
    EXPECT_TRUE (JsonReader::parseFile (link, result).wasOk());
    // The file holds 1 + 1200 + 2 = 1203 characters at depth 1, so of these two limits the 1000 is
    // the one that refuses it.
    EXPECT_TRUE (JsonReader::parseFile (big, result, { 1000, 32 }).failed());
    EXPECT_TRUE (JsonReader::parseFile (folder, result).failed());
    EXPECT_TRUE (JsonReader::parseFile (folder.getChildFile ("missing.json"), result).failed());
    EXPECT_TRUE (JsonReader::parseFile (juce::File ("/dev/zero"), result).failed());

    folder.deleteRecursively();
}
