#include "settings/SharedDataLock.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

/** What all lock objects of one name in this process share: the mutex that orders the threads, and
    the open lock file with its hold count (touched only by the thread that owns the mutex). */
struct SharedDataLock::Shared
{
    std::recursive_mutex mutex;
    int depth = 0;
    int fd = -1;
};

namespace
{
std::shared_ptr<SharedDataLock::Shared> sharedStateFor (const juce::String& key)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<SharedDataLock::Shared>> registry;

    const std::lock_guard<std::mutex> guard (registryMutex);
    auto& entry = registry[key.toStdString()];

    if (auto existing = entry.lock())
        return existing;

    auto created = std::make_shared<SharedDataLock::Shared>();
    entry = created;
    return created;
}

/** Opens the lock file without following a link and checks that it is a plain file of ours. */
int openLockFile (const juce::File& file)
{
    if (file == juce::File())
        return -1;

    int fd = -1;
    do
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return -1;

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

bool lockFileDescriptor (int fd, bool wait)
{
    for (;;)
    {
        if (::flock (fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
            return true;

        if (errno != EINTR)
            return false;
    }
}
} // namespace

SharedDataLock::SharedDataLock (const juce::String& name, const juce::File& folder)
    : lockFile (folder == juce::File() ? juce::File() : folder.getChildFile (name + ".lock"))
{
    // Objects without a lock file still share their mutex by name.
    shared = sharedStateFor (lockFile == juce::File() ? "\n" + name : lockFile.getFullPathName());
}

SharedDataLock::~SharedDataLock() = default;

juce::File SharedDataLock::getLockFile() const
{
    return lockFile;
}

bool SharedDataLock::enter()
{
    return acquire (true);
}

bool SharedDataLock::tryEnter()
{
    return acquire (false);
}

bool SharedDataLock::acquire (bool wait)
{
    if (wait)
        shared->mutex.lock();
    else if (! shared->mutex.try_lock())
        return false;

    if (shared->depth == 0)
    {
        const int fd = openLockFile (lockFile);

        if (fd < 0 || ! lockFileDescriptor (fd, wait))
        {
            if (fd >= 0)
                ::close (fd);

            shared->mutex.unlock();
            return false;
        }

        shared->fd = fd;
    }

    ++shared->depth;
    return true;
}

void SharedDataLock::exit()
{
    jassert (shared->depth > 0);
    if (shared->depth <= 0)
        return;

    if (--shared->depth == 0)
    {
        ::flock (shared->fd, LOCK_UN);
        ::close (shared->fd);
        shared->fd = -1;
    }

    shared->mutex.unlock();
}

SharedDataLock::ScopedHold::ScopedHold (SharedDataLock& lockToHold)
    : lock (lockToHold), locked (lockToHold.enter())
{
}

SharedDataLock::ScopedHold::~ScopedHold()
{
    if (locked)
        lock.exit();
}
