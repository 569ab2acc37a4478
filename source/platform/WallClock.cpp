/*
 * Reads the system's real-time clock in whole milliseconds: 5 s and 1999999 ns give 5001.
 */
#include "platform/WallClock.h"

#include <time.h>

juce::uint64 WallClock::nowMs()
{
    timespec now {};
    if (::clock_gettime (CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0)
        return 0;

    return static_cast<juce::uint64> (now.tv_sec) * 1000u + static_cast<juce::uint64> (now.tv_nsec / 1000000);
}
