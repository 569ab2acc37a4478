#include "dsp/SplicePlans.h"

#include "dsp/SpliceKernels.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
/** Held for every call into FFTW other than executing a plan. */
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

/** Every length's shared plans; used only under the planner lock. */
std::vector<std::unique_ptr<Utils::SplicePlans>>& sharedPlansList()
{
    static std::vector<std::unique_ptr<Utils::SplicePlans>> list;
    return list;
}
} // namespace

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

bool Utils::SplicePlans::allocateBuffers (Buffers& buffers, int length)
{
    const auto bins = static_cast<size_t> (length / 2 + 1);
    buffers.signal = static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (length)));
    buffers.candidateSpectrum = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * bins));
    buffers.referenceSpectrum = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * bins));
    return buffers.signal != nullptr && buffers.candidateSpectrum != nullptr && buffers.referenceSpectrum != nullptr;
}

void Utils::SplicePlans::freeBuffers (Buffers& buffers)
{
    fftwf_free (buffers.signal);
    fftwf_free (buffers.candidateSpectrum);
    fftwf_free (buffers.referenceSpectrum);
    buffers.signal = nullptr;
    buffers.candidateSpectrum = buffers.referenceSpectrum = nullptr;
}

void Utils::SplicePlans::makeTwiddles()
{
    // Each factor rounded once from double precision, so that it is within single precision's
    // rounding of the exact one.
    const int half = length / 2;
    twiddles.resize (2 * static_cast<size_t> (half / 2 + 1));
    for (int k = 0; k <= half / 2; ++k)
    {
        const double angle = -2.0 * 3.141592653589793238462643 * static_cast<double> (k) / static_cast<double> (length);
        twiddles[2 * static_cast<size_t> (k)] = static_cast<float> (std::cos (angle));
        twiddles[2 * static_cast<size_t> (k) + 1] = static_cast<float> (std::sin (angle));
    }
}

void Utils::SplicePlans::forward (float* signal, fftwf_complex* spectrum) const
{
    fftwf_execute_dft (halfLengthPlan, reinterpret_cast<fftwf_complex*> (signal), spectrum);
    SpliceKernels::get().forwardStage (reinterpret_cast<float*> (spectrum), twiddles.data(), length / 2);
}

void Utils::SplicePlans::inverse (fftwf_complex* spectrum, float* signal) const
{
    SpliceKernels::get().inverseStage (reinterpret_cast<float*> (spectrum), twiddles.data(), length / 2);
    fftwf_execute_dft (halfLengthPlan, spectrum, reinterpret_cast<fftwf_complex*> (signal));
}

void Utils::SplicePlans::destroyPlans()
{
    if (halfLengthPlan != nullptr)
        fftwf_destroy_plan (halfLengthPlan);
    halfLengthPlan = nullptr;
}

Utils::SplicePlans* Utils::SplicePlans::acquire (int length, Buffers& own)
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    // FFTW's own planner lock as well, for other code in the process (another plug-in) that plans
    // with the same library.
    static const bool plannerMadeThreadSafe = [] {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    static_cast<void> (plannerMadeThreadSafe);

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
        if (allocateBuffers (made->shared, length))
        {
            // Estimated plans take milliseconds to make and never touch the buffers; measured ones
            // would run a little faster but take up to seconds per preparation.
            made->halfLengthPlan = fftwf_plan_dft_1d (length / 2, made->shared.candidateSpectrum,
                                                      reinterpret_cast<fftwf_complex*> (made->shared.signal),
                                                      FFTW_FORWARD, FFTW_ESTIMATE);
            made->makeTwiddles();
        }
        if (made->halfLengthPlan == nullptr)
        {
            made->destroyPlans();
            freeBuffers (made->shared);
            return nullptr;
        }
        list.push_back (std::move (made));
        found = list.back().get();
    }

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
    const std::lock_guard<std::mutex> lock (plannerLock());
    if (plans != nullptr)
        releaseUnlocked (plans);
    freeBuffers (own);
}

void Utils::SplicePlans::releaseUnlocked (SplicePlans* plans)
{
    if (--plans->users > 0)
        return;

    plans->destroyPlans();
    freeBuffers (plans->shared);
    auto& list = sharedPlansList();
    list.erase (std::remove_if (list.begin(), list.end(), [plans] (const auto& p) { return p.get() == plans; }), list.end());
}
