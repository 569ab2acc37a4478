#pragma once

#include <juce_core/juce_core.h>

/** Replacing a file's whole content so that readers see either the old file or the new one, never
    a part: the data goes into a temporary file in the same folder, which is synced to the disk and
    then renamed over the target. */
struct AtomicFile
{
    /** True when the target holds exactly the given bytes afterwards. On any failure (a short or
        failed write, a full disk, no room in the folder) the old file is left as it was and the
        temporary file is removed. A new file gets mode 0600; a replaced one keeps its mode. */
    static bool replaceContent (const juce::File& target, const void* data, size_t numBytes);
};
