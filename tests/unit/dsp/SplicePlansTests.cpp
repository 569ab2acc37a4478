#include "dsp/SplicePlans.h"

#include <fftw3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
/** The spectrum of a window through FFTW's real transform, for comparison. */
std::vector<float> referenceForward (const std::vector<float>& window)
{
    const int length = static_cast<int> (window.size());
    auto* signal = static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (length)));
    auto* spectrum = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * static_cast<size_t> (length / 2 + 1)));
    const auto plan = fftwf_plan_dft_r2c_1d (length, signal, spectrum, FFTW_ESTIMATE);
    std::copy (window.begin(), window.end(), signal);
    fftwf_execute (plan);
    const auto* bins = reinterpret_cast<const float*> (spectrum);
    std::vector<float> result (bins, bins + 2 * (length / 2 + 1));
    fftwf_destroy_plan (plan);
    fftwf_free (signal);
    fftwf_free (spectrum);
    return result;
}

/** The window of a spectrum through FFTW's real inverse transform, for comparison. */
std::vector<float> referenceInverse (const std::vector<float>& bins, int length)
{
    auto* spectrum = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * static_cast<size_t> (length / 2 + 1)));
    auto* window = static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (length)));
    const auto plan = fftwf_plan_dft_c2r_1d (length, spectrum, window, FFTW_ESTIMATE);
    std::copy (bins.begin(), bins.end(), reinterpret_cast<float*> (spectrum));
    fftwf_execute (plan);
    std::vector<float> result (window, window + length);
    fftwf_destroy_plan (plan);
    fftwf_free (spectrum);
    fftwf_free (window);
    return result;
}

const int testLengths[] = { 2, 4, 6, 10, 12, 20, 24, 40, 640, 1280, 2560, 3072, 16384 };

/** Within a few roundings per level of the exact transform, whose values are about the square
    root of the length in size. */
double toleranceFor (int length)
{
    return 64.0 * std::log2 (static_cast<double> (length)) * 0x1p-24 * std::sqrt (static_cast<double> (length));
}
} // namespace

TEST (SplicePlans, TheForwardTransformGivesTheSpectrumOfTheWindow)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    for (const int length : testLengths)
    {
        Utils::SplicePlans::Buffers own;
        auto* plans = Utils::SplicePlans::acquire (length, own);
        ASSERT_NE (plans, nullptr) << length;

        std::vector<float> window (static_cast<size_t> (length));
        for (auto& v : window)
            v = distribution (generator);
        const auto expected = referenceForward (window);

        std::copy (window.begin(), window.end(), own.signal);
        plans->forward (own.signal, own.candidateSpectrum);

        const auto* bins = own.candidateSpectrum;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR (bins[i], expected[i], toleranceFor (length)) << "length " << length << ", float " << i;
        Utils::SplicePlans::release (plans, own);
    }
}

TEST (SplicePlans, TheInverseGivesTheWindowOfTheSpectrum)
{
    // Lengths with an odd and an even half (2, 6, 10 have odd halves), the search's usual ones and
    // the longest factors; spectra of real windows (whose bins 0 and N are real), and bins 0 and N
    // with imaginary parts, which a real inverse ignores.
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    for (const int length : testLengths)
    {
        Utils::SplicePlans::Buffers own;
        auto* plans = Utils::SplicePlans::acquire (length, own);
        ASSERT_NE (plans, nullptr) << length;
        ASSERT_EQ (plans->getLength(), length);

        for (const bool realEnds : { true, false })
        {
            const int bins = length / 2 + 1;
            std::vector<float> spectrum (2 * static_cast<size_t> (bins));
            for (auto& v : spectrum)
                v = distribution (generator);
            auto expectedInput = spectrum;
            if (realEnds)
                spectrum[1] = spectrum[2 * static_cast<size_t> (bins) - 1] = 0.0f;
            else
                expectedInput[1] = expectedInput[2 * static_cast<size_t> (bins) - 1] = 0.0f;
            const auto expected = referenceInverse (realEnds ? spectrum : expectedInput, length);

            std::copy (spectrum.begin(), spectrum.end(), own.candidateSpectrum);
            plans->inverse (own.candidateSpectrum, own.signal);

            for (int n = 0; n < length; ++n)
                ASSERT_NEAR (own.signal[n], expected[static_cast<size_t> (n)], toleranceFor (length))
                    << "length " << length << ", sample " << n << (realEnds ? "" : ", imaginary ends");
        }
        Utils::SplicePlans::release (plans, own);
    }
}
