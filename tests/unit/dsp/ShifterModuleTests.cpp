#include "unit/helpers/AllocationCounter.h"
#include "unit/helpers/ShifterTestHost.h"

#include "dsp/ReadKernels.h"
#include "dsp/ShifterUtils.h"
#include "dsp/SpliceSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

namespace
{
/** The pitch heard in [start, start + length): the frequency of the median cycle, cycles measured
    between rising zero crossings (linearly interpolated). The median ignores the few cycles that a
    splice crossfade bends. */
double measurePitch (const std::vector<float>& x, size_t start, size_t length, double rate)
{
    std::vector<double> crossings;
    for (size_t i = start + 1; i < start + length; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back (static_cast<double> (i - 1) + x[i - 1] / static_cast<double> (x[i - 1] - x[i]));

    std::vector<double> periods;
    for (size_t k = 1; k < crossings.size(); ++k)
        periods.push_back (crossings[k] - crossings[k - 1]);
    if (periods.empty())
        return 0.0;

    std::nth_element (periods.begin(), periods.begin() + static_cast<long> (periods.size() / 2), periods.end());
    return rate / periods[periods.size() / 2];
}

double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}

bool isNormalOrZero (float v)
{
    return std::isfinite (v) && (v == 0.0f || std::abs (v) >= std::numeric_limits<float>::min());
}

std::vector<float> makeNoise (size_t n, unsigned seed, float amplitude = 0.9f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> x (n);
    for (auto& v : x)
        v = distribution (generator);
    return x;
}

/** Index of the first sample whose magnitude exceeds the threshold, or -1. */
long firstAbove (const std::vector<float>& x, float threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return static_cast<long> (i);
    return -1;
}

double rms (const std::vector<float>& x, size_t start, size_t end)
{
    double sum = 0.0;
    for (size_t i = start; i < end; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (end - start));
}
} // namespace

TEST (ShifterPitch, ASineComesOutAtTheShiftedPitchInEveryWindowAllRoundTheRing)
{
    struct Case { float pitch; bool micro; };
    const Case cases[] = {
        { 1.0f, false }, { -1.0f, false }, { 7.0f / 12.0f, false }, { -5.0f / 12.0f, false },
        { 0.6f, true }, { -0.3f, true }, { 1.0f, true },
    };

    // Four seconds take the heads two and a half times round the 1.6 s ring. At an octave the
    // crossfades fill half the time and bend the cycles they cover by the phase error of their
    // splice (whole-sample offsets): there the input period is a whole number of samples, so that
    // the splices line up exactly. Other intervals are measured at any frequency.
    const double rate = 48000.0;
    const auto window = static_cast<size_t> (rate * 0.05);

    for (const double f : { 480.0, 375.0, 441.0, 1234.5 })
    {
        const auto input = makeSine (f, rate, static_cast<size_t> (rate * 4.0));
        const bool wholePeriod = std::floor (rate / f) == rate / f;

        for (const auto& c : cases)
        {
            if (! wholePeriod && ! c.micro && std::abs (c.pitch) == 1.0f)
                continue;

            ShifterTestHost host (rate);
            host.set (ShifterModule::Ids::pitch, c.pitch);
            host.set (ShifterModule::Ids::microPitch, c.micro ? 1.0f : 0.0f);
            const auto output = host.render (input);

            const double expected = f * std::pow (2.0, c.micro ? c.pitch * 50.0 / 1200.0 : c.pitch);
            for (size_t start = static_cast<size_t> (rate * 0.1); start + window <= output.size(); start += window)
                ASSERT_NEAR (cents (measurePitch (output, start, window, rate), expected), 0.0, 0.1)
                    << f << " Hz, pitch " << c.pitch << (c.micro ? " micro" : "") << ", window at " << start;
        }
    }
}

TEST (ShifterPitch, ReadPositionsKeepTheRateExactNearTheEndOfTheRing)
{
    // A float position resolves 1/128 sample near the end of a 1.6 s ring at 48 kHz; the head's
    // position must still advance by exactly the rate.
    const double rate = 48000.0;
    ShifterTestHost host (rate);
    const int length = host.ringLength;
    const float step = Utils::pitchToRatio (0.3f, true);

    ReadHead head;
    head.startFadeIn (host.ring.getReadPointer (0), length, length - 3000, 3000, 300);
    head.setWriteIndex (length - 1);
    head.setNewestIndex (length - 1);
    for (int k = 0; k < 1000; ++k)
        head.readSample (step, host.interpolator);

    EXPECT_NEAR (head.getReadPosition(), (length - 3000) + 1000.0 * static_cast<double> (step), 1.0e-9);
}


TEST (ShifterPitch, PitchToRatio)
{
    EXPECT_EQ (Utils::pitchToRatio (1.0f, false), 2.0f);
    EXPECT_EQ (Utils::pitchToRatio (-1.0f, false), 0.5f);
    EXPECT_EQ (Utils::pitchToRatio (0.0f, false), 1.0f);
    EXPECT_FLOAT_EQ (Utils::pitchToRatio (1.0f, true), std::pow (2.0f, 50.0f / 1200.0f));
}

TEST (ShifterSplice, DcInGivesDcOutAtAnyPitch)
{
    const float pitches[] = { 1.0f, -1.0f, 0.37f, -0.71f, 0.05f, 0.0f };
    for (const bool vintage : { false, true })
    {
        for (const float pitch : pitches)
        {
            ShifterTestHost host (48000.0);
            host.set (ShifterModule::Ids::pitch, pitch);
            host.set (ShifterModule::Ids::vintage, vintage ? 1.0f : 0.0f);
            const std::vector<float> input (48000 * 2, 0.5f);
            const auto output = host.render (input);

            // The fades are complementary; only the sample on which a fade-out ends drops the
            // leaving head early, by at most one step of its fade.
            const auto& timing = host.module.getTimingConfig();
            const float step = std::max (1.0f, Utils::pitchToRatio (pitch, false));
            const float tolerance = 0.5f * step / static_cast<float> (timing.crossfadeLength) + 1.0e-5f;

            float worst = 0.0f;
            for (size_t i = 4800; i < output.size(); ++i)
                worst = std::max (worst, std::abs (output[i] - 0.5f));
            EXPECT_LE (worst, tolerance) << "pitch " << pitch << " vintage " << vintage;
        }
    }
}

