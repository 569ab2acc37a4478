#include "dsp/SpliceTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <set>
#include <vector>

namespace
{
using Complex = std::complex<long double>;

/** The plain sum of the definition, in long double: exp (-2 pi i n k / M) forward, + inverse. */
std::vector<Complex> plainTransform (const std::vector<Complex>& x, bool inverse)
{
    const auto m = x.size();
    std::vector<Complex> y (m), roots (m);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (size_t k = 0; k < m; ++k)
    {
        const long double angle = (inverse ? 2.0L : -2.0L) * pi * static_cast<long double> (k) / static_cast<long double> (m);
        roots[k] = Complex (std::cos (angle), std::sin (angle));
    }
    for (size_t k = 0; k < m; ++k)
    {
        Complex sum = 0.0L;
        for (size_t n = 0, nk = 0; n < m; ++n, nk = (nk + k) % m)
            sum += x[n] * roots[nk];
        y[k] = sum;
    }
    return y;
}

long double norm (const std::vector<Complex>& x)
{
    long double sum = 0.0L;
    for (const auto& v : x)
        sum += std::norm (v);
    return std::sqrt (sum);
}

struct Window
{
    std::vector<float> re, im;
};

/** A window of noise, optionally with a wide range of sizes (alternate samples 10^5 apart). */
Window makeWindow (int length, unsigned seed, bool wideRange)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    Window w;
    for (int n = 0; n < length; ++n)
    {
        const float scale = wideRange && n % 2 == 1 ? 1.0e-5f : 1.0f;
        w.re.push_back (distribution (generator) * scale);
        w.im.push_back (distribution (generator) * scale);
    }
    return w;
}

std::vector<Complex> toComplex (const Window& w)
{
    std::vector<Complex> x;
    for (size_t n = 0; n < w.re.size(); ++n)
        x.emplace_back (w.re[n], w.im[n]);
    return x;
}

/** The instruction sets this processor runs, each of which the transform has a form for. */
std::vector<Utils::SpliceKernels::InstructionSet> instructionSets()
{
    std::vector<Utils::SpliceKernels::InstructionSet> sets;
    for (const auto set : { Utils::SpliceKernels::plain, Utils::SpliceKernels::avx2, Utils::SpliceKernels::avx512 })
    {
        Utils::SpliceTransform probe;
        if (probe.useInstructionSet (set))
            sets.push_back (set);
    }
    return sets;
}

// Every shape of the stages: the 16-point stage alone, with a radix-2 stage, radix-4 stages, and
// a first radix-3 or radix-5 stage; the search's lengths at 48 and 192 kHz among them.
const int lengths[] = { 16, 32, 48, 64, 80, 96, 128, 160, 192, 256, 320, 640, 768, 1280, 2560, 3072 };
} // namespace

TEST (SpliceTransform, ChoosesTheShortestLengthOfItsThreeFamilies)
{
    EXPECT_EQ (Utils::SpliceTransform::chooseLength (1), 16);
    EXPECT_EQ (Utils::SpliceTransform::chooseLength (17), 32);
    EXPECT_EQ (Utils::SpliceTransform::chooseLength (33), 48);
    EXPECT_EQ (Utils::SpliceTransform::chooseLength (599), 640);
    EXPECT_EQ (Utils::SpliceTransform::chooseLength (2399), 2560);
    EXPECT_EQ (Utils::SpliceTransform::chooseLength (2561), 3072);
    EXPECT_EQ (Utils::SpliceTransform::chooseLength (14999), 16384);

    Utils::SpliceTransform transform;
    EXPECT_FALSE (transform.setLength (100));
    EXPECT_EQ (transform.getLength(), 0);
    EXPECT_FALSE (transform.setLength (8));
    EXPECT_FALSE (transform.setLength (2 * Utils::SpliceTransform::longestLength));
    EXPECT_TRUE (transform.setLength (2560));
    EXPECT_EQ (transform.getLength(), 2560);
}

