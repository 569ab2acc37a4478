/*
 * Keeps one reference-counted set of plans per transform length in a process-wide list, and runs
 * real transforms as a half-length complex transform plus one radix-2 stage. Acquiring finds or
 * makes the entry, counts the use and then allocates the caller's own buffers; releasing undoes
 * both, and the last use removes the entry. The list and the counts change only under the one
 * lock, while the transforms just read the twiddles and take no lock.
 */
#include "dsp/SplicePlans.h"

#include "dsp/SpliceKernels.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
/** Held while the shared plans are looked up, made or destroyed. */
std::mutex& plansLock()
{
    static std::mutex lock;
    return lock;
}

/** Every length's shared plans; used only under the plans lock. */
std::vector<std::unique_ptr<Utils::SplicePlans>>& sharedPlansList()
{
    static std::vector<std::unique_ptr<Utils::SplicePlans>> list;
    return list;
}
} // namespace

// Doubles each base until it holds n and keeps the smallest: n = 130 gives 256, 192 and 160, so
// 160. An n of 2 or less gives 2.
int Utils::SplicePlans::chooseLength (int n)
{
    long best = 0;
    for (const long base : { 2L, 6L, 10L })
    {
        long m = base;
        while (m < n)
            m *= 2;
        if (best == 0 || m < best)
            best = m;
    }
    return static_cast<int> (best);
}

namespace
{
/** A buffer of the given number of floats on cache lines of its own, or nullptr. */
float* allocateFloats (size_t count)
{
    constexpr size_t line = 64;
    // Rounded up to whole lines, as aligned_alloc wants a multiple of the alignment: 162 floats
    // are 648 bytes, so 704.
    const size_t bytes = (sizeof (float) * count + line - 1) / line * line;
    return static_cast<float*> (std::aligned_alloc (line, bytes));
}
} // namespace

// On false some of the pointers may be set, so the caller has to pass the buffers to freeBuffers.
bool Utils::SplicePlans::allocateBuffers (Buffers& buffers, int length)
{
    const auto bins = static_cast<size_t> (length / 2 + 1);
    buffers.signal = allocateFloats (static_cast<size_t> (length));
    buffers.candidateSpectrum = allocateFloats (2 * bins);
    buffers.referenceSpectrum = allocateFloats (2 * bins);
    return buffers.signal != nullptr && buffers.candidateSpectrum != nullptr && buffers.referenceSpectrum != nullptr;
}

void Utils::SplicePlans::freeBuffers (Buffers& buffers)
{
    std::free (buffers.signal);
    std::free (buffers.candidateSpectrum);
    std::free (buffers.referenceSpectrum);
    buffers.signal = buffers.candidateSpectrum = buffers.referenceSpectrum = nullptr;
}

void Utils::SplicePlans::forward (float* signal, float* spectrum) const
{
    const auto& kernels = SpliceKernels::get();
    kernels.complexTransform (signal, spectrum, twiddles.data(), length / 2);
    kernels.forwardStage (spectrum, twiddles.data(), length / 2);
}

void Utils::SplicePlans::inverse (float* spectrum, float* signal) const
{
    const auto& kernels = SpliceKernels::get();
    kernels.inverseStage (spectrum, twiddles.data(), length / 2);
    kernels.complexTransform (spectrum, signal, twiddles.data(), length / 2);
}

Utils::SplicePlans* Utils::SplicePlans::acquire (int length, Buffers& own)
{
    // The transform takes 2^a, 3 × 2^a and 5 × 2^a only.
    if (length < 2 || length > longestTransform || chooseLength (length) != length)
        return nullptr;

    const std::lock_guard<std::mutex> lock (plansLock());
    SplicePlans* found = nullptr;
    auto& list = sharedPlansList();
    for (auto& plans : list)
        if (plans->length == length)
        {
            found = plans.get();
            break;
        }

    if (found == nullptr)
    {
        std::unique_ptr<SplicePlans> made (new SplicePlans());
        made->length = length;
        if (! allocateBuffers (made->shared, length))
        {
            freeBuffers (made->shared);
            return nullptr;
        }
        made->twiddles = SpliceKernels::makeTwiddles (length / 2);
        // The list holds pointers, so plans already handed out stay where they are when it grows.
        list.push_back (std::move (made));
        found = list.back().get();
    }

    // Counted before the caller's buffers are allocated, so that releaseUnlocked can take the use
    // back on failure and destroy plans made just now.
    ++found->users;
    if (! allocateBuffers (own, length))
    {
        freeBuffers (own);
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

    // Buffers has no destructor, so its memory must be freed before the entry is erased.
    freeBuffers (plans->shared);
    auto& list = sharedPlansList();
    list.erase (std::remove_if (list.begin(), list.end(), [plans] (const auto& p) { return p.get() == plans; }), list.end());
}
