#pragma once

#include <juce_core/juce_core.h>

namespace Utils
{
/** How much JSON text from outside is accepted before it reaches the framework's parser. */
struct JsonLimits
{
    /** Longest accepted input in bytes. Our own texts are a few kilobytes. */
    size_t maximumBytes = 1024 * 1024;
    /** Deepest accepted nesting of objects and arrays; our own texts use one level. */
    int maximumDepth = 32;
};

/** Bounded JSON parsing for text that comes from outside (host state, preset files, the settings
    file). juce::JSON::parse recurses once per nesting level without any limit, so deeply nested
    input would overflow the stack; this checks the size and the nesting depth first and only then
    hands the text to the framework's parser. */
class JsonReader
{
public:
    /** Parses UTF-8 text with juce::JSON::parse (an object or an array at the top level). Fails,
        leaving result void, when the input is too large, too deep or not JSON. Empty text gives
        success with a void result, as the framework's parser does. */
    static juce::Result parse (const void* data, size_t sizeInBytes, juce::var& result, JsonLimits limits = JsonLimits());
    static juce::Result parse (const juce::String& text, juce::var& result, JsonLimits limits = JsonLimits());

    /** Reads and parses a regular file (links to one are followed); anything else (folders, pipes,
        devices), an unreadable or oversized file fails without being read. */
    static juce::Result parseFile (const juce::File& file, juce::var& result, JsonLimits limits = JsonLimits());

    /** The deepest nesting of objects and arrays as the framework's parser would reach it before
        any syntax error: brackets inside string constants (double or single quoted, with
        backslash escapes) do not count. */
    static int measureNestingDepth (const juce::String& text);
};
} // namespace Utils
