#include "unit/helpers/BareProcessor.h"

#include "dsp/GainRampAndClip.h"
#include "dsp/LagrangeInterpolation.h"
#include "dsp/ShifterModule.h"
#include "dsp/ShifterModuleDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
/** Two shifter modules with their parameter state over a ring of one or two channels, driven the
    way the processor drives them: per block the parameters, the timing modes, the input into the
    ring (clipped to ±1), then the driver. */
class ShifterPairHost : public BareProcessor
{
public:
    ShifterPairHost (double rate, int maximumBlock, int ringChannels) : sampleRate (rate)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (auto& module : modules)
            module.addParameters (layout);
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));
        for (auto& module : modules)
            module.bindParameters (*state, linkGroups);

        ringLength = static_cast<int> (std::round (rate * 1600.0 * static_cast<double> (0.001f))) + maximumBlock;
        ring.setSize (ringChannels, ringLength);
        ring.clear();
        for (int j = 0; j < 2; ++j)
        {
            modules[j].prepare (ring, j % ringChannels, rate);
            modules[j].setTimingConfig (ShifterModule::makeTimingConfig (timingModes[j], rate));
        }
    }

    void set (int module, const char* prefix, float value)
    {
        auto* parameter = state->getParameter (modules[module].parameterId (prefix));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** One block of input through both modules; the driver runs it in pieces of at most
        ShifterModule::maximumRunLength (the runs it makes itself), and before each piece the
        modules are asked whether it can run ahead of its feedback: counted in runsAhead. */
    template <typename Interpolator>
    void processBlock (const float* input, int n, const Interpolator& interpolator)
    {
        juce::ScopedNoDenormals noDenormals;

        for (int j = 0; j < 2; ++j)
        {
            auto& module = modules[j];
            module.updateParameters();
            feedback.amounts[j] = module.getFeedbackAmount();
            const int wanted = module.isVintage() ? ShifterModule::vintageTiming : ShifterModule::standardTiming;
            if (wanted != timingModes[j])
            {
                timingModes[j] = wanted;
                module.setTimingConfig (ShifterModule::makeTimingConfig (wanted, sampleRate));
            }
        }

        for (int c = 0; c < ring.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                ring.setSample (c, (writePosition + i) % ringLength, Utils::clipSample (input[i] * (c == 0 ? 1.0f : -0.7f), 1.0f));

        wet.resize (2 * static_cast<size_t> (n));
        ShifterModule* pair[2] = { &modules[0], &modules[1] };
        for (int first = 0; first < n; first += ShifterModule::maximumRunLength)
        {
            const int count = std::min (ShifterModule::maximumRunLength, n - first);
            ++runs;
            if (modules[0].readsOnlyOlderSamples (writePosition, first, count)
                && modules[1].readsOnlyOlderSamples (writePosition, first, count))
                ++runsAhead;

            float* outputs[2] = { wet.data() + first, wet.data() + n + first };
            ShifterModuleDriver::process (pair, 2, ring, outputs, feedback, writePosition, first, count, n, interpolator);
        }

        for (int j = 0; j < 2; ++j)
            output[j].insert (output[j].end(), wet.begin() + j * n, wet.begin() + (j + 1) * n);
        writePosition = (writePosition + n) % ringLength;
    }

    double sampleRate;
    ParameterLinkGroups linkGroups;
    ShifterModule modules[2] { ShifterModule (1), ShifterModule (2) };
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
    int timingModes[2] = { ShifterModule::standardTiming, ShifterModule::standardTiming };
    juce::AudioBuffer<float> ring;
    int ringLength = 0;
    int writePosition = 0;
    ShifterModuleDriver::Feedback feedback;
    std::vector<float> wet;
    std::vector<float> output[2];
    long runs = 0, runsAhead = 0;
};

struct ModuleSetting
{
    float pitch;
    float delayMs;
    float feedback;
    bool vintage = false;
    bool flange = false;
    float lfoHz = 0.0f;
    float hiCut = 20000.0f;
    bool off = false;
};

struct PairSetting
{
    const char* name;
    ModuleSetting modules[2];
    bool pingPong = false;
    bool toEveryChannel = false;
    int ringChannels = 2;
    float laterDelayMs = -1.0f; // module 1's delay from 1 s on (it glides in that block)
};

struct Rendered
{
    std::vector<float> wet[2];
    std::vector<float> ring;
    long runs = 0, runsAhead = 0;
};

template <typename Interpolator>
Rendered render (const PairSetting& setting, double rate, const std::vector<float>& input, const std::vector<int>& blocks,
                 const Interpolator& interpolator)
{
    ShifterPairHost host (rate, 2048, setting.ringChannels);
    for (int j = 0; j < 2; ++j)
    {
        const auto& m = setting.modules[j];
        host.set (j, ShifterModule::Ids::pitch, m.pitch);
        host.set (j, ShifterModule::Ids::delay, m.delayMs);
        host.set (j, ShifterModule::Ids::feedback, m.feedback);
        host.set (j, ShifterModule::Ids::vintage, m.vintage ? 1.0f : 0.0f);
        host.set (j, ShifterModule::Ids::flange, m.flange ? 1.0f : 0.0f);
        host.set (j, ShifterModule::Ids::lfo, m.lfoHz);
        host.set (j, ShifterModule::Ids::hiCut, m.hiCut);
        host.set (j, ShifterModule::Ids::off, m.off ? 1.0f : 0.0f);
    }
    host.feedback.pingPong = setting.pingPong;
    host.feedback.toEveryChannel = setting.toEveryChannel;

    size_t done = 0, k = 0;
    bool changed = false;
    while (done < input.size())
    {
        if (! changed && setting.laterDelayMs >= 0.0f && static_cast<double> (done) >= rate)
        {
            host.set (0, ShifterModule::Ids::delay, setting.laterDelayMs);
            changed = true;
        }
        const auto n = std::min (input.size() - done, static_cast<size_t> (blocks[k++ % blocks.size()]));
        host.processBlock (input.data() + done, static_cast<int> (n), interpolator);
        done += n;
    }

    Rendered rendered;
    for (int j = 0; j < 2; ++j)
        rendered.wet[j] = host.output[j];
    for (int c = 0; c < host.ring.getNumChannels(); ++c)
        rendered.ring.insert (rendered.ring.end(), host.ring.getReadPointer (c), host.ring.getReadPointer (c) + host.ringLength);
    rendered.runs = host.runs;
    rendered.runsAhead = host.runsAhead;
    return rendered;
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return a.size();
}

std::vector<float> makeInput (size_t n)
{
    std::mt19937 generator (11);
    std::uniform_real_distribution<float> noise (-0.6f, 0.6f);
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.5f * noise (generator) + 0.4f * static_cast<float> (std::sin (0.031 * static_cast<double> (i)));
    return x;
}
} // namespace