TEST (ShifterModuleState, OffGivesExactlyZero)
{
    ShifterTestHost host (48000.0);
    host.set (ShifterModule::Ids::off, 1.0f);
    host.set (ShifterModule::Ids::pitch, 0.5f);
    const auto output = host.render (makeSine (300.0, 48000.0, 48000));
    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float v) { return v == 0.0f; }));
}

TEST (ShifterTiming, ModesGiveTheTabledLengths)
{
    struct Case { int mode; double rate; int splice; int crossfade; bool search; };
    const Case cases[] = {
        { ShifterModule::standardTiming, 48000.0, 600, 300, true },
        { ShifterModule::vintageTiming, 48000.0, 1440, 1440, false },
        { ShifterModule::standardTiming, 44100.0, 551, 276, true },
        { ShifterModule::vintageTiming, 44100.0, 1323, 1323, false },
    };
    for (const auto& c : cases)
    {
        const auto config = ShifterModule::makeTimingConfig (c.mode, c.rate);
        EXPECT_EQ (config.spliceLength, c.splice) << c.rate;
        EXPECT_EQ (config.crossfadeLength, c.crossfade) << c.rate;
        EXPECT_EQ (config.useSpliceSearch, c.search) << c.rate;
    }

    const auto vintage = ShifterModule::makeTimingConfig (ShifterModule::vintageTiming, 48000.0);
    EXPECT_EQ (vintage.spliceDriftDepth, 0.025f);
    EXPECT_EQ (vintage.flangeNearMs, 7.5f);
    EXPECT_EQ (vintage.flangeFarMs, 17.5f);
    EXPECT_EQ (vintage.flangeDryDelayMs, 12.5f);
    const auto standard = ShifterModule::makeTimingConfig (ShifterModule::standardTiming, 48000.0);
    EXPECT_EQ (standard.flangeNearMs, 0.1f);
    EXPECT_EQ (standard.flangeFarMs, 5.1f);
    EXPECT_EQ (standard.flangeDryDelayMs, 0.0f);
}

TEST (ShifterTiming, TheVintageSwitchSelectsTheVintageSplices)
{
    ShifterTestHost host (48000.0);
    const std::vector<float> silence (256, 0.0f);
    host.render (silence);
    EXPECT_EQ (host.module.getTimingConfig().spliceLength, 600);
    host.set (ShifterModule::Ids::vintage, 1.0f);
    host.render (silence);
    EXPECT_EQ (host.module.getTimingConfig().spliceLength, 1440);
    EXPECT_FALSE (host.module.getTimingConfig().useSpliceSearch);
}

TEST (ShifterTiming, APreparationSizesTheSearchForTheNewRateWhateverRanBefore)
{
    // The search's transforms follow the rate being prepared and the modes that search (only the
    // standard one), not the timing the module ran before the preparation. Switching modes at the
    // new rate then finds all its room reserved.
    struct Case { double firstRate; bool firstVintage; double thenRate; bool thenVintage; };
    const Case cases[] = {
        { 1200000.0, false, 48000.0, false }, { 192000.0, false, 44100.0, false },
        { 48000.0, true, 48000.0, true },     { 48000.0, true, 48000.0, false },
        { 96000.0, true, 44100.0, false },    { 44100.0, false, 192000.0, true },
        { 1234.0, false, 96000.0, false },    { 192000.0, true, 1234.0, true },
    };
    const std::vector<float> silence (512, 0.0f);

    for (const auto& c : cases)
    {
        const auto label = ::testing::Message() << c.firstRate << (c.firstVintage ? " Hz vintage, then " : " Hz, then ")
                                                << c.thenRate << (c.thenVintage ? " Hz vintage" : " Hz");

        ShifterTestHost fresh (c.thenRate, 512);
        fresh.set (ShifterModule::Ids::vintage, c.thenVintage ? 1.0f : 0.0f);
        fresh.render (silence, { 512 });

        ShifterTestHost host (c.firstRate, 512);
        host.set (ShifterModule::Ids::pitch, 0.6f);
        host.set (ShifterModule::Ids::vintage, c.firstVintage ? 1.0f : 0.0f);
        host.render (makeNoise (static_cast<size_t> (c.firstRate * 0.1), 4), { 512 });

        // As the processor does: prepare, then the mode last applied; the next block applies the
        // mode the switch asks for.
        host.prepare (c.thenRate, 512);
        host.set (ShifterModule::Ids::vintage, c.thenVintage ? 1.0f : 0.0f);
        host.render (silence, { 512 });
        EXPECT_EQ (host.module.getSpliceTransformLength(), fresh.module.getSpliceTransformLength()) << label;

        const auto input = makeNoise (static_cast<size_t> (c.thenRate * 0.2), 9);
        std::vector<float> output (512);
        std::size_t allocations = 0;
        for (size_t done = 0, block = 0; done + 512 <= input.size(); done += 512, ++block)
        {
            if (block % 8 == 4)
                host.set (ShifterModule::Ids::vintage, host.module.isVintage() ? 0.0f : 1.0f);
            const AllocationCounter counter;
            host.processBlockOfSamples (input.data() + done, output.data(), 512);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0u) << label;
    }

    // Where the search is long enough for transforms, they are those of the standard timing.
    ShifterTestHost at48k (48000.0, 512);
    at48k.set (ShifterModule::Ids::vintage, 1.0f);
    at48k.render (silence, { 512 });
    at48k.prepare (48000.0, 512);
    Utils::SpliceSearch standard;
    standard.prepare (300, 300);
    EXPECT_EQ (at48k.module.getSpliceTransformLength(), standard.getTransformLength());
    EXPECT_GT (standard.getTransformLength(), 0);
}

TEST (ShifterLatency, AnImpulseAtPitchZeroArrivesAfterTheDelayPlusTheSpliceDistance)
{
    // At pitch 0 the first block's resync splices once the first head plays; over a silent ring
    // every splice offset scores 0 and the latest wins, 1.5 crossfades + 1 behind the write index.
    struct Case { double rate; float delayMs; };
    const Case cases[] = { { 48000.0, 0.0f }, { 48000.0, 10.0f }, { 44100.0, 250.0f }, { 96000.0, 1.0f } };

    for (const auto& c : cases)
    {
        ShifterTestHost host (c.rate);
        host.set (ShifterModule::Ids::delay, c.delayMs);
        const auto impulseAt = static_cast<size_t> (c.rate * 0.1);
        std::vector<float> input (static_cast<size_t> (c.rate * 0.5), 0.0f);
        input[impulseAt] = 1.0f;
        const auto output = host.render (input);

        const auto& timing = host.module.getTimingConfig();
        const int distance = timing.crossfadeLength + timing.crossfadeLength / 2 + 1;
        const long expected = static_cast<long> (impulseAt) + Utils::millisecondsToSamples (c.rate, c.delayMs) + distance;
        EXPECT_EQ (firstAbove (output, 1.0e-6f), expected) << c.rate << " Hz, " << c.delayMs << " ms";
        EXPECT_NEAR (output[static_cast<size_t> (expected)], host.module.getHiCutCoefficients().b0, 1.0e-6f);
    }
}

