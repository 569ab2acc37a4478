/*
 * Opens the file by its path and syncs it; a read-only descriptor is enough for fsync.
 */
#include "platform/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

bool FileSync::flushToDisk (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    const bool synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}