TEST (ShifterModuleDriver, RunsAheadOfTheirFeedbackGiveTheSamplesOfThePerSampleLoopBitForBit)
{
    // The abstract interpolator takes the per-sample loop throughout; the Lagrange one lets the
    // runs whose reads stay behind the stretch they fill go first and their feedback follow. Each
    // case is rendered with its second module's delay at every step across the range where runs
    // start to go ahead, for its pitch, timing and run lengths: at 48 kHz about 7 to 11 ms with a
    // splice search, 2 to 3 ms without; at 8 kHz (a millisecond is 8 samples) 15 to 45 ms.
    const PairSetting settings[] = {
        { "fifth, fourth", { { 7.0f / 12.0f, 400.0f, 70.0f }, { -5.0f / 12.0f, 0.0f, 60.0f, false, false, 0.0f, 3000.0f } } },
        { "octave up, ping-pong", { { 1.0f, 0.0f, 80.0f }, { 1.0f, 0.0f, 50.0f } }, true },
        { "octave down, both channels", { { -1.0f, 0.0f, 90.0f }, { -1.0f, 0.0f, 90.0f } }, false, true },
        { "unison", { { 0.0f, 0.0f, 100.0f }, { 0.0f, 0.0f, 100.0f } } },
        { "vintage", { { 0.5f, 0.0f, 70.0f, true }, { -0.3f, 0.0f, 60.0f, true } } },
        { "flange", { { 0.4f, 0.0f, 80.0f, false, true }, { -0.2f, 0.0f, 70.0f, false, true } }, true },
        { "lfo", { { 0.8f, 0.0f, 70.0f, false, false, 3.0f }, { -0.5f, 0.0f, 60.0f, false, false, 0.5f } } },
        { "lfo, flange, vintage", { { 0.6f, 0.0f, 70.0f, true, true, 2.0f }, { -0.6f, 0.0f, 60.0f, false, true, 7.0f } } },
        { "one module off", { { 0.3f, 0.0f, 80.0f, false, false, 0.0f, 20000.0f, true }, { 0.3f, 0.0f, 80.0f } } },
        { "mono ring", { { 0.25f, 0.0f, 70.0f }, { -0.1f, 0.0f, 60.0f } }, true, false, 1 },
        { "a delay change", { { 0.7f, 0.0f, 90.0f }, { -0.2f, 0.0f, 60.0f } }, false, false, 2, 300.0f },
    };
    const std::vector<int> blocks = { 512, 37, 128, 1, 300, 129, 2048, 64 };
    const Utils::LagrangeInterpolator lagrange;
    const Utils::AbstractInterpolator& abstract = lagrange;

    struct Rate
    {
        double rate;
        std::vector<float> delaysMs;
    };
    std::vector<Rate> rates = { { 48000.0, { 2.0f, 3.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f } }, { 8000.0, {} } };
    for (int ms = 1; ms <= 45; ms += 2)
        rates[1].delaysMs.push_back (static_cast<float> (ms));

    long runsAhead = 0, runs = 0, renderingsWithBoth = 0;
    for (const auto& [rate, delays] : rates)
    {
        const auto input = makeInput (static_cast<size_t> (rate * 2.0));
        for (const auto& base : settings)
            for (const float delayMs : delays)
            {
                auto setting = base;
                setting.modules[1].delayMs = delayMs;
                if (setting.modules[0].delayMs == 0.0f)
                    setting.modules[0].delayMs = delayMs + 1.0f;

                const auto ahead = render (setting, rate, input, blocks, lagrange);
                const auto reference = render (setting, rate, input, blocks, abstract);
                for (int j = 0; j < 2; ++j)
                {
                    EXPECT_EQ (firstDifference (ahead.wet[j], reference.wet[j]), input.size())
                        << setting.name << " at " << rate << " Hz, delay " << delayMs << " ms, module " << j + 1;
                }
                EXPECT_EQ (firstDifference (ahead.ring, reference.ring), ahead.ring.size())
                    << setting.name << " at " << rate << " Hz, delay " << delayMs << " ms, the ring";

                runs += ahead.runs;
                runsAhead += ahead.runsAhead;
                if (ahead.runsAhead > 0 && ahead.runsAhead < ahead.runs)
                    ++renderingsWithBoth;
            }
    }

    // Both ways are taken, and often both within one rendering.
    EXPECT_GT (runsAhead, runs / 5);
    EXPECT_LT (runsAhead, runs * 4 / 5);
    EXPECT_GT (renderingsWithBoth, 40);
}

