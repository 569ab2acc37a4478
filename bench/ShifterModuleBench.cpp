// Times the shifter modules on their own (no block processing around them): the cost of a second
// of audio and the worst single block, at several sample rates, for the standard timing (whose
// splice search dominates) and the other settings.
#include "dsp/LagrangeInterpolation.h"
#include "dsp/ShifterModule.h"
#include "dsp/SpliceSearch.h"
#include "parameters/ParameterLinkGroups.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace
{
class BenchHost : public juce::AudioProcessor
{
public:
    BenchHost()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        module.addParameters (layout);
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));
        module.bindParameters (*state, linkGroups);
    }

    void set (const char* prefix, float value)
    {
        auto* parameter = state->getParameter (module.parameterId (prefix));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    const juce::String getName() const override { return "BenchHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    ShifterModule module { 1 };
    ParameterLinkGroups linkGroups;
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};

struct Setting
{
    const char* name;
    float pitch;
    bool vintage, flange;
    float lfo;
};

/** Renders noise through two modules with the same setting (so that they splice in the same
    blocks, the worst case) and prints the CPU time per second of audio and the worst block after
    the first half second. */
void run (double rate, const Setting& setting, double seconds, int blockSize)
{
    BenchHost hosts[2];
    const int ringLength = static_cast<int> (std::round (rate * 1.6)) + blockSize;
    juce::AudioBuffer<float> ring (1, ringLength);
    ring.clear();
    int modes[2] = { ShifterModule::standardTiming, ShifterModule::standardTiming };

    for (auto& host : hosts)
    {
        host.set (ShifterModule::Ids::pitch, setting.pitch);
        host.set (ShifterModule::Ids::vintage, setting.vintage ? 1.0f : 0.0f);
        host.set (ShifterModule::Ids::flange, setting.flange ? 1.0f : 0.0f);
        host.set (ShifterModule::Ids::lfo, setting.lfo);
        host.module.prepare (ring, 0, rate);
        host.module.setTimingConfig (ShifterModule::makeTimingConfig (ShifterModule::standardTiming, rate));
    }
    const Utils::LagrangeInterpolator interpolator;

    std::mt19937 generator (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    auto* data = ring.getWritePointer (0);
    const auto total = static_cast<long> (rate * seconds);
    const auto warmUp = static_cast<long> (rate * 0.5);
    int writePosition = 0;
    double busy = 0.0, worst = 0.0;
    float sink = 0.0f;
    juce::ScopedNoDenormals noDenormals;

    for (long done = 0; done < total; done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            data[(writePosition + i) % ringLength] = noise (generator);

        const auto start = std::chrono::steady_clock::now();
        for (int m = 0; m < 2; ++m)
        {
            auto& module = hosts[m].module;
            module.updateParameters();
            const int wanted = module.isVintage() ? ShifterModule::vintageTiming : ShifterModule::standardTiming;
            if (wanted != modes[m])
                module.setTimingConfig (ShifterModule::makeTimingConfig (modes[m] = wanted, rate));
        }
        for (int i = 0; i < blockSize; ++i)
            for (auto& host : hosts)
                sink += host.module.processSample (writePosition, i, blockSize, interpolator);
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        busy += elapsed;
        if (done >= warmUp)
            worst = std::max (worst, elapsed);
        writePosition = (writePosition + blockSize) % ringLength;
    }

    const double blockDuration = blockSize / rate;
    std::printf ("%9.0f Hz  %-9s  %7.2f ms CPU per s of audio (%6.0fx real time)  worst block %8.1f us of %8.1f us (%6.1f %%)%s\n",
                 rate, setting.name, 1000.0 * busy / seconds, seconds / busy, 1.0e6 * worst, 1.0e6 * blockDuration,
                 100.0 * worst / blockDuration, sink == 12345.0f ? " " : "");
}
/** The splice search alone at the standard timing of a sample rate: the fastest of 20 runs, which
    is what a block that contains a splice pays on an otherwise idle core. */
void timeSearch (double rate)
{
    const auto config = ShifterModule::makeTimingConfig (ShifterModule::standardTiming, rate);
    std::mt19937 generator (2);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> candidates (static_cast<size_t> (config.spliceLength)), reference (static_cast<size_t> (config.crossfadeLength));
    for (auto& v : candidates)
        v = noise (generator);
    for (auto& v : reference)
        v = noise (generator);

    const int numOffsets = config.spliceLength - config.crossfadeLength;
    Utils::SpliceSearch search;
    const auto planStart = std::chrono::steady_clock::now();
    search.prepare (numOffsets, config.crossfadeLength);
    const double planning = std::chrono::duration<double> (std::chrono::steady_clock::now() - planStart).count();

    // The direct estimate, the prepared search (as the module runs it) and the transform path
    // forced, interleaved so that all three see the same machine.
    double best[3] = { 1.0e9, 1.0e9, 1.0e9 };
    int sink = 0;
    for (int k = 0; k < 20; ++k)
    {
        for (int way = 0; way < 3; ++way)
        {
            const auto start = std::chrono::steady_clock::now();
            if (way == 0)
                sink += Utils::findSpliceByCorrelation (candidates.data(), numOffsets, reference.data(), config.crossfadeLength);
            else if (way == 1)
                sink += search.find (candidates.data(), numOffsets, reference.data(), config.crossfadeLength);
            else
                sink += search.findThroughTransform (candidates.data(), numOffsets, reference.data(), config.crossfadeLength);
            best[way] = std::min (best[way], std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
    }
    std::printf ("%9.0f Hz  splice search of %d offsets x %d products: direct %8.1f us, prepared %8.1f us (%5.2fx), "
                 "transform of %d %8.1f us (planned in %.1f ms)%s\n",
                 rate, numOffsets, config.crossfadeLength, 1.0e6 * best[0], 1.0e6 * best[1], best[0] / best[1],
                 search.getTransformLength(), 1.0e6 * best[2], 1.0e3 * planning, sink == -1 ? " " : "");
}
} // namespace

int main()
{
    std::printf ("Splice search alone (fastest of 20)\n");
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 1200000.0 })
        timeSearch (rate);

    const Setting settings[] = {
        { "standard", 1.0f, false, false, 0.0f }, { "down", -1.0f, false, false, 0.0f },
        { "fifth", 7.0f / 12.0f, false, false, 0.0f }, { "vintage", 1.0f, true, false, 0.0f },
        { "flange", 0.3f, false, true, 0.0f }, { "lfo", 1.0f, false, false, 2.0f },
    };

    std::printf ("Two shifter modules with the same setting, 64-sample blocks of noise\n");
    for (const double rate : { 48000.0, 192000.0 })
        for (const auto& setting : settings)
            run (rate, setting, rate > 100000.0 ? 10.0 : 20.0, 64);

    std::printf ("Extreme sample rates\n");
    run (1234.0, settings[0], 10.0, 64);
    run (1200000.0, settings[0], 2.0, 64);
    run (1200000.0, settings[1], 2.0, 64);
    return 0;
}
