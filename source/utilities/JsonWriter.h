#pragma once

#include <juce_core/juce_core.h>

namespace Utils
{
/** The one JSON writer of the plug-in: every JSON text it writes (plug-in state, user preset files,
    settings file) comes from here, so they all share one layout.

    Layout: multi-line, two spaces of indent per level starting at level 0, lines ending in "\r\n",
    no new-line after the closing bracket. Doubles have at most 15 decimals with trailing zeros
    trimmed (always one digit after the point: 2.0, -2.6000003814697266 as -2.600000381469727);
    very large or small magnitudes use the short exponent form (1.0e7, 1.5e-6); NaN and infinities
    become null. Text is written as UTF-8; only quotes, backslashes and control characters are
    escaped. (JUCE 7's own writer escapes every non-ASCII character as \u surrogate pairs, which
    its parser does not join back together, so names with such characters would not survive.) */
class JsonWriter
{
public:
    /** The whole text of a value. */
    static juce::String toString (const juce::var& value);

    /** Writes a value at indent level 0. */
    static void write (juce::OutputStream& out, const juce::var& value);

    /** The text of one double as the writer puts it. */
    static juce::String formatDouble (double value);

    /** The most decimals a double gets. */
    static constexpr int maximumDecimalPlaces = 15;

    /** Writes an object property's name or a string value, quotes included. */
    static void writeString (juce::OutputStream& out, const juce::String& text);

private:
    static void writeValue (juce::OutputStream& out, const juce::var& value, int indentLevel);
    static void writeObject (juce::OutputStream& out, juce::DynamicObject& object, int indentLevel);
    static void writeArray (juce::OutputStream& out, const juce::Array<juce::var>& array, int indentLevel);
};
} // namespace Utils
