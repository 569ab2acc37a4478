/*
 * Checks a named lock that has to hold between objects, threads and processes. The tests take it
 * in this process and, through the "lock" role, in child processes that read commands from
 * standard input and answer with one line each. What ties them together is the scratch folder and
 * the lock name: objects built with the same pair compete for the same lock. The counting tests
 * use an unguarded read and write of a number in a file, so a failure of exclusion shows up as a
 * total that is too low.
 */
#include "common/ChildRoles.h"
#include "common/TestEnvironment.h"
#include "unit/helpers/ScratchFolderTest.h"
#include "settings/SharedDataLock.h"
#include "unit/helpers/TestChild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sys/stat.h>
#include <thread>

namespace
{
const juce::String lockName { "KorvendelTestLock" };

/** Adds one to the number in file, slowly enough that an unguarded writer would lose counts. */
void incrementCounterFile (const juce::File& file)
{
    // A missing file reads as an empty string and so as 0, which lets the first writer start the
    // count without creating the file beforehand.
    const auto value = file.loadFileAsString().getIntValue();
    std::this_thread::yield();
    file.replaceWithText (juce::String (value + 1));
}

/** Child role: a process holding a lock of the given name in the given folder, on command. */
const ChildRoles::Registration lockRole { "lock", [] (const std::vector<std::string>& args) {
    // The folder comes first and the lock name second, the order in which startHolder() passes
    // them.
    if (args.size() < 2)
        return 2;

    SharedDataLock lock { juce::String (args[1]), juce::File (juce::String (args[0])) };
    std::string command;
    // The loop ends when the parent closes the pipe, and the role then returns 0. Each answer ends
    // in std::endl because the parent waits for the line, and text left in the buffer would stall
    // it.
    while (std::getline (std::cin, command))
    {
        if (command == "enter")
            std::cout << (lock.enter() ? "1" : "0") << std::endl;
        else if (command == "try")
            std::cout << (lock.tryEnter() ? "1" : "0") << std::endl;
        else if (command == "exit")
        {
            lock.exit();
            std::cout << "exited" << std::endl;
        }
        else if (command.rfind ("count ", 0) == 0)
        {
            const auto counter = juce::File (juce::String (args[0])).getChildFile ("counter.txt");
            for (int i = 0, n = std::stoi (command.substr (6)); i < n; ++i)
            {
                // The hold lasts for one increment, so the lock is released between rounds and
                // other processes can take their turn in the middle of a count.
                SharedDataLock::ScopedHold hold (lock);
                // Leaving here means "done" is never printed, so a parent that expects it sees the
                // failure.
                if (! hold.isLocked())
                    return 3;
                incrementCounterFile (counter);
            }
            std::cout << "done" << std::endl;
        }
    }
    return 0;
} };

class SharedDataLockTest : public ScratchFolderTest
{
protected:
    TestChild startHolder() { return TestChild ("lock", { folder.getFullPathName().toStdString(), lockName.toStdString() }); }

    /** Whether another thread of this process could take the lock right now. */
    bool freeForAnotherThread()
    {
        // The attempt needs a thread of its own: the thread that holds the lock may enter again,
        // so trying from the caller would succeed even while the lock is held. A successful
        // attempt is undone at once, leaving the state as it was.
        bool got = false;
        std::thread other ([&] {
            SharedDataLock another (lockName, folder);
            got = another.tryEnter();
            if (got)
                another.exit();
        });
        other.join();
        return got;
    }

};
} // namespace

TEST_F (SharedDataLockTest, TwoInstancesInOneProcessExcludeEachOther)
{
    SharedDataLock first (lockName, folder), second (lockName, folder);

    ASSERT_TRUE (first.enter());
    // Starts as true so that the expectation below can hold only if the thread ran and was
    // refused.
    bool secondGotIt = true;
    std::thread other ([&] { secondGotIt = second.tryEnter(); });
    other.join();
    EXPECT_FALSE (secondGotIt);

    first.exit();
    std::thread again ([&] {
        secondGotIt = second.tryEnter();
        if (secondGotIt)
            second.exit();
    });
    again.join();
    EXPECT_TRUE (secondGotIt);
}

TEST_F (SharedDataLockTest, ThreadsCountingUnderTheLockLoseNoCount)
{
    const auto counter = folder.getChildFile ("counter.txt");
    constexpr int perThread = 200;
    std::atomic<bool> allLocked { true };

    auto work = [&] {
        SharedDataLock lock (lockName, folder);
        for (int i = 0; i < perThread; ++i)
        {
            SharedDataLock::ScopedHold hold (lock);
            allLocked = allLocked && hold.isLocked();
            incrementCounterFile (counter);
        }
    };

    std::thread a (work), b (work), c (work);
    a.join();
    b.join();
    c.join();

    EXPECT_TRUE (allLocked);
    EXPECT_EQ (counter.loadFileAsString().getIntValue(), 3 * perThread);
}

