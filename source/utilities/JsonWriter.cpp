/*
 * Turns a juce::var tree into JSON text by recursion: writeValue picks the form by type and hands
 * arrays and objects to writeArray and writeObject, which call it again for their members. Output
 * goes straight to the stream as it is produced. The indentLevel passed down counts spaces, not
 * levels. Whoever writes a member also writes the indent before it and the comma and line end
 * after it, so a value starts in the middle of a line.
 */
#include "utilities/JsonWriter.h"

#include <cmath>

namespace Utils
{
namespace
{
constexpr int indentSize = 2;
constexpr const char* lineEnd = "\r\n";

void writeSpaces (juce::OutputStream& out, int count)
{
    out.writeRepeatedByte (' ', static_cast<size_t> (count));
}

/** Shortens the text of a double: trailing zeros after the point go (one digit stays), and in the
    exponent form the "+" sign and leading zeros of the exponent go, as does an exponent of zero. */
juce::String trimFloatText (const juce::String& text)
{
    // Works on text such as 1.500000e+07: the mantissa becomes 1.5 and the exponent 7, giving
    // 1.5e7.
    auto mantissa = text;
    juce::String exponent;

    const int e = text.indexOfAnyOf ("eE");
    if (e >= 0)
    {
        mantissa = text.substring (0, e);
        auto digits = text.substring (e + 1);
        juce::String sign;

        if (digits.startsWithChar ('-'))
            sign = "-";
        if (digits.startsWithChar ('-') || digits.startsWithChar ('+'))
            digits = digits.substring (1);

        // An exponent of 00 becomes empty here and is dropped, which is how zero, formatted in the
        // exponent form, ends up as 0.0.
        digits = digits.trimCharactersAtStart ("0");
        if (digits.isNotEmpty())
            exponent = "e" + sign + digits;
    }

    const int point = mantissa.indexOfChar ('.');
    if (point >= 0)
    {
        int end = mantissa.length();
        // Stopping at point + 2 keeps one decimal: 2.000 has its point at index 1, so end stops at
        // 3 and leaves 2.0.
        while (end > point + 2 && mantissa[end - 1] == '0')
            --end;
        mantissa = mantissa.substring (0, end);
    }

    return mantissa + exponent;
}

// Gives the decimals that make 16 significant digits: 15 for 1.5, 13 for 123.456. Expects
// magnitudes between 1.0e-5 and 1.0e6, as formatDouble sends the others to the exponent form.
// Results above 15 are cut to maximumDecimalPlaces there.
int decimalPlacesFor (double magnitude)
{
    if (magnitude < 1.0)
    {
        if (magnitude >= 1.0e-1) return 16;
        if (magnitude >= 1.0e-2) return 17;
        if (magnitude >= 1.0e-3) return 18;
        if (magnitude >= 1.0e-4) return 19;
        return 20;
    }

    if (magnitude < 1.0e1) return 15;
    if (magnitude < 1.0e2) return 14;
    if (magnitude < 1.0e3) return 13;
    if (magnitude < 1.0e4) return 12;
    if (magnitude < 1.0e5) return 11;
    return 10;
}

void writeEscapedChar (juce::OutputStream& out, juce::juce_wchar c)
{
    out << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
}
} // namespace

juce::String JsonWriter::formatDouble (double value)
{
    if (! std::isfinite (value))
        return "null";

    const auto magnitude = std::abs (value);

    // Must come before the cast to int below, which is defined only for values that fit an int.
    // Zero also takes this branch and comes out as 0.0.
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return trimFloatText (juce::String (value, maximumDecimalPlaces, true));

    // Whole numbers keep a decimal, 440 giving 440.0, so that juce::JSON::parse reads them back as
    // doubles and not as integers.
    if (static_cast<double> (static_cast<int> (value)) == value)
        return juce::String (value, 1);

    const int places = juce::jmin (decimalPlacesFor (magnitude), maximumDecimalPlaces);
    return trimFloatText (juce::String (value, places));
}

void JsonWriter::writeString (juce::OutputStream& out, const juce::String& text)
{
    out << '"';

    for (auto t = text.getCharPointer();;)
    {
        const auto c = t.getAndAdvance();

        switch (c)
        {
            // The terminator is the only way out of the loop, and it writes the closing quote.
            case 0:    out << '"'; return;
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\t': out << "\\t"; break;
            case '\r': out << "\\r"; break;
            case '\n': out << "\\n"; break;

            default:
                if (c < 32 || c == 127)
                {
                    writeEscapedChar (out, c);
                }
                else if (c < 127)
                {
                    // The cast selects the stream operator that writes one character.
                    out << static_cast<char> (c);
                }
                else
                {
                    char bytes[8] = {};
                    juce::CharPointer_UTF8 utf8 (bytes);
                    // write moves the utf8 pointer forward, so the output below starts from bytes
                    // itself and takes its length from c: two bytes for é, four for an emoji.
                    utf8.write (c);
                    out.write (bytes, juce::CharPointer_UTF8::getBytesRequiredFor (c));
                }
                break;
        }
    }
}

// Integers are written without a point and doubles with one, so 3 and 3.0 stay distinct types in
// the text. The value must not contain itself, because the recursion ends only where the nesting
// does.
void JsonWriter::writeValue (juce::OutputStream& out, const juce::var& value, int indentLevel)
{
    if (value.isString())
        writeString (out, value.toString());
    else if (value.isVoid() || value.isUndefined())
        out << "null";
    else if (value.isBool())
        out << (static_cast<bool> (value) ? "true" : "false");
    else if (value.isDouble())
        out << formatDouble (static_cast<double> (value));
    else if (value.isInt() || value.isInt64())
        out << value.toString();
    else if (auto* array = value.getArray())
        writeArray (out, *array, indentLevel);
    else if (auto* object = value.getDynamicObject())
        writeObject (out, *object, indentLevel);
    else
        out << "null"; // methods, binary data and other objects have no JSON form
}

void JsonWriter::writeObject (juce::OutputStream& out, juce::DynamicObject& object, int indentLevel)
{
    const auto& properties = object.getProperties();
    // The line end is written even without properties, so an empty object at level 0 spans two
    // lines, while writeArray puts an empty array as [] on one.
    out << '{' << lineEnd;

    for (int i = 0; i < properties.size(); ++i)
    {
        writeSpaces (out, indentLevel + indentSize);
        // Names go through the same escaping as string values, so a quote inside a name can't end
        // it early.
        writeString (out, properties.getName (i).toString());
        out << ": ";
        writeValue (out, properties.getValueAt (i), indentLevel + indentSize);

        if (i < properties.size() - 1)
            out << ',';
        out << lineEnd;
    }

    writeSpaces (out, indentLevel);
    out << '}';
}

void JsonWriter::writeArray (juce::OutputStream& out, const juce::Array<juce::var>& array, int indentLevel)
{
    out << '[';

    if (! array.isEmpty())
    {
        out << lineEnd;

        for (int i = 0; i < array.size(); ++i)
        {
            writeSpaces (out, indentLevel + indentSize);
            writeValue (out, array.getReference (i), indentLevel + indentSize);

            if (i < array.size() - 1)
                out << ',';
            out << lineEnd;
        }

        writeSpaces (out, indentLevel);
    }

    out << ']';
}

void JsonWriter::write (juce::OutputStream& out, const juce::var& value)
{
    writeValue (out, value, 0);
}

juce::String JsonWriter::toString (const juce::var& value)
{
    juce::MemoryOutputStream out (256);
    write (out, value);
    // Decodes the buffer as UTF-8, the encoding writeString produced. The 256 bytes above are only
    // a starting size; the stream grows as needed.
    return out.toUTF8();
}
} // namespace Utils
