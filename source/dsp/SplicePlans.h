#pragma once

#include "dsp/SpliceTransform.h"

#include <atomic>

namespace Utils
{
/** The transform of one length, shared by every splice search of that length in the process
    (running it only reads it, so any number of threads may run it at once on their own buffers),
    and one set of working buffers that a search borrows whenever no other search is using it.

    A processor's searches all run on its audio thread one after another, so they borrow the same
    buffers and run the same transform, and a search after the first finds them in the cache: after
    a cache flush only the first search of a block pays for fetching them. A search that finds the
    buffers borrowed (another instance searching on another thread at the same moment) uses its own.

    Several plug-in instances may prepare at once: acquire and release hold one lock for the list
    of shared transforms. Running a transform and borrowing the buffers never take it. */
class SplicePlans
{
public:
    /** The working buffers of one search: one window of the transform's length, its real and its
        imaginary parts (64-byte aligned, in one allocation). */
    struct Buffers
    {
        float* re = nullptr; // M samples: the candidates, scaled and padded with zeros; then the correlations
        float* im = nullptr; // M samples: the reference, scaled and padded with zeros
    };

    /** The longest transform made; longer searches stay with the direct estimate. */
    static constexpr int longestTransform = SpliceTransform::longestLength;

    /** The transform length for a linear correlation of n samples (SpliceTransform::chooseLength). */
    static int chooseLength (int n) { return SpliceTransform::chooseLength (n); }

    /** One more use of the shared transform of this length (made on first use), with a set of
        buffers of that length allocated into own for the caller. nullptr, and own left empty, when
        the length cannot be had. Never on the audio thread. */
    static SplicePlans* acquire (int length, Buffers& own);

    /** Gives back one use of the transform (destroying it after the last) and frees own. */
    static void release (SplicePlans* plans, Buffers& own);

    int getLength() const { return transform.getLength(); }
    const SpliceTransform& getTransform() const { return transform; }

    /** The shared buffers when no other search holds them, else nullptr; never waits. A search that
        got them gives them back when done. */
    Buffers* borrowBuffers() { return buffersBorrowed.exchange (true, std::memory_order_acquire) ? nullptr : &shared; }
    void giveBackBuffers() { buffersBorrowed.store (false, std::memory_order_release); }

private:
    SplicePlans() = default;

    static bool allocateBuffers (Buffers& buffers, int length);
    static void freeBuffers (Buffers& buffers);
    static void releaseUnlocked (SplicePlans* plans);

    SpliceTransform transform;
    int users = 0; // the searches prepared with this transform
    Buffers shared;
    std::atomic<bool> buffersBorrowed { false };

    static_assert (std::atomic<bool>::is_always_lock_free, "borrowing the buffers must never wait");

    SplicePlans (const SplicePlans&) = delete;
    SplicePlans& operator= (const SplicePlans&) = delete;
};
} // namespace Utils
