/*
 * Pins the exact text the writer produces, from single doubles up to nested objects, and then
 * feeds some of it to JUCE's own parser to show that nothing is lost on the way back. The layout
 * checks compare whole strings, so a change to indentation, line endings or property order shows
 * up as a failure.
 */
#include "utilities/JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>

using Utils::JsonWriter;

TEST (JsonWriter, DoublesHaveAtMostFifteenDecimalsWithTrailingZerosTrimmed)
{
    // Plain notation holds up to 123456.789... and down to 0.0000123..., while 1234567.89... and
    // 0.00000123... switch to an exponent. Fifteen decimals is a ceiling: 12.345678901234567 gets
    // fourteen, which makes sixteen significant digits. A whole number keeps one zero after the
    // point, and NaN and infinity become null because JSON has no way to write them.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "0.0" },
        { 1.0, "1.0" },
        { -32.0, "-32.0" },
        { 364.0, "364.0" },
        { 20000.0, "20000.0" },
        { 0.5, "0.5" },
        { -8.5, "-8.5" },
        { 1.1, "1.1" },
        { 1.01, "1.01" },
        { -2.6000003814697266, "-2.600000381469727" },
        { static_cast<double> (0.18275499f), "0.182754993438721" },
        { 0.12345678901234567, "0.123456789012346" },
        { 0.012345678901234567, "0.012345678901235" },
        { 0.00012345678901234567, "0.000123456789012" },
        { 0.000012345678901234567, "0.000012345678901" },
        { 1.2345678901234567, "1.234567890123457" },
        { 12.345678901234567, "12.34567890123457" },
        { 123456.78901234567, "123456.7890123457" },
        { 1e7, "1.0e7" },
        { 12345678901.0, "1.2345678901e10" },
        { 1234567.8901234567, "1.234567890123457e6" },
        { 0.0000012345678901234567, "1.234567890123457e-6" },
        { -3.7e-27, "-3.7e-27" },
        { 1e40, "1.0e40" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (JsonWriter::formatDouble (c.value), juce::String (c.text)) << c.value;
        // The negated value must give the same digits with the sign flipped, so "-8.5" is expected
        // as "8.5" and "1.0e7" as "-1.0e7". Zero is left out, as are NaN and infinity, whose
        // "null" carries no sign.
        if (c.value != 0.0 && std::isfinite (c.value))
        {
            EXPECT_EQ (JsonWriter::formatDouble (-c.value), (c.text[0] == '-' ? juce::String (c.text + 1) : "-" + juce::String (c.text)));
        }
    }
}

TEST (JsonWriter, AnObjectIsWrittenOnePropertyPerLineWithCrLf)
{
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the reference-counted object, so properties set through the raw
    // pointer afterwards are seen by it, and the pointer stays valid while the var lives.
    juce::var value (object);
    object->setProperty ("presetName", "Hot Shoe");
    object->setProperty ("userPreset", false);
    object->setProperty ("count", 3);
    object->setProperty ("pitch1", 0.25);
    object->setProperty ("empty", juce::var());

    EXPECT_EQ (JsonWriter::toString (value),
               "{\r\n"
               "  \"presetName\": \"Hot Shoe\",\r\n"
               "  \"userPreset\": false,\r\n"
               "  \"count\": 3,\r\n"
               "  \"pitch1\": 0.25,\r\n"
               "  \"empty\": null\r\n"
               "}");
}

TEST (JsonWriter, NestedValuesIndentByTwoPerLevel)
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("a", 1);
    juce::Array<juce::var> list { juce::var (1.5), juce::var ("x") };

    auto* outer = new juce::DynamicObject();
    juce::var value (outer);
    outer->setProperty ("inner", juce::var (inner));
    outer->setProperty ("list", list);
    outer->setProperty ("none", juce::Array<juce::var>());
    outer->setProperty ("nothing", juce::var (new juce::DynamicObject()));

    // Empty containers differ: an empty array closes on the same line, an empty object on a line
    // of its own.
    EXPECT_EQ (JsonWriter::toString (value),
               "{\r\n"
               "  \"inner\": {\r\n"
               "    \"a\": 1\r\n"
               "  },\r\n"
               "  \"list\": [\r\n"
               "    1.5,\r\n"
               "    \"x\"\r\n"
               "  ],\r\n"
               "  \"none\": [],\r\n"
               "  \"nothing\": {\r\n"
               "  }\r\n"
               "}");
}

TEST (JsonWriter, TextIsUtf8AndSurvivesTheFrameworksParser)
{
    const auto name = juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xab \xf0\x9f\x8e\xb8 \"q\" \\ \t\n\x01"));
    auto* object = new juce::DynamicObject();
    juce::var value (object);
    object->setProperty ("name", name);

    const auto text = JsonWriter::toString (value);
    EXPECT_TRUE (text.contains (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xab \xf0\x9f\x8e\xb8")));
    EXPECT_TRUE (text.contains ("\\\"q\\\" \\\\ \\t\\n\\u0001"));

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (text, parsed).wasOk());
    EXPECT_EQ (parsed["name"].toString(), name);
}

TEST (JsonWriter, DoublesReadBackToTheSameFloatParameterValue)
{
    for (float f : { -2.6f, 0.18275499f, -0.41666669f, 12007.0f, 0.05f, -31.6f })
    {
        juce::var parsed;
        // The brackets are needed because this parser accepts just an object or an array at the
        // top level. Rounding at the fifteenth decimal is far finer than the spacing of floats of
        // this size, about 4e-9 near 0.05, so exact equality can be asked for.
        ASSERT_TRUE (juce::JSON::parse ("[" + JsonWriter::formatDouble (f) + "]", parsed).wasOk());
        EXPECT_EQ (static_cast<float> (static_cast<double> (parsed[0])), f);
    }
}
