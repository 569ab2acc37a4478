#pragma once

#include "settings/SharedDataLock.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <memory>

#if ! JUCE_LITTLE_ENDIAN
 #error "the shared instance table is mapped as a little-endian record"
#endif

/** The small table that all running instances of the plug-in (in one host or several) share
    through a memory-mapped file in the user's private runtime folder: which instances run, and
    when one of them last started an automatic update check, so that the check runs at most once
    in six hours however many instances are opened.

    Every read and write of the table holds the shared data lock, which the processor also lends
    to the settings file and the presets library for their file work. */
class SharedInstanceData
{
public:
    /** One instance's entry: processId 0 marks a free slot. */
    struct Slot
    {
        juce::uint64 registeredTime;
        juce::uint32 processId;
        juce::uint32 reserved;
    };

    static constexpr int numSlots = 32;

    /** The whole 528-byte table as it lies in the file (little-endian, no header). Times are in
        milliseconds since 1970 UTC; masterSlot and slot numbers count from 1, 0 meaning none. */
    struct FileLayout
    {
        juce::int32 instanceCount;
        juce::int32 masterSlot;
        juce::uint64 lastCheckTime;
        Slot slots[numSlots];
    };

    static constexpr size_t tableSize = 528;

    /** The source of the current time, in milliseconds since 1970 UTC. */
    using Clock = std::function<juce::uint64()>;

    /** Maps the shared file in the user's private runtime folder and registers this instance. */
    SharedInstanceData();

    /** The same with the table kept in folder and the time taken from clock (tests use both). */
    SharedInstanceData (const juce::File& folder, Clock clock);

    /** Unregisters this instance and deletes the file when no instance is left. */
    ~SharedInstanceData();

    /** True when an automatic update check may start now, in which case the table has been
        stamped with the current time. Also true when the table is unavailable or the lock cannot
        be taken (then nothing is stamped). */
    bool tryStartInterval();

    /** The lock that guards the table; lent to the settings file and the presets library. */
    SharedDataLock& getLock() noexcept { return lock; }

    /** True when the table is mapped with its full size. */
    bool isAvailable() const noexcept { return data != nullptr; }

    /** This instance's slot number, 0 when it holds none. */
    int getOwnSlot() const noexcept { return ownSlot; }

    /** The shared file (empty when there is no private folder). */
    const juce::File& getFile() const noexcept { return file; }

    /** The product name followed by "Shared.dat". */
    static juce::String getFileName();

    /** The product name followed by "SharedDataLock". */
    static juce::String getLockName();

    static juce::uint32 getProcessId();
    static bool isProcessRunning (juce::uint32 processId);

    /** Clears the slots of processes that no longer run or that registered more than a day ago
        (or in the future), and recounts the instances. */
    void removeStaleSlots();

    /** Takes the first free slot, if any, and becomes master when there is none. */
    void registerInstance();

    /** Frees this instance's slot and gives up the master role. */
    void unregisterInstance();

private:
    void open();
    void close();
    juce::uint64 now() const;

    std::unique_ptr<juce::MemoryMappedFile> mappedFile;
    SharedDataLock lock;
    FileLayout* data = nullptr;
    const juce::int64 slotLifetimeMs = 86'400'000;
    const juce::int64 minCheckIntervalMs = 21'600'000;
    int ownSlot = 0;
    juce::uint64 ownRegisteredTime = 0;

    juce::File file;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedInstanceData)
};

static_assert (sizeof (SharedInstanceData::Slot) == 16);
static_assert (sizeof (SharedInstanceData::FileLayout) == SharedInstanceData::tableSize);
static_assert (offsetof (SharedInstanceData::FileLayout, slots) == 16);
