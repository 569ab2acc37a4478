#pragma once

#include <juce_core/juce_core.h>

/** The wall-clock time, in place of the Windows runtime's _ftime64_s. */
struct WallClock
{
    /** Milliseconds since 1970-01-01 UTC (seconds * 1000 + milliseconds); 0 if the clock is
        before 1970. */
    static juce::uint64 nowMs();
};
