// Times the shifter modules on their own (no block processing around them): the splice search
// alone, and the worst single block of two modules with the same setting (so that they splice in
// the same blocks) at 48 and 192 kHz and at extreme sample rates.
#include "BenchTools.h"
#include "dsp/LagrangeInterpolation.h"
#include "dsp/ShifterModule.h"
#include "dsp/SpliceSearch.h"
#include "parameters/ParameterLinkGroups.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
using BenchTools::Splices;

// A bare processor that exists because a JUCE parameter state must be attached to one. Its audio
// callbacks are empty: the benchmark calls the module directly and uses the host just to hold and
// set parameters.
class BenchHost : public juce::AudioProcessor
{
public:
    // The order matters: the module fills the layout, the state takes the layout over and owns the
    // parameters, and only then can the module look them up by ID.
    BenchHost()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        module.addParameters (layout);
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));
        module.bindParameters (*state, linkGroups);
    }

    // Takes the value in the parameter's own unit and normalises it. The prefix gets the module
    // number appended, so a prefix of "pitch" addresses "pitch1".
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

    // Both hosts number their module 1. The IDs do not clash, because each host has its own
    // parameter state.
    ShifterModule module { 1 };
    ParameterLinkGroups linkGroups;
    // Held by pointer because the layout it needs is not complete until the constructor body has
    // run.
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};


struct Setting
{
    const char* name;
    float pitch;
    bool vintage, flange, micro;
    float lfo;
};

/** Two modules with the same setting on one channel of a ring, fed with a looped second of noise. */
class ModuleRun
{
public:
    ModuleRun (double sampleRate, const Setting& setting, int samplesPerBlock)
        : rate (sampleRate), blockSize (samplesPerBlock),
          ring (1, static_cast<int> (std::round (sampleRate * 1.6)) + samplesPerBlock)
    {
        ring.clear();
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        noise.resize (static_cast<size_t> (std::max (1.0, sampleRate)));
        for (auto& v : noise)
            v = distribution (generator);

        for (auto& host : hosts)
        {
            host.set (ShifterModule::Ids::pitch, setting.pitch);
            host.set (ShifterModule::Ids::vintage, setting.vintage ? 1.0f : 0.0f);
            host.set (ShifterModule::Ids::flange, setting.flange ? 1.0f : 0.0f);
            host.set (ShifterModule::Ids::microPitch, setting.micro ? 1.0f : 0.0f);
            host.set (ShifterModule::Ids::lfo, setting.lfo);
            host.module.prepare (ring, 0, rate);
            host.module.setTimingConfig (ShifterModule::makeTimingConfig (ShifterModule::standardTiming, rate));
        }
        for (int m = 0; m < 2; ++m)
            spliceChanged (m);
    }

    /** Writes the block's input into the ring and runs both modules over it. */
    Splices process (int block)
    {
        juce::ScopedNoDenormals noDenormals;
        auto* data = ring.getWritePointer (0);
        const int ringLength = ring.getNumSamples();
        const auto loop = static_cast<juce::int64> (noise.size());
        for (int i = 0; i < blockSize; ++i)
            data[(writePosition + i) % ringLength] = noise[static_cast<size_t> ((static_cast<juce::int64> (block) * blockSize + i) % loop)];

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

        writePosition = (writePosition + blockSize) % ringLength;
        return { spliceChanged (0), spliceChanged (1) };
    }

    float sink = 0.0f;

private:
    /** Whether the module's active head, or that head's start, changed since the last call: a
        splice started. */
    bool spliceChanged (int m)
    {
        const auto& module = hosts[m].module;
        const int head = module.getActiveHead(), start = module.getReadHead (head).getStartIndex();
        const bool changed = head != heads[m] || start != starts[m];
        heads[m] = head;
        starts[m] = start;
        return changed;
    }

    double rate;
    int blockSize;
    BenchHost hosts[2];
    juce::AudioBuffer<float> ring;
    std::vector<float> noise;
    const Utils::LagrangeInterpolator interpolator;
    int modes[2] = { ShifterModule::standardTiming, ShifterModule::standardTiming };
    int heads[2] = { -1, -1 }, starts[2] = { -1, -1 };
    int writePosition = 0;
};

void worstBlocks (double rate, const Setting& setting, double seconds, int blockSize, int passes)
{
    const int numBlocks = std::max (1, static_cast<int> (rate * seconds) / blockSize);
    const int warmUp = std::min (numBlocks / 4, static_cast<int> (rate * 0.25) / blockSize);
    const BenchTools::RunFactory makeRun = [rate, &setting, blockSize] {
        auto run = std::make_shared<ModuleRun> (rate, setting, blockSize);
        return BenchTools::BlockFunction ([run] (int block) { return run->process (block); });
    };

    BenchTools::printWorstBlockRow (setting.name, BenchTools::measureWorstBlocks (makeRun, numBlocks, warmUp, passes, 16), blockSize / rate);
    std::fflush (stdout);
}

/** The windows a search is timed on: noise at a peak level, with denormals kept or (as on the audio
    thread, which processes under juce::ScopedNoDenormals) flushed to zero. */
struct SearchWindows
{
    const char* name; // nullptr: noise at the usual level, with denormals kept
    float peak;
    bool flushDenormals;
};

