/*
 * Gives the current process id and tests whether another id is in use by sending signal 0, which
 * checks the target without delivering anything.
 */
#include "platform/ProcessInfo.h"

#include <cerrno>
#include <limits>
#include <signal.h>
#include <unistd.h>

juce::uint32 ProcessInfo::getCurrentProcessId()
{
    return static_cast<juce::uint32> (::getpid());
}

bool ProcessInfo::isProcessRunning (juce::uint32 processId)
{
    // 0 and negative values would address process groups, not one process.
    if (processId == 0 || processId > static_cast<juce::uint32> (std::numeric_limits<pid_t>::max()))
        return false;

    if (::kill (static_cast<pid_t> (processId), 0) == 0)
        return true;

    // Any error other than EPERM, such as ESRCH, counts as not running.
    return errno == EPERM;
}