TEST (ShifterHiCut, IsASecondOrderButterworthLowPass)
{
    // The stated coefficients at 20 kHz and 44.1 kHz.
    const auto h = ShifterModule::makeHiCutCoefficients (20000.0, 44100.0);
    EXPECT_NEAR (h.b0, 0.8132f, 1.0e-4f);
    EXPECT_NEAR (h.a1, 1.5913f, 1.0e-4f);
    EXPECT_NEAR (h.a2, 0.6617f, 1.0e-4f);

    // A sine at the cut-off comes out 3.01 dB down; an octave above, 12.3 dB down.
    struct Case { double rate; float cutOff; double frequency; double gainDb; };
    const Case cases[] = {
        { 48000.0, 1000.0f, 1000.0, -3.0103 }, { 48000.0, 5000.0f, 5000.0, -3.0103 },
        { 44100.0, 200.0f, 200.0, -3.0103 }, { 48000.0, 1000.0f, 2000.0, -12.30 },
    };
    for (const auto& c : cases)
    {
        const auto input = makeSine (c.frequency, c.rate, static_cast<size_t> (c.rate * 1.0));
        ShifterTestHost filtered (c.rate);
        filtered.set (ShifterModule::Ids::hiCut, c.cutOff);
        const auto output = filtered.render (input);

        const auto from = static_cast<size_t> (c.rate * 0.2);
        const double gain = 20.0 * std::log10 (rms (output, from, output.size()) / rms (input, from, input.size()));
        // The bilinear transform keeps the Butterworth magnitude at the cut-off; an octave above,
        // frequency warping makes it a little steeper than the analogue 12.3 dB.
        EXPECT_NEAR (gain, c.gainDb, c.gainDb < -6.0 ? 0.3 : 0.01) << c.rate << " Hz, cut-off " << c.cutOff;
    }
}

TEST (ShifterHiCut, StaysStableBelowFortyKilohertzAndFollowsANewSampleRate)
{
    for (const double rate : { 32000.0, 22050.0, 8000.0 })
    {
        ShifterTestHost host (rate);
        const auto output = host.render (makeNoise (static_cast<size_t> (rate), 7));
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), isNormalOrZero)) << rate;
        EXPECT_GT (rms (output, output.size() / 2, output.size()), 0.1) << rate;

        const auto expected = ShifterModule::makeHiCutCoefficients (20000.0, rate);
        EXPECT_EQ (host.module.getHiCutCoefficients().b0, expected.b0);
        EXPECT_LT (std::abs (expected.a2), 1.0f);
    }

    // A new preparation at another rate recomputes the coefficients at once.
    ShifterTestHost host (48000.0);
    host.render (std::vector<float> (64, 0.0f));
    host.prepare (96000.0, 512);
    const auto expected = ShifterModule::makeHiCutCoefficients (20000.0, 96000.0);
    EXPECT_EQ (host.module.getHiCutCoefficients().a1, expected.a1);
    EXPECT_EQ (host.module.getHiCutCoefficients().a2, expected.a2);
}

TEST (ShifterHiCut, RecoversFromANonFiniteSample)
{
    const double rate = 48000.0;
    ShifterTestHost host (rate);
    auto input = makeSine (1000.0, rate, static_cast<size_t> (rate));
    input[10000] = std::numeric_limits<float>::quiet_NaN();
    const auto output = host.render (input);

    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float v) { return std::isfinite (v); }));
    EXPECT_GT (rms (output, 20000, output.size()), 0.3);
}

TEST (ShifterHiCut, FedSilenceItReachesExactZeroAndStaysThere)
{
    // With flush-to-zero on, the filter at 20 kHz and 192 kHz used to lock into a constant output
    // near ±3.5e-38 after its input fell silent, in about a third of the states that these
    // sounds left it in. Path 0 runs the module sample by sample, path 1 in whole runs; the two
    // agree to the bit, including the samples that come out as zero.
    struct Case { double rate; float cutOff; float pitch; unsigned seed; };
    std::vector<Case> cases = { { 48000.0, 20000.0f, 7.0f / 12.0f, 7 }, { 44100.0, 1000.0f, -0.2f, 8 },
                                { 192000.0, 50.0f, 0.5f, 9 } };
    for (unsigned k = 0; k < 14; ++k)
        cases.push_back ({ 192000.0, 20000.0f, static_cast<float> (k % 7) * 0.3f - 0.9f, 100 + k });
    const int n = 64;

    for (const auto& c : cases)
    {
        std::vector<float> tails[2];
        for (const int path : { 0, 1 })
        {
            const auto label = ::testing::Message() << c.rate << " Hz, cut-off " << c.cutOff << ", pitch " << c.pitch
                                                    << (path == 0 ? ", per sample" : ", in runs") << ", seed " << c.seed;
            const juce::ScopedNoDenormals noDenormals;
            ShifterTestHost host (c.rate, n);
            host.set (ShifterModule::Ids::hiCut, c.cutOff);
            host.set (ShifterModule::Ids::pitch, c.pitch);
            const auto sound = makeNoise (static_cast<size_t> (c.rate * 0.3), c.seed);
            host.render (sound, { n });

            // After the sound the heads read silence within a few splice lengths; from then on the
            // filter is fed zeros.
            const auto silentBlocks = static_cast<int> (c.rate * 1.0) / n;
            int lastNonZeroBlock = -1;
            std::vector<float> out (static_cast<size_t> (n));
            for (int b = 0; b < silentBlocks; ++b)
            {
                host.processBlockOfSamples (nullptr, nullptr, 0);
                auto* ring = host.ring.getWritePointer (0);
                for (int i = 0; i < n; ++i)
                    ring[(host.writePosition + i) % host.ringLength] = 0.0f;
                if (path == 0)
                    for (int i = 0; i < n; ++i)
                        out[static_cast<size_t> (i)] = host.module.processSample (host.writePosition, i, n, host.interpolator);
                else
                    host.module.processSamples (host.writePosition, 0, n, n, host.interpolator, out.data());
                host.writePosition = (host.writePosition + n) % host.ringLength;
                tails[path].insert (tails[path].end(), out.begin(), out.end());

                const auto& state = host.module.getHiCutState();
                if (state.z1 != 0.0f || state.z2 != 0.0f
                    || ! std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }))
                    lastNonZeroBlock = b;
            }

            EXPECT_LT (lastNonZeroBlock, silentBlocks / 2) << label;
            EXPECT_GT (lastNonZeroBlock, -1) << label << ": the sound's tail is heard";
            EXPECT_EQ (host.module.getHiCutState().z1, 0.0f) << label;
            EXPECT_EQ (host.module.getHiCutState().z2, 0.0f) << label;
        }
        EXPECT_EQ (std::memcmp (tails[0].data(), tails[1].data(), sizeof (float) * tails[0].size()), 0)
            << c.rate << " Hz, cut-off " << c.cutOff << ", seed " << c.seed;
    }
}

