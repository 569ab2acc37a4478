#include "settings/SharedInstanceData.h"

#include "platform/AtomicFile.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemFolders.h"
#include "platform/WallClock.h"
#include "utilities/SharedConstants.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
/** True when the path holds a plain file (not a link, folder or device) or nothing at all. */
bool isPlainFileOrMissing (const juce::File& target)
{
    struct stat info {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    return S_ISREG (info.st_mode);
}
} // namespace

SharedInstanceData::SharedInstanceData()
    : SharedInstanceData (SystemFolders::getPrivateRuntimeFolder(), {})
{
}

SharedInstanceData::SharedInstanceData (const juce::File& folder, Clock clockToUse)
    : lock (getLockName(), folder),
      file (folder == juce::File() ? juce::File() : folder.getChildFile (getFileName())),
      clock (std::move (clockToUse))
{
    open();
}

SharedInstanceData::~SharedInstanceData()
{
    close();
}

juce::String SharedInstanceData::getFileName()
{
    return juce::String (productName) + "Shared.dat";
}

juce::String SharedInstanceData::getLockName()
{
    return juce::String (productName) + "SharedDataLock";
}

juce::uint32 SharedInstanceData::getProcessId()
{
    return ProcessInfo::getCurrentProcessId();
}

bool SharedInstanceData::isProcessRunning (juce::uint32 processId)
{
    return ProcessInfo::isProcessRunning (processId);
}

juce::uint64 SharedInstanceData::now() const
{
    return clock ? clock() : WallClock::nowMs();
}

void SharedInstanceData::open()
{
    if (file == juce::File())
        return;

    // Creating, resizing, mapping and registering happen under one hold, so that no other instance
    // can delete the file in between and leave this one with a table that is not the shared one.
    const SharedDataLock::ScopedHold hold (lock);
    if (! hold.isLocked() || ! isPlainFileOrMissing (file))
        return;

    if (file.getSize() < (juce::int64) tableSize)
    {
        const juce::MemoryBlock zeros (tableSize, true);
        if (! AtomicFile::replaceContent (file, zeros.getData(), zeros.getSize()))
            return;
    }

    mappedFile = std::make_unique<juce::MemoryMappedFile> (file, juce::MemoryMappedFile::readWrite, false);

    if (mappedFile->getData() == nullptr || mappedFile->getSize() < tableSize)
    {
        mappedFile.reset();
        return;
    }

    data = static_cast<FileLayout*> (mappedFile->getData());
    removeStaleSlots();
    registerInstance();
}

void SharedInstanceData::close()
{
    if (data != nullptr)
    {
        // Unregistering and deleting the file of the last instance happen under one hold.
        const SharedDataLock::ScopedHold hold (lock);
        if (hold.isLocked())
        {
            unregisterInstance();

            if (data->instanceCount == 0 && isPlainFileOrMissing (file))
                file.deleteFile();
        }
    }

    data = nullptr;
    mappedFile.reset();
}

void SharedInstanceData::removeStaleSlots()
{
    const SharedDataLock::ScopedHold hold (lock);
    if (data == nullptr || ! hold.isLocked())
        return;

    const auto currentTime = now();
    int kept = 0;

    for (int n = 1; n <= numSlots; ++n)
    {
        auto& slot = data->slots[n - 1];
        if (slot.processId == 0)
            continue;

        // Unsigned: a time in the future (clock set back) counts as older than a day.
        const auto age = currentTime - slot.registeredTime;
        if (age <= (juce::uint64) slotLifetimeMs && isProcessRunning (slot.processId))
        {
            ++kept;
            continue;
        }

        slot.processId = 0;
        slot.registeredTime = 0;
        if (data->masterSlot == n)
            data->masterSlot = 0;
    }

    data->instanceCount = kept;
}

void SharedInstanceData::registerInstance()
{
    const SharedDataLock::ScopedHold hold (lock);
    if (data == nullptr || ! hold.isLocked())
        return;

    for (int n = 1; n <= numSlots; ++n)
    {
        auto& slot = data->slots[n - 1];
        if (slot.processId != 0)
            continue;

        slot.processId = getProcessId();
        slot.registeredTime = now();
        ownRegisteredTime = slot.registeredTime;
        data->instanceCount += 1;
        ownSlot = n;

        if (data->masterSlot == 0)
            data->masterSlot = n;

        return;
    }
}

void SharedInstanceData::unregisterInstance()
{
    const SharedDataLock::ScopedHold hold (lock);
    if (data == nullptr || ! hold.isLocked())
        return;

    // A slot that another instance cleared (after a day) and handed to a newcomer is not ours
    // any more: freeing it would drop the newcomer, and with it perhaps the whole table.
    const bool stillOurs = ownSlot > 0 && data->slots[ownSlot - 1].processId == getProcessId()
                        && data->slots[ownSlot - 1].registeredTime == ownRegisteredTime;

    if (stillOurs && data->masterSlot == ownSlot)
        data->masterSlot = 0;

    if (stillOurs)
    {
        auto& slot = data->slots[ownSlot - 1];
        slot.processId = 0;
        slot.registeredTime = 0;
        data->instanceCount = juce::jmax (0, data->instanceCount - 1);
    }

    ownSlot = 0;
}

bool SharedInstanceData::tryStartInterval()
{
    if (data == nullptr)
        return true;

    const SharedDataLock::ScopedHold hold (lock);
    if (! hold.isLocked())
        return true;

    const auto currentTime = now();
    if (currentTime - data->lastCheckTime > (juce::uint64) minCheckIntervalMs)
    {
        data->lastCheckTime = currentTime;
        return true;
    }

    return false;
}
