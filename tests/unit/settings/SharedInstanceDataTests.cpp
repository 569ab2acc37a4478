/*
 * Checks a table in a shared file where plugin instances of several processes register, and which
 * also limits how often an update check may start. An instance registers when it is constructed
 * and gives its slot up when it is destroyed, so the tests steer the table by the order in which
 * they create and reset objects. Other processes are played by the "instances" role, driven line
 * by line over standard input. Tests either read the file back with readTable() or plant a crafted
 * one with writeTable() before opening an instance. Time comes from a clock that can be fixed
 * separately in this process and in each child, which makes the age limits exact to the
 * millisecond.
 */
#include "common/ChildRoles.h"
#include "common/TestEnvironment.h"
#include "unit/helpers/ScratchFolderTest.h"
#include "platform/WallClock.h"
#include "processor/VellumarkAudioProcessor.h"
#include "settings/SharedInstanceData.h"
#include "unit/helpers/TestChild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using Table = SharedInstanceData::FileLayout;

constexpr juce::uint64 hourMs = 3'600'000;
constexpr juce::uint64 dayMs = 24 * hourMs;
constexpr juce::uint64 baseTime = 1'700'000'000'000; // a fixed "now" for crafted tables

/** Child role: a host process with any number of instances over the table in args[0].
    Commands: "open" (answers the new instance's slot), "close K" (the K-th opened, from 0),
    "try K" (tryStartInterval: 1 or 0), "clock MS" (the time all its instances see; "clock 0"
    returns to the wall clock), "pid". */
const ChildRoles::Registration instancesRole { "instances", [] (const std::vector<std::string>& args) {
    if (args.empty())
        return 2;

    const juce::File folder { juce::String (args[0]) };
    // The clock holds its own reference to this value, so a later "clock" command also reaches
    // instances that are already open, and the value lives as long as any copy of the clock.
    auto fixedTime = std::make_shared<std::atomic<juce::uint64>> (0);
    SharedInstanceData::Clock clock = [fixedTime] { return fixedTime->load() != 0 ? fixedTime->load() : WallClock::nowMs(); };
    std::vector<std::unique_ptr<SharedInstanceData>> instances;

    std::string line;
    while (std::getline (std::cin, line))
    {
        const auto command = juce::String (line).upToFirstOccurrenceOf (" ", false, false);
        const auto argument = juce::String (line).fromFirstOccurrenceOf (" ", false, false);

        if (command == "open")
        {
            instances.push_back (std::make_unique<SharedInstanceData> (folder, clock));
            std::cout << instances.back()->getOwnSlot() << std::endl;
        }
        else if (command == "close")
        {
            // The entry is emptied but not erased, so the numbers of the other instances stay
            // valid. After "open", "close 0", "open", the new instance is number 1.
            instances[(size_t) argument.getIntValue()].reset();
            std::cout << "closed" << std::endl;
        }
        else if (command == "try")
            std::cout << (instances[(size_t) argument.getIntValue()]->tryStartInterval() ? 1 : 0) << std::endl;
        else if (command == "clock")
        {
            fixedTime->store ((juce::uint64) argument.getLargeIntValue());
            std::cout << "ok" << std::endl;
        }
        else if (command == "pid")
            std::cout << ::getpid() << std::endl;
    }
    // Instances still open are destroyed on return and so close in the normal way once the input
    // ends. A test that wants slots left behind has to kill the process instead.
    return 0;
} };

class SharedInstanceDataTest : public ScratchFolderTest
{
protected:
    juce::File sharedFile() const { return folder.getChildFile ("KorvendelShared.dat"); }

    std::unique_ptr<SharedInstanceData> openHere()
    {
        // The clock reads a member of the fixture through this, so an instance must not outlive
        // the fixture. It also means that a change of currentTime takes effect in instances
        // already open.
        return std::make_unique<SharedInstanceData> (folder, [this] {
            const auto fixed = currentTime.load();
            return fixed != 0 ? fixed : WallClock::nowMs();
        });
    }

