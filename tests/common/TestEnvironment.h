#pragma once

#include <string>

namespace TestEnvironment
{
/** Creates a scratch folder of this test process and points HOME, TMPDIR and the XDG folders into
    it, so that no test ever touches the real home or temp folder. Call before JUCE starts. */
void setUpScratchFolders();

/** The scratch folder of this test process (empty before setUpScratchFolders). */
const std::string& scratchRoot();

/** Removes the scratch folder, unless KORVENDEL_KEEP_SCRATCH is set. */
void removeScratchFolders();

/** Installs an X error handler that logs and carries on: under a bare X server without a window
    manager Xlib's default handler would end the process when JUCE sets a window property. */
void installTolerantXErrorHandler();
} // namespace TestEnvironment
