#pragma once

#include <juce_core/juce_core.h>

/** Process ids and liveness, in place of the Windows process calls. */
struct ProcessInfo
{
    /** The id of the current process. */
    static juce::uint32 getCurrentProcessId();

    /** True while a process with this id exists, also when it belongs to another user (whom we
        may not signal). Id 0 and ids beyond the range of pid_t never run. */
    static bool isProcessRunning (juce::uint32 processId);
};
