#pragma once

#include <atomic>
#include <vector>

namespace Utils
{
/** The real transforms of one length: a table of twiddle factors, shared by every splice search
    of that length in the process (a transform only reads it, so any number of threads may run
    transforms of the length at once on their own buffers), and one set of working buffers that a
    search borrows whenever no other search is using it.

    A processor's searches all run on its audio thread one after another, so they borrow the same
    buffers and the same table, and a search after the first finds them in the cache: after a cache
    flush only the first search of a block pays for fetching them. A search that finds the buffers
    borrowed (another instance searching on another thread at the same moment) uses its own.

    Several plug-in instances may prepare at once, so acquire and release hold one lock while they
    look up, make or destroy the shared plans. Transforming and borrowing the buffers never take it. */
class SplicePlans
{
public:
    /** The working buffers of one search, each on its own cache lines. The bins are interleaved
        real and imaginary parts. */
    struct Buffers
    {
        float* signal = nullptr;            // M samples: a window, scaled and padded with zeros; then the correlations
        float* candidateSpectrum = nullptr; // M / 2 + 1 bins, then the product of the spectra
        float* referenceSpectrum = nullptr; // M / 2 + 1 bins
    };

    /** The longest transform made; longer searches stay with the direct estimate. */
    static constexpr int longestTransform = 1 << 19;

    /** The transform length for a linear correlation of n samples: the smallest 2^a, 3 × 2^a or
        5 × 2^a (a >= 1) that holds them (2^a alone wastes up to half the transform). */
    static int chooseLength (int n);

    /** One more use of the shared plans of this length (made on first use), with a set of buffers
        of that length allocated into own for the caller. nullptr, and own left empty, when the
        length is not one chooseLength gives or the buffers cannot be had. Never on the audio
        thread. */
    static SplicePlans* acquire (int length, Buffers& own);

    /** Gives back one use of the plans (destroying them after the last) and frees own. */
    static void release (SplicePlans* plans, Buffers& own);

    int getLength() const { return length; }

    /** A window of the length (in signal, which it overwrites) -> its length / 2 + 1 bins.

        Both directions are the forward complex transform of half the length, N = length / 2
        (SpliceKernels::complexTransform), and a radix-2 stage, so that a search after a cache
        flush fetches one transform's code and one table of twiddle factors W^k,
        W = exp (-2 pi i / length). The window read as N complex numbers (the even samples the
        real parts, the odd ones the imaginary parts) is transformed into Z, and the stage makes
        the bins from it: with
        E = (Z_k + conj Z_{N-k}) / 2 and O = (Z_k - conj Z_{N-k}) / 2i (the spectra of the even and
        of the odd samples), X_k = E + W^k O and X_{N-k} = conj (E - W^k O). */
    void forward (float* signal, float* spectrum) const;

    /** A spectrum (length / 2 + 1 bins of a real window) -> the window, unnormalised (times the
        length); overwrites the spectrum. The stage turns the bins X into
        V_k = (conj X_k + X_{N-k}) + i W^k (conj X_k - X_{N-k}), whose forward transform holds the
        window's even samples in its real parts and its odd ones in its imaginary parts, which is
        the window itself in memory. The imaginary parts of bins 0 and N are ignored, as a real
        inverse does. */
    void inverse (float* spectrum, float* signal) const;

    /** The shared buffers when no other search holds them, else nullptr; never waits. A search that
        got them gives them back when done. */
    Buffers* borrowBuffers() { return buffersBorrowed.exchange (true, std::memory_order_acquire) ? nullptr : &shared; }
    void giveBackBuffers() { buffersBorrowed.store (false, std::memory_order_release); }

private:
    SplicePlans() = default;

    static bool allocateBuffers (Buffers& buffers, int length);
    static void freeBuffers (Buffers& buffers);
    static void releaseUnlocked (SplicePlans* plans);

    int length = 0;
    int users = 0;               // the searches prepared with these plans
    std::vector<float> twiddles; // SpliceKernels::makeTwiddles (N): W^k, k = 0 .. N / 2, then the
                                 // complex transform's own factors, as real and imaginary parts
    Buffers shared;
    std::atomic<bool> buffersBorrowed { false };

    static_assert (std::atomic<bool>::is_always_lock_free, "borrowing the buffers must never wait");

    SplicePlans (const SplicePlans&) = delete;
    SplicePlans& operator= (const SplicePlans&) = delete;
};
} // namespace Utils