TEST (ShifterHiCut, OnlyOutputsFarBelowAudibilityAreSetToZero)
{
    // The silence level lies far above the limit cycle and far below the last bit of a 24-bit
    // sample.
    EXPECT_GT (ShifterModule::hiCutSettleLevel, 1.0e20f * std::numeric_limits<float>::min());
    EXPECT_LT (ShifterModule::hiCutSettleLevel, 1.0e-7f * std::ldexp (1.0f, -23));

    // A quiet sine (-120 dB) through the filter keeps every sample.
    const double rate = 48000.0;
    const auto quiet = makeSine (1000.0, rate, static_cast<size_t> (rate * 0.5), 1.0e-6);
    ShifterTestHost host (rate);
    const auto output = host.render (quiet);
    size_t zeros = 0;
    for (size_t i = static_cast<size_t> (rate * 0.1); i < output.size(); ++i)
        zeros += output[i] == 0.0f ? 1 : 0;
    EXPECT_LT (zeros, 10u);
}

TEST (ShifterLfo, AtPitchZeroTheRateStaysExactlyOne)
{
    ShifterTestHost host (48000.0);
    host.set (ShifterModule::Ids::lfo, 7.5f);
    host.set (ShifterModule::Ids::microPitch, 1.0f);
    const std::vector<float> silence (512, 0.0f);
    for (int block = 0; block < 200; ++block)
    {
        host.render (silence, { 512 });
        for (int i = 0; i < 512; i += 7)
            ASSERT_EQ (host.module.getModulatedPitchRatio (i), 1.0f);
    }
}

TEST (ShifterLfo, SwingsBetweenMinusAndPlusThePitch)
{
    const double rate = 48000.0;
    ShifterTestHost host (rate);
    host.set (ShifterModule::Ids::lfo, 1.0f);
    host.set (ShifterModule::Ids::pitch, 1.0f);
    host.render (std::vector<float> (1, 0.0f), { 1 }); // polls the parameters; the clock is now 1 sample

    const double t0 = 1.0 / rate;
    EXPECT_NEAR (host.module.getModulatedPitchRatio (0), std::pow (2.0, std::sin (2.0 * juce::MathConstants<double>::pi * t0)), 1.0e-6);
    EXPECT_NEAR (host.module.getModulatedPitchRatio (12000 - 1), 2.0f, 1.0e-6f);  // a quarter second in
    EXPECT_NEAR (host.module.getModulatedPitchRatio (36000 - 1), 0.5f, 1.0e-6f);  // three quarters

    host.set (ShifterModule::Ids::lfo, 0.0f);
    host.set (ShifterModule::Ids::pitch, 0.5f);
    host.render (std::vector<float> (1, 0.0f), { 1 });
    EXPECT_EQ (host.module.getModulatedPitchRatio (100), Utils::pitchToRatio (0.5f, false));
}

TEST (ShifterFlange, NullsLieWhereTheTwoTapsCancel)
{
    // At pitch 0 the flange head stays at its near distance, so the output is half the dry tap plus
    // half the head: a comb whose nulls lie at odd multiples of half the inverse tap spacing.
    // Standard: taps 0 and 5 samples (0.1 ms) behind at 48 kHz; vintage: 600 and 360 samples.
    struct Case { bool vintage; double frequency; double expectedGain; };
    const Case cases[] = {
        { false, 4800.0, 0.0 }, { false, 9600.0, 1.0 },
        { true, 100.0, 0.0 }, { true, 300.0, 0.0 }, { true, 200.0, 1.0 },
    };
    const double rate = 48000.0;

    for (const auto& c : cases)
    {
        ShifterTestHost host (rate);
        host.set (ShifterModule::Ids::flange, 1.0f);
        host.set (ShifterModule::Ids::vintage, c.vintage ? 1.0f : 0.0f);
        host.set (ShifterModule::Ids::hiCut, 20000.0f);
        const auto input = makeSine (c.frequency, rate, static_cast<size_t> (rate));
        const auto output = host.render (input);

        const auto from = static_cast<size_t> (rate * 0.2);
        const double gain = rms (output, from, output.size()) / rms (input, from, input.size());
        if (c.expectedGain == 0.0)
            EXPECT_LT (gain, 0.01) << (c.vintage ? "vintage " : "standard ") << c.frequency;
        else
            EXPECT_NEAR (gain, c.expectedGain, c.frequency > 5000.0 ? 0.25 : 0.01)
                << (c.vintage ? "vintage " : "standard ") << c.frequency;
    }
}

TEST (ShifterRobustness, NoiseGivesNoNanInfinityOrSubnormalAtAnySampleRate)
{
    const double rates[] = { 1234.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 1200000.0 };
    const float pitches[] = { 1.0f, -0.77f };

    for (const double rate : rates)
    {
        const auto seconds = rate > 500000.0 ? 0.3 : 2.0;
        const auto input = makeNoise (static_cast<size_t> (rate * seconds), 11);
        for (const float pitch : pitches)
        {
            for (const bool vintage : { false, true })
            {
                ShifterTestHost host (rate, 512);
                host.set (ShifterModule::Ids::pitch, pitch);
                host.set (ShifterModule::Ids::vintage, vintage ? 1.0f : 0.0f);
                host.set (ShifterModule::Ids::lfo, 3.0f);
                host.set (ShifterModule::Ids::hiCut, 20000.0f);
                const auto output = host.render (input, { 512, 37, 1, 200 });
                EXPECT_TRUE (std::all_of (output.begin(), output.end(), isNormalOrZero))
                    << rate << " Hz, pitch " << pitch << (vintage ? " vintage" : "");
                EXPECT_GT (rms (output, output.size() / 2, output.size()), 0.05) << rate;
            }
        }
    }
}

