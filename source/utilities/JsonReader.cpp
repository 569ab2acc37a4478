/*
 * Takes untrusted JSON through a chain of narrowing checks: a file is read into bytes, bytes
 * become a string, and the string alone reaches juce::JSON::parse. Each stage checks the size in
 * its own form before passing the input on, and the nesting depth is measured once, on the string.
 * Every entry point voids the caller's result first, so a failure at any stage leaves no old value
 * behind.
 */
#include "utilities/JsonReader.h"

#include <filesystem>

namespace Utils
{
// Scans once with a counter instead of recursing, so deep input costs no stack here. For
// [{"a":"]"}] the quoted bracket is skipped and the answer is 2.
int JsonReader::measureNestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    juce::juce_wchar quote = 0;

    for (auto t = text.getCharPointer();;)
    {
        const auto c = t.getAndAdvance();
        if (c == 0)
            break;

        if (quote != 0)
        {
            if (c == '\\')
            {
                // Steps over the escaped character, so an escaped quote doesn't end the string. A
                // text that ends in a backslash stops here instead of being read past its
                // terminator.
                if (t.getAndAdvance() == 0)
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }

        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                break;

            case '{':
            case '[':
                deepest = juce::jmax (deepest, ++depth);
                break;

            case '}':
            case ']':
                // Held at 0 so that stray closing brackets can't offset later opening ones: ]][[
                // measures 2, not 0.
                depth = juce::jmax (0, depth - 1);
                break;

            default:
                break;
        }
    }

    return deepest;
}

juce::Result JsonReader::parse (const juce::String& text, juce::var& result, JsonLimits limits)
{
    result = juce::var();

    if (static_cast<size_t> (text.getNumBytesAsUTF8()) > limits.maximumBytes)
        return juce::Result::fail ("JSON text too large");

    if (measureNestingDepth (text) > limits.maximumDepth)
        return juce::Result::fail ("JSON text nested too deeply");

    juce::var parsed;
    const auto parseResult = juce::JSON::parse (text, parsed);
    if (parseResult.failed())
        return parseResult;

    result = parsed;
    return juce::Result::ok();
}

juce::Result JsonReader::parse (const void* data, size_t sizeInBytes, juce::var& result, JsonLimits limits)
{
    result = juce::var();

    if (sizeInBytes > limits.maximumBytes)
        return juce::Result::fail ("JSON text too large");

    if (data == nullptr || sizeInBytes == 0)
        return juce::Result::ok();

    // Reads the caller's memory without copying it. The string overload measures again because the
    // UTF-8 form can be longer than the bytes given, as with UTF-16 input.
    juce::MemoryInputStream in (data, sizeInBytes, false);
    return parse (in.readEntireStreamAsString(), result, limits);
}

juce::Result JsonReader::parseFile (const juce::File& file, juce::var& result, JsonLimits limits)
{
    result = juce::var();

    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    // Tested before opening, since opening a pipe could block. The error code overload reports a
    // missing file as false instead of throwing.
    if (! std::filesystem::is_regular_file (path, error))
        return juce::Result::fail ("not a regular file");

    const auto size = std::filesystem::file_size (path, error);
    if (error || size > limits.maximumBytes)
        return juce::Result::fail ("file too large or unreadable");

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return juce::Result::fail ("cannot open the file");

    // The file may have grown since it was measured: read no more than the limit allows.
    juce::MemoryBlock block;
    // The one extra byte tells a file of exactly the limit, which passes, from a longer one, which
    // the next check refuses.
    in.readIntoMemoryBlock (block, static_cast<ssize_t> (limits.maximumBytes + 1));
    if (block.getSize() > limits.maximumBytes)
        return juce::Result::fail ("file too large");

    return parse (block.getData(), block.getSize(), result, limits);
}
} // namespace Utils
