#pragma once

#include "platform/SystemFolders.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The named lock that guards the files shared by the user's running instances (the shared
    instance table, the settings file, the user preset files).

    It excludes every other holder of the same name: other threads of this process (also through
    other SharedDataLock objects of that name, as several plug-in instances in one host have) and
    other processes of the same user. A thread that holds it may enter it again; each enter that
    succeeded needs its own exit on that thread.

    Inside the process the lock is a recursive mutex shared by all objects of the same name; between
    processes it is an advisory lock (flock) on a file with mode 0600 in the user's private runtime
    folder, never in a folder that other users can write to. */
class SharedDataLock
{
public:
    /** A lock named name, whose lock file lies in folder (the private runtime folder by default). */
    explicit SharedDataLock (const juce::String& name,
                             const juce::File& folder = SystemFolders::getPrivateRuntimeFolder());
    ~SharedDataLock();

    /** Waits, without a time limit, until the lock is held by the calling thread. False when the
        lock file can't be opened or locked; nothing is then held. */
    bool enter();

    /** Takes the lock only when that needs no wait; false when another holder has it or the lock
        file can't be used. */
    bool tryEnter();

    /** Releases one successful enter of the calling thread. */
    void exit();

    /** The file whose lock excludes other processes (empty when there is no private folder). */
    juce::File getLockFile() const;

    /** Holds the lock for its own lifetime, when it could be taken. */
    class ScopedHold
    {
    public:
        explicit ScopedHold (SharedDataLock& lockToHold);
        ~ScopedHold();

        /** True when the lock was obtained. */
        bool isLocked() const noexcept { return locked; }

    private:
        SharedDataLock& lock;
        bool locked;

        JUCE_DECLARE_NON_COPYABLE (ScopedHold)
    };

    struct Shared;

private:
    bool acquire (bool wait);

    juce::File lockFile;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedDataLock)
};
