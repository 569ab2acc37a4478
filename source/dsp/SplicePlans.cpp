#include "dsp/SplicePlans.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace
{
/** Held while the list of shared transforms changes. */
std::mutex& plansLock()
{
    static std::mutex lock;
    return lock;
}

/** Every length's shared transform; used only under the lock. */
std::vector<std::unique_ptr<Utils::SplicePlans>>& sharedPlansList()
{
    static std::vector<std::unique_ptr<Utils::SplicePlans>> list;
    return list;
}
} // namespace

bool Utils::SplicePlans::allocateBuffers (Buffers& buffers, int length)
{
    const auto bytes = sizeof (float) * 2 * static_cast<size_t> (length);
    auto* block = static_cast<float*> (::operator new (bytes, std::align_val_t { 64 }, std::nothrow));
    if (block == nullptr)
        return false;
    buffers.re = block;
    buffers.im = block + length;
    return true;
}

void Utils::SplicePlans::freeBuffers (Buffers& buffers)
{
    if (buffers.re != nullptr)
        ::operator delete (buffers.re, std::align_val_t { 64 });
    buffers.re = buffers.im = nullptr;
}

Utils::SplicePlans* Utils::SplicePlans::acquire (int length, Buffers& own)
{
    const std::lock_guard<std::mutex> lock (plansLock());

    SplicePlans* found = nullptr;
    auto& list = sharedPlansList();
    for (auto& plans : list)
        if (plans->getLength() == length)
        {
            found = plans.get();
            break;
        }

    if (found == nullptr)
    {
        std::unique_ptr<SplicePlans> made (new SplicePlans());
        if (! made->transform.setLength (length) || ! allocateBuffers (made->shared, length))
        {
            freeBuffers (made->shared);
            return nullptr;
        }
        list.push_back (std::move (made));
        found = list.back().get();
    }

    ++found->users;
    if (! allocateBuffers (own, length))
    {
        releaseUnlocked (found);
        return nullptr;
    }
    return found;
}

void Utils::SplicePlans::release (SplicePlans* plans, Buffers& own)
{
    const std::lock_guard<std::mutex> lock (plansLock());
    if (plans != nullptr)
        releaseUnlocked (plans);
    freeBuffers (own);
}

void Utils::SplicePlans::releaseUnlocked (SplicePlans* plans)
{
    if (--plans->users > 0)
        return;

    freeBuffers (plans->shared);
    auto& list = sharedPlansList();
    list.erase (std::remove_if (list.begin(), list.end(), [plans] (const auto& p) { return p.get() == plans; }), list.end());
}