TEST (ShifterBlocks, RunsAndEveryInterpolatorPathGiveTheSameSamplesBitForBit)
{
    // The processor runs a module a whole slice at a time when no feedback reaches the ring (in
    // runs: the LFO's rates first, then the reads, then the high-cut), two modules side by side,
    // and reads through the Lagrange interpolator's own type; any other caller goes sample by
    // sample through the abstract interpolator. All must agree to the bit: path 0 runs the
    // module alone, 1 and 2 go sample by sample, 3 and 4 run it as the first and as the second of
    // two modules (the partner has the next case's settings), 5 and 6 run it alone and as the
    // first of two in two slices of each block, the second starting at an odd sample. Half-way
    // through, every delay moves, so that one block glides (with the LFO's rates where it runs).
    struct Case { float pitch; float delayMs; bool vintage; bool flange; float lfoHz; float hiCut; bool micro = false; };
    const Case cases[] = {
        { 7.0f / 12.0f, 100.0f, false, false, 0.0f, 20000.0f }, { -5.0f / 12.0f, 3.0f, true, false, 0.0f, 2000.0f },
        { 0.4f, 0.0f, false, true, 0.0f, 20000.0f },             { 0.5f, 20.0f, false, false, 2.0f, 800.0f },
        { 0.0f, 40.0f, false, false, 0.0f, 20000.0f },           { -0.8f, 30.0f, true, false, 7.35f, 20000.0f },
        { 0.3f, 12.0f, false, true, 3.0f, 5000.0f },             { -0.6f, 40.0f, true, true, 0.0f, 20000.0f },
        { 1.0f, 5.0f, false, false, 10.0f, 20000.0f, true },     { -1.0f, 0.0f, true, true, 0.5f, 12000.0f },
        { 1.0f, 2.0f, false, false, 0.0f, 20000.0f },
    };
    const size_t numCases = std::size (cases);
    const double rate = 48000.0;
    const auto input = makeNoise (static_cast<size_t> (rate * 2.0), 5, 0.7f);
    const std::vector<int> blocks = { 512, 1, 37, 2048, 300, 129, 128 };
    constexpr int numPaths = 7;

    for (size_t caseIndex = 0; caseIndex < numCases; ++caseIndex)
    {
        std::vector<std::vector<float>> outputs (numPaths, std::vector<float> (input.size()));
        std::vector<float> partnerOutput (input.size());
        for (int path = 0; path < numPaths; ++path)
        {
            ShifterTestHost host (rate, 2048), partner (rate, 2048);
            for (auto [h, c] : { std::pair (&host, cases[caseIndex]), std::pair (&partner, cases[(caseIndex + 1) % numCases]) })
            {
                h->set (ShifterModule::Ids::pitch, c.pitch);
                h->set (ShifterModule::Ids::delay, c.delayMs);
                h->set (ShifterModule::Ids::vintage, c.vintage ? 1.0f : 0.0f);
                h->set (ShifterModule::Ids::flange, c.flange ? 1.0f : 0.0f);
                h->set (ShifterModule::Ids::lfo, c.lfoHz);
                h->set (ShifterModule::Ids::hiCut, c.hiCut);
                h->set (ShifterModule::Ids::microPitch, c.micro ? 1.0f : 0.0f);
            }
            const Utils::AbstractInterpolator& abstract = host.interpolator;

            size_t done = 0, k = 0;
            bool moved = false;
            while (done < input.size())
            {
                const int n = static_cast<int> (std::min (input.size() - done, static_cast<size_t> (blocks[k++ % blocks.size()])));
                if (! moved && done >= input.size() / 2)
                {
                    host.set (ShifterModule::Ids::delay, cases[caseIndex].delayMs + 37.0f);
                    partner.set (ShifterModule::Ids::delay, cases[(caseIndex + 1) % numCases].delayMs + 37.0f);
                    moved = true;
                }
                // An empty block of the host polls the parameters; the samples then go through
                // the path under test.
                for (auto* h : { &host, &partner })
                {
                    h->processBlockOfSamples (nullptr, nullptr, 0);
                    auto* data = h->ring.getWritePointer (0);
                    for (int i = 0; i < n; ++i)
                        data[(h->writePosition + i) % h->ringLength] = input[done + static_cast<size_t> (i)];
                }

                float* out = outputs[static_cast<size_t> (path)].data() + done;
                float* other = partnerOutput.data() + done;
                const int split = (2 * n / 5) | 1;
                if (path == 0)
                    host.module.processSamples (host.writePosition, 0, n, n, host.interpolator, out);
                else if (path == 3)
                    ShifterModule::processSamplesTogether (host.module, partner.module, host.writePosition, 0, n, n,
                                                           host.interpolator, out, other);
                else if (path == 4)
                    ShifterModule::processSamplesTogether (partner.module, host.module, host.writePosition, 0, n, n,
                                                           host.interpolator, other, out);
                else if (path == 5 && split < n)
                {
                    host.module.processSamples (host.writePosition, 0, split, n, host.interpolator, out);
                    host.module.processSamples (host.writePosition, split, n - split, n, host.interpolator, out + split);
                }
                else if (path == 6 && split < n)
                {
                    ShifterModule::processSamplesTogether (host.module, partner.module, host.writePosition, 0, split, n,
                                                           host.interpolator, out, other);
                    ShifterModule::processSamplesTogether (host.module, partner.module, host.writePosition, split,
                                                           n - split, n, host.interpolator, out + split, other + split);
                }
                else
                    for (int i = 0; i < n; ++i)
                        out[i] = path == 2 ? host.module.processSample (host.writePosition, i, n, abstract)
                                           : host.module.processSample (host.writePosition, i, n, host.interpolator);

                for (auto* h : { &host, &partner })
                    h->writePosition = (h->writePosition + n) % h->ringLength;
                done += static_cast<size_t> (n);
            }
        }

        for (int path = 1; path < numPaths; ++path)
        {
            size_t firstDifference = input.size();
            for (size_t i = 0; i < input.size() && firstDifference == input.size(); ++i)
                if (std::memcmp (&outputs[static_cast<size_t> (path)][i], &outputs[0][i], sizeof (float)) != 0)
                    firstDifference = i;
            EXPECT_EQ (firstDifference, input.size()) << "case " << caseIndex << ", path " << path;
        }
    }
}