TEST_F (SharedDataLockTest, TheHoldingThreadMayEnterAgainAndNeedsAsManyExits)
{
    // Entries are counted per name and not per object: two through lock and one through sameName
    // make three. After one exit on each, one entry is left and other threads stay shut out until
    // the third exit.
    SharedDataLock lock (lockName, folder), sameName (lockName, folder);

    ASSERT_TRUE (lock.enter());
    ASSERT_TRUE (sameName.enter());
    ASSERT_TRUE (lock.tryEnter());

    lock.exit();
    sameName.exit();
    EXPECT_FALSE (freeForAnotherThread());

    lock.exit();
    EXPECT_TRUE (freeForAnotherThread());
}

TEST_F (SharedDataLockTest, AnotherProcessWaitsWhileThisOneHolds)
{
    auto child = startHolder();
    SharedDataLock lock (lockName, folder);

    ASSERT_TRUE (lock.enter());
    EXPECT_EQ (child.request ("try"), "0");

    // One nested hold released, by another object of the same name: the process still holds.
    SharedDataLock other (lockName, folder);
    ASSERT_TRUE (other.enter());
    other.exit();
    EXPECT_EQ (child.request ("try"), "0");

    lock.exit();
    EXPECT_EQ (child.request ("try"), "1");
    // With the child holding the lock, this process is refused both on the thread that held it
    // before and on a new one.
    EXPECT_FALSE (lock.tryEnter());
    EXPECT_FALSE (freeForAnotherThread());

    // A blocked enter returns once the other process lets go.
    std::atomic<bool> entered { false };
    // enter() blocks, so it runs on its own thread while this one tells the child to let go.
    // Called here directly, it would wait for an exit that could no longer be requested.
    std::thread waiter ([&] { entered = lock.enter(); });
    EXPECT_EQ (child.request ("exit"), "exited");
    waiter.join();
    EXPECT_TRUE (entered);
    lock.exit();

    EXPECT_EQ (child.wait(), 0);
}

TEST_F (SharedDataLockTest, ProcessesCountingUnderTheLockLoseNoCount)
{
    auto first = startHolder();
    auto second = startHolder();
    // send() does not wait for the answer, so both children count while the loop below runs. With
    // request() the processes would take turns and never compete.
    ASSERT_TRUE (first.send ("count 150"));
    ASSERT_TRUE (second.send ("count 150"));

    SharedDataLock lock (lockName, folder);
    for (int i = 0; i < 150; ++i)
    {
        SharedDataLock::ScopedHold hold (lock);
        ASSERT_TRUE (hold.isLocked());
        incrementCounterFile (folder.getChildFile ("counter.txt"));
    }

    EXPECT_EQ (first.readLine(), "done");
    EXPECT_EQ (second.readLine(), "done");
    // Three processes with 150 increments each give 450. Both "done" lines are read first, so no
    // child is still writing.
    EXPECT_EQ (folder.getChildFile ("counter.txt").loadFileAsString().getIntValue(), 450);
}

TEST_F (SharedDataLockTest, LockFileIsPrivateToTheUser)
{
    SharedDataLock lock (lockName, folder);
    ASSERT_TRUE (lock.enter());
    lock.exit();

    struct stat info {};
    // lstat reports on the entry itself, so a symbolic link here would fail the regular file check
    // instead of passing with its target's data.
    ASSERT_EQ (::lstat (lock.getLockFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (lock.getLockFile().getParentDirectory(), folder);
}

TEST_F (SharedDataLockTest, PlantedLinkAtTheLockFileIsNotFollowed)
{
    const auto victim = folder.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep"));
    SharedDataLock lock (lockName, folder);
    // The lock is built first because it is what knows the path where the link has to go.
    ASSERT_TRUE (victim.createSymbolicLink (lock.getLockFile(), true));

    EXPECT_FALSE (lock.enter());
    EXPECT_FALSE (lock.tryEnter());
    EXPECT_EQ (victim.loadFileAsString(), "keep");
    EXPECT_FALSE (freeForAnotherThread()); // the same link stops every object of the name
}

TEST_F (SharedDataLockTest, WithoutAPrivateFolderTheLockIsNeverTaken)
{
    SharedDataLock lock (lockName, juce::File());
    EXPECT_EQ (lock.getLockFile(), juce::File());
    EXPECT_FALSE (lock.enter());

    SharedDataLock::ScopedHold hold (lock);
    EXPECT_FALSE (hold.isLocked());
}

TEST_F (SharedDataLockTest, HolderThatIsKilledReleasesTheLock)
{
    auto child = startHolder();
    ASSERT_EQ (child.request ("enter"), "1");
    SharedDataLock lock (lockName, folder);
    EXPECT_FALSE (lock.tryEnter());

    child.kill();
    // tryEnter() does not wait, so the lock must already be free when kill() returns, although the
    // child never ran exit().
    ASSERT_TRUE (lock.tryEnter());
    lock.exit();
}
