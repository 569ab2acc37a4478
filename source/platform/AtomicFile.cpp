/*
 * Writes the new content to a temporary file beside the target and renames it into place, so that
 * the target changes in one step. The flag ok carries the outcome along: after a failure the later
 * steps are skipped, except for the close and the removal of the temporary file.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;

        // write may take fewer bytes than asked: if 4 of 10 are taken, the loop goes on at byte 4
        // with 6 left.
        data += written;
        numBytes -= static_cast<size_t> (written);
    }
    return true;
}
} // namespace

bool AtomicFile::replaceContent (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || (data == nullptr && numBytes > 0))
        return false;

    const auto targetPath = target.getFullPathName().toStdString();
    std::string tempPath = target.getParentDirectory().getChildFile ("." + target.getFileName() + ".tmp-XXXXXX")
                               .getFullPathName().toStdString();

    // mkostemp replaces the X characters in place, so the path must be a writable string.
    const int fd = ::mkostemp (tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat existing {};
    bool ok = true;
    if (::stat (targetPath.c_str(), &existing) == 0 && S_ISREG (existing.st_mode))
        ok = ::fchmod (fd, existing.st_mode & 07777) == 0;

    ok = ok && writeAll (fd, static_cast<const char*> (data), numBytes) && ::fsync (fd) == 0;
    // The close stands first in the expression so that it also runs after a failure.
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (tempPath.c_str(), targetPath.c_str()) == 0;

    if (! ok)
        ::unlink (tempPath.c_str());

    return ok;
}