TEST (ShifterBlocks, SteadyRunsInStretchesGiveThePerSampleSamplesBitForBit)
{
    // A steady run reads the stretches in which neither head does anything special side by side
    // and the samples in between one by one. Against the module going sample by sample, it must
    // agree to the bit alone, as the first and as the second of two modules, with the eight-wide
    // reads and without, for runs of every length from 1 to 128 samples (the blocks cycle
    // through them), pitches across the range with and without the LFO, both timings, and a
    // delay change (a resync) half-way. The head states met along the way must include every
    // pairing a steady module goes through.
    struct Case { float pitch; float lfoHz; bool vintage; float delayMs; float laterDelayMs; bool micro = false; };
    const Case cases[] = {
        { 1.0f, 0.0f, false, 0.0f, 40.0f },      { -1.0f, 0.0f, false, 20.0f, 0.0f },
        { 7.0f / 12.0f, 0.0f, true, 5.0f, 5.0f }, { -5.0f / 12.0f, 0.0f, false, 0.0f, 300.0f },
        { 1.0f, 6.0f, false, 10.0f, 10.0f },     { -1.0f, 0.5f, true, 0.0f, 3.0f },
        { 0.0f, 0.0f, false, 30.0f, 31.0f },      { 0.6f, 3.0f, false, 0.0f, 0.0f, true },
        { 0.9f, 9.0f, false, 2.0f, 2.0f },
    };
    const size_t numCases = std::size (cases);
    const double rate = 48000.0;
    const auto input = makeNoise (static_cast<size_t> (rate * 1.5), 11, 0.7f);
    std::vector<int> blocks;
    for (int n = 1; n <= ShifterModule::maximumRunLength; ++n)
        blocks.push_back (n);
    blocks.push_back (512);
    blocks.push_back (300);

    enum Path { alone, first, second, numPaths };
    std::set<std::pair<int, int>> statePairs;

    const auto render = [&] (size_t caseIndex, int path, std::vector<float>& out, bool noteStates) {
        ShifterTestHost host (rate, 1024), partner (rate, 1024);
        const auto setUp = [] (ShifterTestHost& h, const Case& c, float delayMs) {
            h.set (ShifterModule::Ids::pitch, c.pitch);
            h.set (ShifterModule::Ids::delay, delayMs);
            h.set (ShifterModule::Ids::vintage, c.vintage ? 1.0f : 0.0f);
            h.set (ShifterModule::Ids::lfo, c.lfoHz);
            h.set (ShifterModule::Ids::microPitch, c.micro ? 1.0f : 0.0f);
        };
        const Case& own = cases[caseIndex];
        const Case& other = cases[(caseIndex + 1) % numCases];
        setUp (host, own, own.delayMs);
        setUp (partner, other, other.delayMs);
        std::vector<float> partnerOutput (input.size());

        size_t done = 0, k = 0;
        bool changed = false;
        while (done < input.size())
        {
            if (! changed && done >= input.size() / 2)
            {
                changed = true;
                host.set (ShifterModule::Ids::delay, own.laterDelayMs);
                partner.set (ShifterModule::Ids::delay, other.laterDelayMs);
            }
            const int n = static_cast<int> (std::min (input.size() - done, static_cast<size_t> (blocks[k++ % blocks.size()])));
            for (auto* h : { &host, &partner })
            {
                h->processBlockOfSamples (nullptr, nullptr, 0);
                auto* data = h->ring.getWritePointer (0);
                for (int i = 0; i < n; ++i)
                    data[(h->writePosition + i) % h->ringLength] = input[done + static_cast<size_t> (i)];
            }

            float* o = out.data() + done;
            float* p = partnerOutput.data() + done;
            if (path < 0)
                for (int i = 0; i < n; ++i)
                {
                    o[i] = host.module.processSample (host.writePosition, i, n, host.interpolator);
                    if (noteStates)
                        statePairs.insert ({ host.module.getReadHead (0).getState(), host.module.getReadHead (1).getState() });
                }
            else if (path == alone)
                host.module.processSamples (host.writePosition, 0, n, n, host.interpolator, o);
            else if (path == first)
                ShifterModule::processSamplesTogether (host.module, partner.module, host.writePosition, 0, n, n,
                                                       host.interpolator, o, p);
            else
                ShifterModule::processSamplesTogether (partner.module, host.module, host.writePosition, 0, n, n,
                                                       host.interpolator, p, o);

            for (auto* h : { &host, &partner })
                h->writePosition = (h->writePosition + n) % h->ringLength;
            done += static_cast<size_t> (n);
        }
        return std::pair (host.module.getReadHead (0).getReadPosition(), host.module.getReadHead (1).getReadPosition());
    };

    struct Restore
    {
        ~Restore() { Utils::ReadKernels::allowVectorKernels (true); }
    } restore;

    for (size_t caseIndex = 0; caseIndex < numCases; ++caseIndex)
    {
        std::vector<float> reference (input.size());
        const auto referencePositions = render (caseIndex, -1, reference, true);

        for (const bool vector : { true, false })
        {
            Utils::ReadKernels::allowVectorKernels (vector);
            for (int path = alone; path < numPaths; ++path)
            {
                std::vector<float> out (input.size());
                const auto positions = render (caseIndex, path, out, false);
                size_t firstDifference = input.size();
                for (size_t i = 0; i < input.size() && firstDifference == input.size(); ++i)
                    if (std::memcmp (&out[i], &reference[i], sizeof (float)) != 0)
                        firstDifference = i;
                EXPECT_EQ (firstDifference, input.size()) << "case " << caseIndex << ", path " << path
                                                          << (vector ? ", vector reads" : ", scalar reads");
                EXPECT_EQ (positions, referencePositions) << "case " << caseIndex << ", path " << path;
            }
        }
    }

    using S = ReadHead;
    for (const auto& pair : { std::pair<int, int> (S::FadingIn, S::Idle), { S::FadingOut, S::FadingIn },
                             { S::FadingIn, S::FadingOut }, { S::Playing, S::Idle }, { S::Idle, S::Playing },
                             { S::FadePending, S::FadingIn }, { S::FadingIn, S::FadePending } })
        EXPECT_EQ (statePairs.count (pair), 1u) << "heads never " << pair.first << " and " << pair.second;
}