    TestChild startHost() { return TestChild ("instances", { folder.getFullPathName().toStdString() }); }

    /** The table as the file holds it now (all zero when the file is missing or short). */
    Table readTable() const
    {
        // Zeroed first because a missing or short file leaves it untouched. An expectation of zero
        // therefore does not prove that the file exists; tests that care check the file as well.
        Table table {};
        juce::MemoryBlock bytes;
        if (sharedFile().loadFileAsData (bytes) && bytes.getSize() >= sizeof (table))
            std::memcpy (&table, bytes.getData(), sizeof (table));
        return table;
    }

    void writeTable (const Table& table) const
    {
        // ASSERT_TRUE returns from this helper only, so a failed write is reported while the
        // calling test runs on.
        ASSERT_TRUE (sharedFile().replaceWithData (&table, sizeof (table)));
    }

    static juce::uint32 ownPid() { return (juce::uint32) ::getpid(); }

    /** The id of a process that has ended. */
    static juce::uint32 endedPid()
    {
        // The id is read while the child object still stands for a started process. Once wait()
        // has returned, that process has ended and the id can serve as a dead owner.
        TestChild child ("no-such-role", {});
        const auto pid = (juce::uint32) child.getPid();
        child.wait();
        return pid;
    }

    /** The time that instances of this process see; 0 for the wall clock, which the hosts in
        other processes see too. */
    std::atomic<juce::uint64> currentTime { 0 };
};
} // namespace

