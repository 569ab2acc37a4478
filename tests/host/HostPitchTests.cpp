// The built bundle, loaded as a host would load it, shifts a sine by an octave.
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
/** The frequency with the strongest component between from and to Hz (1 Hz steps, Hann window). */
double strongestFrequency (const float* x, int n, double sampleRate, double from, double to)
{
    double best = from, bestPower = -1.0;
    for (double f = from; f <= to; f += 1.0)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
        for (int i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
            re += hann * x[i] * std::cos (w * i);
            im += hann * x[i] * std::sin (w * i);
        }
        const double power = re * re + im * im;
        if (power > bestPower)
        {
            bestPower = power;
            best = f;
        }
    }
    return best;
}
} // namespace

TEST (HostPitch, PitchOneOnModuleOneShiftsASineUpAnOctave)
{
    const double rate = 48000.0;
    const int blockSize = 512;
    auto instance = HostedPlugin::loadBundle (rate, blockSize);
    ASSERT_NE (instance, nullptr);

    // Module 1 an octave up, module 2 off, no dry signal: only the shifted sine comes out.
    const std::pair<const char*, float> settings[] = { { "pitch1", 1.0f }, { "off2", 1.0f }, { "dryLvl", 0.0f } };
    for (const auto& [id, normalised] : settings)
    {
        auto* p = HostedPlugin::findParameter (*instance, id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (normalised);
    }

    instance->prepareToPlay (rate, blockSize);
    const int total = static_cast<int> (rate); // one second
    std::vector<float> out (static_cast<size_t> (total));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (start + i) / rate)));
        instance->processBlock (buffer, midi);
        for (int i = 0; i < blockSize && start + i < total; ++i)
            out[static_cast<size_t> (start + i)] = buffer.getSample (0, i);
    }
    instance->releaseResources();

    // The last half second, well after the parameters reached the plug-in and the heads settled.
    const float* tail = out.data() + total / 2;
    const int n = total / 2;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (tail[i]));
    ASSERT_GT (peak, 0.2f);
    EXPECT_NEAR (strongestFrequency (tail, n, rate, 300.0, 1200.0), 880.0, 2.0);
}

TEST (HostPitch, TheHostsPitchTextReadsBackInCentsInBothModes)
{
    const double rate = 48000.0;
    const int blockSize = 256;
    auto instance = HostedPlugin::loadBundle (rate, blockSize);
    ASSERT_NE (instance, nullptr);
    auto* pitch = HostedPlugin::findParameter (*instance, "pitch1");
    auto* microPitch = HostedPlugin::findParameter (*instance, "micropitch1");
    ASSERT_NE (pitch, nullptr);
    ASSERT_NE (microPitch, nullptr);

    instance->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Typed texts, as a host's parameter field hands them over (normalised: -1 to 1 octave is 0 to 1).
    struct Typed { bool micro; const char* text; float octaves; };
    const Typed typed[] = {
        { false, "700", 700.0f / 1200.0f }, { false, "-1200 cents", -1.0f }, { false, "junk", 0.0f },
        { true, "25", 0.5f },               { true, "-50cents", -1.0f },     { true, "80", 1.0f },
    };
    for (const auto& t : typed)
    {
        microPitch->setValueNotifyingHost (t.micro ? 1.0f : 0.0f);
        buffer.clear();
        instance->processBlock (buffer, midi); // the switch reaches the plug-in with a processed block
        EXPECT_NEAR (pitch->getValueForText (t.text), (t.octaves + 1.0f) * 0.5f, 1.0e-5f) << t.text << " micro " << t.micro;
    }

    // The text the host shows for a value reads back as that value within half a cent.
    for (const bool micro : { false, true })
    {
        microPitch->setValueNotifyingHost (micro ? 1.0f : 0.0f);
        buffer.clear();
        instance->processBlock (buffer, midi);
        const float centsPerOctave = micro ? 50.0f : 1200.0f;
        for (const float octaves : { -1.0f, -0.37f, 0.0f, 0.0123f, 7.0f / 12.0f, 0.9999f, 1.0f })
        {
            const float normalised = (octaves + 1.0f) * 0.5f;
            const auto text = pitch->getText (normalised, 100);
            const float readBack = pitch->getValueForText (text) * 2.0f - 1.0f;
            EXPECT_LE (std::abs (readBack - octaves) * centsPerOctave, 0.5f + 1.0e-3f) << octaves << " micro " << micro << " " << text;
        }
    }
    instance->releaseResources();
}