TEST (ShifterBlocks, OutputDoesNotDependOnTheBlockSize)
{
    // The ring starts full of loud stale audio. A search or a head that looked past the newest
    // input sample would hear it only with short blocks (long blocks overwrite it first).
    struct Case { float pitch; float delayMs; bool vintage; };
    const Case cases[] = {
        { 1.0f, 0.0f, false }, { 7.0f / 12.0f, 0.0f, false }, { 1.0f, 0.0f, true },
        { -1.0f, 0.0f, false }, { 0.5f, 1500.0f, false }, { 0.0f, 3.0f, false },
    };
    const std::vector<std::vector<int>> partitions = { { 1 }, { 64 }, { 8192 }, { 1, 37, 4096, 3, 8192, 100 } };
    const double rate = 48000.0;
    const auto input = makeSine (523.0, rate, static_cast<size_t> (rate * 3.0));

    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> outputs;
        for (const auto& blocks : partitions)
        {
            ShifterTestHost host (rate, 8192);
            const auto stale = makeNoise (static_cast<size_t> (host.ringLength), 3, 1.0f);
            std::copy (stale.begin(), stale.end(), host.ring.getWritePointer (0));
            host.set (ShifterModule::Ids::pitch, c.pitch);
            host.set (ShifterModule::Ids::delay, c.delayMs);
            host.set (ShifterModule::Ids::vintage, c.vintage ? 1.0f : 0.0f);
            // A delay change glides across the block that sees it: let a one-sample block take it.
            host.render (std::vector<float> (1, 0.0f), { 1 });
            outputs.push_back (host.render (input, blocks));
        }

        for (size_t k = 1; k < outputs.size(); ++k)
        {
            float worst = 0.0f;
            size_t where = 0;
            for (size_t i = 0; i < input.size(); ++i)
                if (std::abs (outputs[k][i] - outputs[0][i]) > worst)
                {
                    worst = std::abs (outputs[k][i] - outputs[0][i]);
                    where = i;
                }
            EXPECT_LE (worst, 1.0e-6f) << "pitch " << c.pitch << ", delay " << c.delayMs
                                       << (c.vintage ? ", vintage" : "") << ", partition " << k
                                       << ", at sample " << where;
        }
    }
}

TEST (ShifterModuleState, TurningOffAndOnAgainRestartsTheFirstHeadOneSpliceBehind)
{
    ShifterTestHost host (48000.0);
    host.set (ShifterModule::Ids::pitch, 0.25f);
    host.render (makeSine (500.0, 48000.0, 24000));
    host.set (ShifterModule::Ids::off, 1.0f);
    host.render (std::vector<float> (64, 0.0f));
    EXPECT_EQ (host.module.getReadHead (0).getState(), ReadHead::Idle);
    EXPECT_EQ (host.module.getReadHead (1).getState(), ReadHead::Idle);

    host.set (ShifterModule::Ids::off, 0.0f);
    std::vector<float> one (1, 0.0f), out (1);
    host.processBlockOfSamples (one.data(), out.data(), 1);
    const auto& head = host.module.getReadHead (0);
    EXPECT_EQ (head.getState(), ReadHead::FadingIn);
    EXPECT_EQ (head.getStartIndex(), Utils::wrapIndex (head.getWriteIndex() - 600, host.ringLength));
}

TEST (ShifterRealtime, ProcessingAllocatesNothing)
{
    // Splices whose windows wrap the ring's end, timing-mode changes and flange restarts all run
    // on the audio thread; none of them may allocate.
    const double rate = 96000.0;
    ShifterTestHost host (rate, 512);
    const auto input = makeNoise (static_cast<size_t> (rate * 4.0), 21);
    std::vector<float> output (input.size());
    host.set (ShifterModule::Ids::pitch, 0.83f);
    host.processBlockOfSamples (input.data(), output.data(), 512);

    std::size_t allocations = 0;
    for (size_t done = 512, block = 0; done + 512 <= input.size(); done += 512, ++block)
    {
        if (block % 700 == 350)
            host.set (ShifterModule::Ids::vintage, host.module.isVintage() ? 0.0f : 1.0f);
        if (block % 900 == 600)
            host.set (ShifterModule::Ids::flange, 1.0f);
        if (block % 900 == 700)
            host.set (ShifterModule::Ids::flange, 0.0f);

        const AllocationCounter counter;
        host.processBlockOfSamples (input.data() + done, output.data() + done, 512);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);

    // The counter does see allocations.
    const AllocationCounter counter;
    const auto probe = std::make_unique<std::vector<float>> (1000);
    EXPECT_GE (counter.count(), 2u);
}

TEST (ShifterDelay, AChangeGlidesAcrossItsBlockUnlessFlangeIsOn)
{
    for (const bool flange : { false, true })
    {
        const double rate = 48000.0;
        ShifterTestHost host (rate, 512);
        host.set (ShifterModule::Ids::delay, 100.0f);
        host.set (ShifterModule::Ids::flange, flange ? 1.0f : 0.0f);
        host.render (std::vector<float> (512, 0.0f), { 512 });

        host.set (ShifterModule::Ids::delay, 200.0f);
        host.module.updateParameters();
        const int n = 480, p = host.writePosition;
        for (int i = 0; i < n; ++i)
        {
            host.module.processSample (p, i, n, host.interpolator);
            const float ms = flange ? 200.0f : 100.0f + 100.0f * static_cast<float> (i) / static_cast<float> (n);
            const int expected = Utils::wrapIndex (p + i - Utils::millisecondsToSamples (rate, std::round (ms)), host.ringLength);
            ASSERT_EQ (host.module.getReadHead (0).getWriteIndex(), expected) << (flange ? "flange, " : "") << "sample " << i;
        }
    }
}