TEST_F (SharedInstanceDataTest, FirstInstanceCreatesTheTableAndBecomesMaster)
{
    currentTime = baseTime;
    auto instance = openHere();

    EXPECT_EQ (instance->getFile(), sharedFile());
    // Written as a number and not as sizeof (Table), so a layout of another size does not slip
    // through unnoticed. Processes share this file, and all of them must agree on it.
    EXPECT_EQ (sharedFile().getSize(), 528);
    struct stat info {};
    ASSERT_EQ (::lstat (sharedFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_TRUE (instance->isAvailable());
    EXPECT_EQ (instance->getOwnSlot(), 1);

    const auto table = readTable();
    EXPECT_EQ (table.instanceCount, 1);
    EXPECT_EQ (table.masterSlot, 1);
    // Registering does not count as an update check, so the stamp stays at 0.
    EXPECT_EQ (table.lastCheckTime, 0u);
    // Slot numbers start at 1 and array indexes at 0, so slot n is slots[n - 1]. That leaves 0
    // free to mean "no slot" in getOwnSlot() and "no master" in masterSlot.
    EXPECT_EQ (table.slots[0].processId, ownPid());
    EXPECT_EQ (table.slots[0].registeredTime, baseTime);
    for (int n = 2; n <= 32; ++n)
        EXPECT_EQ (table.slots[n - 1].processId, 0u) << n;
}

TEST_F (SharedInstanceDataTest, InstancesInSeveralProcessesTakeConsecutiveSlots)
{
    auto here = openHere();
    auto hostA = startHost();
    auto hostB = startHost();

    EXPECT_EQ (hostA.request ("open"), "2");
    EXPECT_EQ (hostB.request ("open"), "3");
    EXPECT_EQ (hostA.request ("open"), "4");

    const auto table = readTable();
    EXPECT_EQ (table.instanceCount, 4);
    EXPECT_EQ (table.masterSlot, 1);
    EXPECT_EQ (table.slots[0].processId, ownPid());
    // Slots belong to instances and not to processes: hostA opened the second and the fourth, so
    // its id appears twice.
    EXPECT_EQ (table.slots[1].processId, (juce::uint32) hostA.getPid());
    EXPECT_EQ (table.slots[2].processId, (juce::uint32) hostB.getPid());
    EXPECT_EQ (table.slots[3].processId, (juce::uint32) hostA.getPid());
}

TEST_F (SharedInstanceDataTest, MasterIsNotHandedOnButGoesToTheNextRegistration)
{
    auto host = startHost();
    EXPECT_EQ (host.request ("open"), "1");
    auto second = openHere();
    EXPECT_EQ (second->getOwnSlot(), 2);

    EXPECT_EQ (host.request ("close 0"), "closed");
    auto table = readTable();
    EXPECT_EQ (table.instanceCount, 1);
    // The instance in slot 2 is still registered but is not promoted; the role stays empty until
    // someone registers.
    EXPECT_EQ (table.masterSlot, 0);
    EXPECT_EQ (table.slots[0].processId, 0u);
    EXPECT_EQ (table.slots[1].processId, ownPid());

    // The newcomer gets the lowest free slot, 1, and becomes master because there was none at that
    // moment.
    EXPECT_EQ (host.request ("open"), "1");
    table = readTable();
    EXPECT_EQ (table.instanceCount, 2);
    EXPECT_EQ (table.masterSlot, 1);

    // The master's own instance closing gives the role up; another closing leaves it.
    second.reset();
    EXPECT_EQ (readTable().masterSlot, 1);
}

TEST_F (SharedInstanceDataTest, The33rdInstanceGetsNoSlotAndChangesNothingWhenClosed)
{
    auto hostA = startHost();
    auto hostB = startHost();
    for (int i = 0; i < 16; ++i)
    {
        // The hosts take turns: round 0 gives slots 1 and 2, round 15 gives 31 and 32, which fills
        // the table.
        EXPECT_EQ (hostA.request ("open"), std::to_string (2 * i + 1));
        EXPECT_EQ (hostB.request ("open"), std::to_string (2 * i + 2));
    }

    const auto full = readTable();
    EXPECT_EQ (full.instanceCount, 32);

    auto extra = openHere();
    EXPECT_EQ (extra->getOwnSlot(), 0);
    // A full table is not a missing one: the instance has slot 0 but can still use the file.
    // WithoutATableEveryCheckMayRun shows the other case, where both are absent.
    EXPECT_TRUE (extra->isAvailable());
    extra.reset();

    const auto after = readTable();
    // Compares all bytes, so neither the opening nor the closing of the extra instance may alter a
    // slot, the count or the master.
    EXPECT_EQ (std::memcmp (&full, &after, sizeof (Table)), 0);
    EXPECT_TRUE (sharedFile().existsAsFile());
}

TEST_F (SharedInstanceDataTest, SlotOfAKilledHostIsClearedByTheNextInstance)
{
    auto crashing = startHost();
    EXPECT_EQ (crashing.request ("open"), "1");
    EXPECT_EQ (crashing.request ("open"), "2");
    auto survivor = startHost();
    EXPECT_EQ (survivor.request ("open"), "3");

    crashing.kill();
    // A killed process runs no destructors, so its two slots are still counted until the next
    // registration looks for dead owners.
    EXPECT_EQ (readTable().instanceCount, 3);

    auto next = openHere();
    // Clearing comes before the search for a free slot. Slots 1 and 2 are emptied and the master
    // in slot 1 goes with them, so the newcomer gets slot 1 and the role. With the survivor in
    // slot 3 the count is 2.
    EXPECT_EQ (next->getOwnSlot(), 1);

    const auto table = readTable();
    EXPECT_EQ (table.instanceCount, 2);
    EXPECT_EQ (table.masterSlot, 1);
    EXPECT_EQ (table.slots[0].processId, ownPid());
    EXPECT_EQ (table.slots[1].processId, 0u);
    EXPECT_EQ (table.slots[2].processId, (juce::uint32) survivor.getPid());
}

TEST_F (SharedInstanceDataTest, LastInstanceToCloseDeletesTheFile)
{
    auto host = startHost();
    EXPECT_EQ (host.request ("open"), "1");
    auto here = openHere();

    here.reset();
    // The host's instance is still registered, so closing this one must leave the file in place.
    EXPECT_TRUE (sharedFile().existsAsFile());

    EXPECT_EQ (host.request ("close 0"), "closed");
    EXPECT_FALSE (sharedFile().exists());

    // A new first instance starts over with a fresh table.
    auto again = openHere();
    EXPECT_EQ (again->getOwnSlot(), 1);
    EXPECT_EQ (readTable().instanceCount, 1);
}

TEST_F (SharedInstanceDataTest, InstanceWithoutSlotOutlivingTheOthersLeavesNoFileBehind)
{
    auto host = startHost();
    for (int i = 1; i <= 32; ++i)
        ASSERT_EQ (host.request ("open"), std::to_string (i));

    auto extra = openHere();
    ASSERT_EQ (extra->getOwnSlot(), 0);

    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (host.request ("close " + std::to_string (i)), "closed");
    // The 32nd close empties the table and removes the file even though extra is still open,
    // because an instance without a slot is not counted.
    EXPECT_FALSE (sharedFile().exists());

    // Closing now finds no file and must not create one.
    extra.reset();
    EXPECT_FALSE (sharedFile().exists());
}

TEST_F (SharedInstanceDataTest, CraftedSlotsAreKeptOnlyWhenRecentAndAlive)
{
    currentTime = baseTime;
    struct Case { const char* what; juce::uint64 registeredTime; bool alive; bool kept; };
    // The age limit is inclusive: an entry of exactly 86,400,000 ms is kept and one a millisecond
    // older is dropped, even if its process runs. A registration time ahead of the clock is
    // dropped however small the lead.
    const Case cases[] = {
        { "recent, running", baseTime - hourMs, true, true },
        { "just under a day", baseTime - dayMs, true, true },
        { "over a day, still running", baseTime - dayMs - 1, true, false },
        { "recent, ended", baseTime - hourMs, false, false },
        { "in the future", baseTime + 1, true, false },
        { "far in the future", baseTime + 100 * dayMs, true, false },
        { "time zero", 0, true, false },
    };

    const auto dead = endedPid();
    for (const auto& c : cases)
    {
        Table table {};
        table.instanceCount = 7; // wrong on purpose: it is counted again
        table.masterSlot = 1;
        table.slots[0] = { c.registeredTime, c.alive ? ownPid() : dead, 0 };
        writeTable (table);

        auto instance = openHere();
        const auto after = readTable();
        // A kept entry holds slot 1 with its old time, so the new instance goes to slot 2 and the
        // count is 2. A dropped one frees slot 1, which the instance takes with baseTime, and the
        // count is 1.
        EXPECT_EQ (after.slots[0].registeredTime, c.kept ? c.registeredTime : baseTime) << c.what;
        EXPECT_EQ (after.slots[0].processId, ownPid()) << c.what; // the crafted one, or this instance
        EXPECT_EQ (after.masterSlot, 1) << c.what;                 // kept, or taken anew
        EXPECT_EQ (instance->getOwnSlot(), c.kept ? 2 : 1) << c.what;
        EXPECT_EQ (after.instanceCount, c.kept ? 2 : 1) << c.what;

        instance.reset();
        // A kept crafted entry has no object that would close it, so the file remains after the
        // reset and is removed here before the next case.
        sharedFile().deleteFile();
    }
}

TEST_F (SharedInstanceDataTest, ClearedMasterLeavesNoMasterWhenTheNewcomerTakesAnotherSlot)
{
    currentTime = baseTime;
    Table table {};
    table.instanceCount = 2;
    table.masterSlot = 2;
    table.slots[0] = { baseTime - hourMs, ownPid(), 0 };
    // The owner is running, so it is age alone that clears this slot: two days against a limit of
    // one. Slot 1, an hour old, stays, which makes slot 2 the lowest free one.
    table.slots[1] = { baseTime - 2 * dayMs, ownPid(), 0 };
    writeTable (table);

    auto instance = openHere();
    const auto after = readTable();
    EXPECT_EQ (instance->getOwnSlot(), 2);
    EXPECT_EQ (after.masterSlot, 2); // the cleared master's slot, taken anew while there was none
    EXPECT_EQ (after.instanceCount, 2);
}

TEST_F (SharedInstanceDataTest, UpdateCheckIntervalFollowsTheLastStamp)
{
    currentTime = baseTime;
    struct Case { const char* what; juce::uint64 lastCheck; bool allowed; };
    // The interval must be exceeded, not just reached: a stamp 21,600,000 ms old still refuses and
    // one of 21,600,001 ms allows. A stamp in the future allows the check, so a clock that was
    // once ahead cannot block checks until that time comes.
    const Case cases[] = {
        { "never", 0, true },
        { "an hour ago", baseTime - hourMs, false },
        { "exactly six hours ago", baseTime - 6 * hourMs, false },
        { "just over six hours ago", baseTime - 6 * hourMs - 1, true },
        { "a week ago", baseTime - 7 * dayMs, true },
        { "in the future", baseTime + hourMs, true },
    };

    for (const auto& c : cases)
    {
        Table table {};
        table.lastCheckTime = c.lastCheck;
        writeTable (table);

        auto instance = openHere();
        EXPECT_EQ (instance->tryStartInterval(), c.allowed) << c.what;
        // A granted check stamps the current time. A refused one leaves the old stamp, so repeated
        // attempts do not push the next check further away.
        EXPECT_EQ (readTable().lastCheckTime, c.allowed ? baseTime : c.lastCheck) << c.what;

        instance.reset();
        sharedFile().deleteFile();
    }
}

TEST_F (SharedInstanceDataTest, OnlyTheFirstCheckInSixHoursRunsAcrossProcesses)
{
    auto host = startHost();
    ASSERT_EQ (host.request ("open"), "1");
    ASSERT_EQ (host.request ("clock " + std::to_string (baseTime)), "ok");
    // Opened before currentTime is set, so that both instances register under the wall clock.
    // Opened at a fixed time earlier than the host's registration, this one would take the host's
    // slot for one from the future and clear it.
    auto here = openHere();
    currentTime = baseTime + hourMs;

    EXPECT_EQ (host.request ("try 0"), "1");
    EXPECT_FALSE (here->tryStartInterval());

    // The host's check stamped baseTime, so one millisecond past six hours is the first moment at
    // which another is allowed.
    currentTime = baseTime + 6 * hourMs + 1;
    EXPECT_TRUE (here->tryStartInterval());
    ASSERT_EQ (host.request ("clock " + std::to_string (baseTime + 7 * hourMs)), "ok");
    // The interval now counts from the check made here: at seven hours that is 3,599,999 ms ago,
    // just under one hour, so the host is refused even though its own last check is seven hours
    // old.
    EXPECT_EQ (host.request ("try 0"), "0");
    EXPECT_EQ (readTable().lastCheckTime, baseTime + 6 * hourMs + 1);
}

TEST_F (SharedInstanceDataTest, ShortFileIsMadeWholeAndLongerFileIsUsedAsItIs)
{
    // The file exists but is empty, so it has to be extended and not merely opened.
    ASSERT_TRUE (sharedFile().replaceWithData ("", 0));
    {
        auto instance = openHere();
        EXPECT_TRUE (instance->isAvailable());
        EXPECT_EQ (instance->getOwnSlot(), 1);
        EXPECT_EQ (sharedFile().getSize(), 528);
    }

    // All zero bytes make a valid table without instances. The marker in the last byte, beyond the
    // table, shows whether the file was cut or rewritten.
    juce::MemoryBlock longer (600, true);
    longer[599] = 42;
    ASSERT_TRUE (sharedFile().replaceWithData (longer.getData(), longer.getSize()));
    auto instance = openHere();
    EXPECT_EQ (instance->getOwnSlot(), 1);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (sharedFile().loadFileAsData (bytes));
    EXPECT_EQ (bytes.getSize(), 600u);
    EXPECT_EQ (bytes[599], 42);
}

TEST_F (SharedInstanceDataTest, WithoutATableEveryCheckMayRun)
{
    const auto target = folder.getChildFile ("elsewhere.dat");
    ASSERT_TRUE (target.replaceWithText ("do not touch"));
    ASSERT_TRUE (target.createSymbolicLink (sharedFile(), true));

    // Two ways to have no table: a symbolic link in place of the file, which is not followed, and
    // no folder at all.
    for (const auto& where : { folder, juce::File() })
    {
        SharedInstanceData instance (where, [] { return baseTime; });
        EXPECT_FALSE (instance.isAvailable());
        EXPECT_EQ (instance.getOwnSlot(), 0);
        EXPECT_TRUE (instance.tryStartInterval());
        // The clock stands still, so with a table this second attempt would be refused. Without
        // one there is nowhere to keep the stamp, and checks are allowed rather than blocked for
        // good.
        EXPECT_TRUE (instance.tryStartInterval());
    }

    EXPECT_EQ (target.loadFileAsString(), "do not touch");
    // The instance has been destroyed by now, so this also covers closing: it must not delete or
    // replace the link.
    EXPECT_TRUE (sharedFile().isSymbolicLink());
}

TEST_F (SharedInstanceDataTest, SlotTakenOverAfterADayIsNotFreedByItsFormerOwner)
{
    currentTime = baseTime;
    auto old = openHere();
    ASSERT_EQ (old->getOwnSlot(), 1);

    currentTime = baseTime + dayMs + 1;
    // One millisecond over a day makes the first registration stale, so its slot is given away
    // while its object still exists.
    auto newcomer = openHere();
    ASSERT_EQ (newcomer->getOwnSlot(), 1);

    // Both instances have the same process id and slot number, so the registration time is what
    // tells them apart. Going by slot and process alone, this close would free the newcomer's slot
    // and delete the file.
    old.reset();
    const auto table = readTable();
    EXPECT_EQ (table.instanceCount, 1);
    EXPECT_EQ (table.masterSlot, 1);
    EXPECT_EQ (table.slots[0].registeredTime, baseTime + dayMs + 1);
    EXPECT_TRUE (sharedFile().existsAsFile());
}

TEST_F (SharedInstanceDataTest, DefaultTableLiesInThePrivateRuntimeFolder)
{
    SharedInstanceData instance;
    EXPECT_EQ (instance.getFile(), SystemFolders::getPrivateRuntimeFolder().getChildFile ("KorvendelShared.dat"));
    EXPECT_EQ (instance.getLock().getLockFile().getParentDirectory(), SystemFolders::getPrivateRuntimeFolder());
    EXPECT_EQ (instance.getLock().getLockFile().getFileName(), "KorvendelSharedDataLock.lock");
    // This uses the real runtime folder instead of the scratch folder, where other processes may
    // already be registered, so the exact slot is not fixed.
    EXPECT_GE (instance.getOwnSlot(), 1);
}

TEST (ProcessorSharedData, EachProcessorRegistersAndTheLastOneRemovesTheTable)
{
    // Declared outside the block so that the path is still known after both processors are
    // destroyed.
    juce::File file;
    {
        VellumarkAudioProcessor first;
        VellumarkAudioProcessor second;
        file = first.getSharedInstanceData().getFile();

        // The exact slot numbers, and the removal of the file at the end, require that no other
        // live instance is registered in the default folder during this test.
        EXPECT_EQ (first.getSharedInstanceData().getOwnSlot(), 1);
        EXPECT_EQ (second.getSharedInstanceData().getOwnSlot(), 2);
        EXPECT_TRUE (file.existsAsFile());

        // Only the first editor's automatic check in six hours runs, whichever processor asks.
        EXPECT_TRUE (second.getSharedInstanceData().tryStartInterval());
        EXPECT_FALSE (first.getSharedInstanceData().tryStartInterval());
    }
    EXPECT_FALSE (file.exists());
}
