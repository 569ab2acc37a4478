/*
 * Checks the pitch-to-ratio formula and what the module renders for a constant input and when
 * switched off. The rendering tests set parameters on a ShifterTestHost before calling render,
 * then compare the samples with a level known in advance.
 */
#include "ShifterTestHost.h"

#include "dsp/ShifterUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>


TEST (ShifterPitch, PitchToRatio)
{
    EXPECT_EQ (Utils::pitchToRatio (1.0f, false), 2.0f);
    EXPECT_EQ (Utils::pitchToRatio (-1.0f, false), 0.5f);
    EXPECT_EQ (Utils::pitchToRatio (0.0f, false), 1.0f);
    // In micro mode full pitch is 50 cents instead of an octave, a ratio of about 1.029.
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
            // At pitch 1 the ratio is 2, so the allowance is 0.5 * 2 / crossfadeLength, plus a
            // little for rounding. Downward pitches use a step of 1.
            const float tolerance = 0.5f * step / static_cast<float> (timing.crossfadeLength) + 1.0e-5f;

            float worst = 0.0f;
            // Skips the first 4800 samples, 0.1 s, so the start-up is not measured.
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