TEST (ShifterFlange, TheHeadSweepsBetweenTheNearAndFarLimits)
{
    struct Case { bool vintage; double nearest; double farthest; };
    const Case cases[] = { { false, 5.0, 245.0 }, { true, 360.0, 840.0 } };
    const double rate = 48000.0;

    for (const auto& c : cases)
    {
        ShifterTestHost host (rate, 64);
        host.set (ShifterModule::Ids::flange, 1.0f);
        host.set (ShifterModule::Ids::vintage, c.vintage ? 1.0f : 0.0f);
        host.set (ShifterModule::Ids::pitch, 0.4f);
        const std::vector<float> silence (64, 0.0f);
        double nearest = 1.0e9, farthest = 0.0;
        for (int block = 0; block < 3000; ++block)
        {
            host.render (silence, { 64 });
            const auto& head = host.module.getReadHead (0);
            double distance = head.getWriteIndex() - head.getReadPosition();
            if (distance < 0.0)
                distance += host.ringLength;
            nearest = std::min (nearest, distance);
            farthest = std::max (farthest, distance);
        }
        EXPECT_EQ (host.module.getReadHead (1).getState(), ReadHead::Idle);
        EXPECT_NEAR (nearest, c.nearest, 2.0) << (c.vintage ? "vintage" : "standard");
        EXPECT_NEAR (farthest, c.farthest, 2.0) << (c.vintage ? "vintage" : "standard");
    }
}

TEST (ShifterSplice, EnteringHeadsStartAndPlayingHeadsFadeAtTheTabledDistances)
{
    // At 48 kHz: standard splices start 451 to 750 samples behind the write index and a playing
    // head fades at 150 or nearer (pitch up) or 1200 or farther (pitch down); vintage splices
    // start 1440 behind, moved by at most 36, and fade at 720 or 2880.
    struct Case { bool vintage; float pitch; int nearestStart; int farthestStart; int fadeDistance; };
    const Case cases[] = {
        { false, 0.5f, 451, 750, 150 },   { false, -0.5f, 451, 750, 1200 },
        { true, 0.5f, 1404, 1476, 720 },  { true, -0.5f, 1404, 1476, 2880 },
        { false, 7.0f / 12.0f, 451, 750, 150 }, { true, -0.2f, 1404, 1476, 2880 },
    };
    const double rate = 48000.0;
    const auto input = makeNoise (static_cast<size_t> (rate * 3.0), 11, 0.5f);

    for (const auto& c : cases)
    {
        ShifterTestHost host (rate, 64);
        host.set (ShifterModule::Ids::pitch, c.pitch);
        host.set (ShifterModule::Ids::delay, 40.0f);
        host.set (ShifterModule::Ids::vintage, c.vintage ? 1.0f : 0.0f);
        // A block without samples takes the changed values, so the delay does not glide.
        host.processBlockOfSamples (nullptr, nullptr, 0);

        const float step = Utils::pitchToRatio (c.pitch, false);
        const bool closing = step > 1.0f;
        int splices = 0, fades = 0;
        int nearestStart = host.ringLength, farthestStart = 0;
        double nearestFade = host.ringLength, farthestFade = 0.0;
        const auto behind = [&host] (double writeIndex, double position) {
            const double d = writeIndex - position;
            return d < 0.0 ? d + host.ringLength : d;
        };

        for (size_t i = 0; i < input.size(); ++i)
        {
            const int before = host.module.getActiveHead();
            const auto wasPlaying = host.module.getReadHead (before).getState() == ReadHead::Playing;
            float out = 0.0f;
            host.processBlockOfSamples (&input[i], &out, 1);

            const auto& current = host.module.getReadHead (before);
            if (wasPlaying && current.getState() == ReadHead::FadePending)
            {
                const double distance = behind (current.getWriteIndex(), current.getReadPosition());
                nearestFade = std::min (nearestFade, distance);
                farthestFade = std::max (farthestFade, distance);
                ++fades;
            }

            if (host.module.getActiveHead() != before)
            {
                const auto& entering = host.module.getReadHead (host.module.getActiveHead());
                const int start = static_cast<int> (behind (entering.getWriteIndex(), entering.getStartIndex()));
                nearestStart = std::min (nearestStart, start);
                farthestStart = std::max (farthestStart, start);
                ++splices;
            }
        }

        const auto label = ::testing::Message() << "pitch " << c.pitch << (c.vintage ? ", vintage" : "");
        EXPECT_GT (splices, 10) << label;
        EXPECT_GE (fades, splices - 1) << label;

        // A fade starts on the first step that reaches its limit.
        const double stepTowards = std::abs (1.0 - static_cast<double> (step));
        if (closing)
        {
            EXPECT_LE (farthestFade, c.fadeDistance) << label;
            EXPECT_GT (nearestFade, c.fadeDistance - stepTowards) << label;
        }
        else
        {
            EXPECT_GE (nearestFade, c.fadeDistance) << label;
            EXPECT_LT (farthestFade, c.fadeDistance + stepTowards) << label;
        }
        EXPECT_GE (nearestStart, c.nearestStart) << label;
        EXPECT_LE (farthestStart, c.farthestStart) << label;
        if (c.vintage)
        {
            // The drift moves the start both ways.
            EXPECT_LT (nearestStart, 1430) << label;
            EXPECT_GT (farthestStart, 1450) << label;
        }
    }
}

TEST (ShifterDelay, AChangeThatKeepsTheDelayGlidesByNothing)
{
    // A reader reports a change that leaves the delay in ms as it was (as the first update after
    // binding does): the block sounds exactly as without it, on the processor's run of a slice.
    const double rate = 48000.0;
    const auto input = makeNoise (static_cast<size_t> (rate), 12, 0.6f);
    ShifterTestHost told (rate, 512), untold (rate, 512);
    for (auto* h : { &told, &untold })
    {
        h->set (ShifterModule::Ids::pitch, 7.0f / 12.0f);
        h->set (ShifterModule::Ids::delay, 120.0f);
    }

    std::vector<float> a (64), b (64);
    for (size_t done = 0, block = 0; done + 64 <= input.size(); done += 64, ++block)
    {
        if (block % 40 == 30)
            told.module.delayReader.forceNextUpdate();

        for (auto* h : { &told, &untold })
        {
            h->processBlockOfSamples (nullptr, nullptr, 0); // polls the parameters
            auto* data = h->ring.getWritePointer (0);
            for (int i = 0; i < 64; ++i)
                data[(h->writePosition + i) % h->ringLength] = input[done + static_cast<size_t> (i)];
        }
        ASSERT_EQ (told.module.delayReader.changed, block == 0 || block % 40 == 30); // the first after binding

        told.module.processSamples (told.writePosition, 0, 64, 64, told.interpolator, a.data());
        untold.module.processSamples (untold.writePosition, 0, 64, 64, untold.interpolator, b.data());
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (a[static_cast<size_t> (i)], b[static_cast<size_t> (i)]) << "block " << block << " sample " << i;
        for (auto* h : { &told, &untold })
            h->writePosition = (h->writePosition + 64) % h->ringLength;
    }
}