TEST (SpliceTransform, ForwardAndInverseStayWithinTheirBoundOfThePlainSums)
{
    for (const auto set : instructionSets())
    {
        for (const int length : lengths)
        {
            Utils::SpliceTransform transform;
            ASSERT_TRUE (transform.setLength (length));
            ASSERT_TRUE (transform.useInstructionSet (set));
            const double e = transform.getRelativeError();
            EXPECT_LT (e, 1.0e-4) << length;

            // Every position holds one frequency, each frequency once.
            std::set<int> frequencies;
            for (int p = 0; p < length; ++p)
                frequencies.insert (transform.frequencyAt (p));
            ASSERT_EQ (static_cast<int> (frequencies.size()), length);
            ASSERT_EQ (*frequencies.rbegin(), length - 1);

            for (const bool wideRange : { false, true })
            {
                const auto window = makeWindow (length, static_cast<unsigned> (length) + (wideRange ? 1u : 0u), wideRange);
                const auto x = toComplex (window);
                const auto exact = plainTransform (x, false);

                auto re = window.re, im = window.im;
                transform.forward (re.data(), im.data());
                std::vector<Complex> error (static_cast<size_t> (length));
                std::vector<Complex> spectrum (static_cast<size_t> (length));
                for (int p = 0; p < length; ++p)
                {
                    const auto k = static_cast<size_t> (transform.frequencyAt (p));
                    spectrum[k] = Complex (re[static_cast<size_t> (p)], im[static_cast<size_t> (p)]);
                    error[k] = spectrum[k] - exact[k];
                }
                const auto forwardError = static_cast<double> (norm (error) / norm (exact));
                EXPECT_LE (forwardError, e) << length << ", instruction set " << set;
                // The bound is a bound, not an estimate: the real error stays well below it.
                EXPECT_LT (forwardError, 0.25 * e) << length;

                // The inverse of the computed spectrum, against the plain inverse of the same spectrum.
                const auto exactInverse = plainTransform (spectrum, true);
                transform.inverse (re.data(), im.data());
                for (int n = 0; n < length; ++n)
                    error[static_cast<size_t> (n)] = Complex (re[static_cast<size_t> (n)], im[static_cast<size_t> (n)]) - exactInverse[static_cast<size_t> (n)];
                const auto inverseError = static_cast<double> (norm (error) / norm (exactInverse));
                EXPECT_LE (inverseError, e) << length << ", instruction set " << set;
                EXPECT_LT (inverseError, 0.25 * e) << length;
            }
        }
    }
}

TEST (SpliceTransform, CorrelatesTwoRealWindowsPackedIntoOne)
{
    // c in the real part and r in the imaginary part: forward, the correlation step and the inverse
    // give M times the circular correlation of the two.
    for (const auto set : instructionSets())
    {
        for (const int length : lengths)
        {
            Utils::SpliceTransform transform;
            ASSERT_TRUE (transform.setLength (length));
            ASSERT_TRUE (transform.useInstructionSet (set));
            const auto window = makeWindow (length, 77u + static_cast<unsigned> (length), false);
            auto re = window.re, im = window.im;
            transform.forward (re.data(), im.data());
            const double squares = transform.correlateSpectra (re.data(), im.data());

            // Hermitian: a bin and its mirror are conjugates; and the sum of squares is the product's.
            std::vector<int> positionOf (static_cast<size_t> (length));
            for (int p = 0; p < length; ++p)
                positionOf[static_cast<size_t> (transform.frequencyAt (p))] = p;
            double sum = 0.0;
            for (int k = 0; k < length; ++k)
            {
                const auto p = static_cast<size_t> (positionOf[static_cast<size_t> (k)]);
                const auto q = static_cast<size_t> (positionOf[static_cast<size_t> ((length - k) % length)]);
                EXPECT_EQ (re[p], re[q]) << length << ", bin " << k;
                EXPECT_EQ (im[p], -im[q]) << length << ", bin " << k;
                sum += static_cast<double> (re[p]) * re[p] + static_cast<double> (im[p]) * im[p];
            }
            EXPECT_NEAR (squares, sum, 1.0e-9 * sum);

            transform.inverse (re.data(), im.data());
            double scale = 0.0;
            for (int m = 0; m < length; ++m)
            {
                long double exact = 0.0L;
                for (int n = 0; n < length; ++n)
                    exact += static_cast<long double> (window.re[static_cast<size_t> ((n + m) % length)]) * window.im[static_cast<size_t> (n)];
                scale = std::max (scale, std::abs (static_cast<double> (exact)));
                EXPECT_NEAR (re[static_cast<size_t> (m)] / length, static_cast<double> (exact), 1.0e-4 * std::sqrt (static_cast<double> (length)))
                    << length << ", lag " << m;
                EXPECT_NEAR (im[static_cast<size_t> (m)] / length, 0.0, 1.0e-4 * std::sqrt (static_cast<double> (length)));
            }
            EXPECT_GT (scale, 0.0);
        }
    }
}