/** The splice search alone at the standard timing of a sample rate, three ways taking turns so
    that all see the same machine: the direct estimate, the prepared search (as the module runs it)
    and the transform path forced. The least and the median CPU time of 21 runs each; the least is
    what a block that contains a splice pays on an otherwise idle core. Then the least of 21 runs
    each right after a cache flush: what the first search of a block pays when other work has
    pushed everything out. */
void timeSearch (double rate, const SearchWindows& windows)
{
    const auto config = ShifterModule::makeTimingConfig (ShifterModule::standardTiming, rate);
    std::mt19937 generator (2);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> candidates (static_cast<size_t> (config.spliceLength)), reference (static_cast<size_t> (config.crossfadeLength));
    for (auto& v : candidates)
        v = noise (generator) * windows.peak;
    for (auto& v : reference)
        v = noise (generator) * windows.peak;

    const int numOffsets = config.spliceLength - config.crossfadeLength;
    Utils::SpliceSearch search;
    const double planStart = BenchTools::wallSeconds();
    search.prepare (numOffsets, config.crossfadeLength);
    const double planning = BenchTools::wallSeconds() - planStart;

    // Warm: one search right after another. Cold: the caches flushed right before the search, as a
    // block meets them in a busy session (the search's code, tables and buffers all fetched anew).
    std::vector<double> times[3], coldTimes[3];
    int sink = 0;
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (windows.flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        for (int k = 0; k < 42; ++k)
            for (int way = 0; way < 3; ++way)
            {
                const bool cold = k % 2 == 1;
                if (cold)
                    BenchTools::flushCaches();
                const double start = BenchTools::threadCpuSeconds();
                if (way == 0)
                    sink += Utils::findSpliceByCorrelation (candidates.data(), numOffsets, reference.data(), config.crossfadeLength);
                else if (way == 1)
                    sink += search.find (candidates.data(), numOffsets, reference.data(), config.crossfadeLength);
                else
                    sink += search.findThroughTransform (candidates.data(), numOffsets, reference.data(), config.crossfadeLength);
                (cold ? coldTimes : times)[way].push_back (BenchTools::threadCpuSeconds() - start);
            }
    }

    std::printf ("%9.0f Hz  %5d offsets x %5d products, transform of %5d%s%s:", rate, numOffsets, config.crossfadeLength,
                 search.getTransformLength(), windows.name != nullptr ? ", " : "", windows.name != nullptr ? windows.name : "");
    const char* names[3] = { "direct", "prepared", "transform" };
    for (int way = 0; way < 3; ++way)
        std::printf ("  %s %7.1f / %7.1f us, cold %7.1f", names[way], 1.0e6 * *std::min_element (times[way].begin(), times[way].end()),
                     1.0e6 * BenchTools::median (times[way]),
                     1.0e6 * *std::min_element (coldTimes[way].begin(), coldTimes[way].end()));
    std::printf ("  (planned in %.1f ms)%s\n", 1.0e3 * planning, sink == -1 ? " " : "");
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    BenchTools::Options options;
    if (! BenchTools::parseOptions (argc, argv, "ShifterModuleBench", options))
        return 2;
    BenchTools::applyOptions (options);
    const double scale = options.scale;
    constexpr int passes = 3;

    std::printf ("\nThe splice search alone, standard timing, noise: least / median of 21 runs, and the least of 21 after a cache flush\n");
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 1200000.0 })
        timeSearch (rate, { nullptr, 0.5f, false });

    // Quiet windows (a tail fading out): products near or below the smallest normal float, which
    // the audio thread flushes to zero.
    std::printf ("\nThe splice search alone on quiet noise: least / median of 21 runs, and the least of 21 after a cache flush\n");
    const SearchWindows quietWindows[] = { { "peak 1e-20, denormals kept", 1.0e-20f, false },
                                           { "peak 1e-20, denormals flushed", 1.0e-20f, true },
                                           { "peak 1e-18, denormals flushed", 1.0e-18f, true } };
    for (const double rate : { 192000.0, 1200000.0 })
        for (const auto& windows : quietWindows)
            timeSearch (rate, windows);

    const Setting settings[] = {
        { "up", 1.0f, false, false, false, 0.0f },        { "down", -1.0f, false, false, false, 0.0f },
        { "fifth", 7.0f / 12.0f, false, false, false, 0.0f }, { "vintage", 1.0f, true, false, false, 0.0f },
        { "flange", 0.3f, false, true, false, 0.0f },      { "lfo", 1.0f, false, false, false, 2.0f },
        { "micro", 1.0f, false, false, true, 0.0f },
    };

    for (const double rate : { 48000.0, 192000.0 })
    {
        std::printf ("\nTwo shifter modules with the same setting at %.0f Hz, 64-sample blocks of noise, %.0f s per run\n",
                     rate, 10.0 * scale);
        BenchTools::printWorstBlockHeader (64.0 / rate, passes);
        for (const auto& setting : settings)
            worstBlocks (rate, setting, 10.0 * scale, 64, passes);
    }

    for (const auto& [rate, seconds] : { std::pair { 1234.0, 20.0 }, std::pair { 1200000.0, 2.0 } })
    {
        std::printf ("\nExtreme sample rate: two shifter modules at %.0f Hz, 64-sample blocks of noise, %.0f s per run\n",
                     rate, seconds * scale);
        BenchTools::printWorstBlockHeader (64.0 / rate, passes);
        for (const auto& setting : { settings[0], settings[1] })
            worstBlocks (rate, setting, seconds * scale, 64, passes);
    }
    return 0;
}