TEST (ShifterModuleDriver, ARunGoesAheadOfItsFeedbackOnlyWhenTheDelayExceedsItsLengthAndASearch)
{
    // At pitch 0 a head keeps its distance (a splice behind the write index): what limits a run
    // is a head that could start at the write index during it and travel the run's length, plus
    // a splice search's crossfade (300 samples at 48 kHz) ahead of it. No run can go ahead below
    // that; a margin of a few samples above it, every run does.
    const double rate = 48000.0;
    const auto input = makeInput (24000);
    const Utils::LagrangeInterpolator lagrange;
    for (const int count : { 128, 37 })
        for (const int delayMs : { 7, 8, 9, 10, 11 })
        {
            ShifterPairHost host (rate, 2048, 2);
            for (int j = 0; j < 2; ++j)
            {
                host.set (j, ShifterModule::Ids::delay, static_cast<float> (delayMs));
                host.set (j, ShifterModule::Ids::feedback, 50.0f);
            }
            // The first block takes the delay (it glides there).
            host.processBlock (input.data(), count, lagrange);
            host.runs = host.runsAhead = 0;
            for (size_t done = static_cast<size_t> (count); done + static_cast<size_t> (count) <= input.size();
                 done += static_cast<size_t> (count))
                host.processBlock (input.data() + done, count, lagrange);

            const int delay = delayMs * 48;
            if (delay <= count + 300)
            {
                EXPECT_EQ (host.runsAhead, 0) << "runs of " << count << ", delay " << delay;
            }
            else if (delay >= count + 310)
            {
                EXPECT_EQ (host.runsAhead, host.runs) << "runs of " << count << ", delay " << delay;
            }
        }
}
