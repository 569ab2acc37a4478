#pragma once

#include <juce_core/juce_core.h>

/** Durable file writes. */
struct FileSync
{
    /** Asks the operating system to put a closed file's data on disk (fsync), so that a file
        renamed over another one afterwards never turns up empty after a power cut. True when the
        data was written out. */
    static bool flushToDisk (const juce::File& file);
};
