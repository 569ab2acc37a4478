// One cold block of the whole processor, on its own, for a cache simulator: a fresh processor runs
// the lead-in of an event, the caches are flushed, and the event block runs inside measuredBlock, so
// that only it is counted:
//   valgrind --tool=callgrind --cache-sim=yes --D1=49152,12,64 --LL=33554432,16,64
//            --toggle-collect='*measuredBlock*' build/release/KorvendelColdProbe up-chord program
// (one command line)
// Without valgrind it prints the block's CPU time, the least of --runs fresh runs.
//
// Events: prepare (the first block after prepareToPlay), restore (after setStateInformation with the
// next setting's state), program (after the program change to "FX - From Outer Space"), splice (a
// block in which both modules start a splice, found in a first run and flushed in a second one).
#include "BenchTools.h"
#include "parameters/ProcessorParameters.h"
#include "processor/VellumarkAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Values are in each parameter's own units; makeProcessor converts them to the 0 to 1 range.
struct Setting
{
    const char* name;
    std::vector<std::pair<juce::String, float>> values;
    bool chord = false;
};

// The names are what the command line must match. The order matters too: main takes the entry
// after the chosen one, wrapping at the end, as the source of the restored state.
std::vector<Setting> probeSettings()
{
    const juce::String fbBoth = ProcessorParameters::Ids::fbBoth, mono = ProcessorParameters::Ids::mono;
    const std::pair<juce::String, float> fifth { "pitch1", 7.0f / 12.0f }, fourth { "pitch2", -5.0f / 12.0f };
    return {
        { "standard", { fifth, fourth } },
        { "up", { { "pitch1", 1.0f }, { "pitch2", 1.0f } } },
        { "up-mono", { { "pitch1", 1.0f }, { "pitch2", 1.0f }, { mono, 1.0f } } },
        { "fb-both",
          { fifth, fourth, { "feedback1", 70.0f }, { "feedback2", 60.0f }, { "delay1", 400.0f }, { "delay2", 30.0f },
            { "hicut2", 3000.0f }, { fbBoth, 1.0f } } },
        { "up-chord", { { "pitch1", 1.0f }, { "pitch2", 1.0f } }, true },
        { "std-chord", { fifth, fourth }, true },
    };
}

// One second of stereo, looped by Probe::process. The fixed seed gives every run the same noise,
// without which a splice block found in one run would not recur in the next.
juce::AudioBuffer<float> makeInput (double sampleRate, bool chord)
{
    const int length = static_cast<int> (sampleRate);
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            float v = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
            if (chord)
            {
                // The chord replaces the noise. Four tones with harmonics at 0.05 / h add up to at
                // most 0.49, close to the noise's 0.5 peak, and the channel number shifts the
                // phase by one radian so that left and right differ.
                v = 0.0f;
                for (const double f : { 110.0, 138.6, 164.8, 220.0 })
                    for (int h = 1; h <= 6; ++h)
                        v += static_cast<float> (0.05 / h * std::sin (2.0 * juce::MathConstants<double>::pi * f * h * i / sampleRate + c));
            }
            input.setSample (c, i, v);
        }
    return input;
}

// Returns the processor unprepared, with its parameters already set, so that prepareToPlay starts
// from the setting's values.
std::unique_ptr<VellumarkAudioProcessor> makeProcessor (const Setting& setting)
{
    auto processor = std::make_unique<VellumarkAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (stereo);
    for (const auto& [id, value] : setting.values)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    return processor;
}

// The search starts at 1, so program 0 is never the answer, and an unknown name falls back to
// program 1.
int findProgram (VellumarkAudioProcessor& processor, const juce::String& name)
{
    for (int i = 1; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i) == name)
            return i;
    return 1;
}

/** A module started a splice when its active head or that head's start changed. */
struct SpliceWatch
{
    int head = -1, start = -1;

    // Compares with the previous call and then remembers the new state, so it has to be called
    // once after every block; a skipped block would shift its splice to a later one.
    bool changed (const ShifterModule& module)
    {
        const int h = module.getActiveHead(), s = module.getReadHead (h).getStartIndex();
        const bool result = h != head || s != start;
        head = h;
        start = s;
        return result;
    }
};

// Must stay a separate function under this name, as the simulator switches its counting on it;
// inlining would remove the boundary. Input, flush and clock reads stay with the caller so that
// they are not counted.
__attribute__ ((noinline)) void measuredBlock (VellumarkAudioProcessor& processor, juce::AudioBuffer<float>& block,
                                                juce::MidiBuffer& midi)
{
    processor.processBlock (block, midi);
    asm volatile ("" : : "r"(block.getReadPointer (0)) : "memory");
}

// Holds one setting and its input, and builds a fresh processor for each search or run, so no run
// inherits state from another. The input block, its position and the blocks before the event are
// the same each time.
class Probe
{
public:
    Probe (const Setting& settingToUse, const Setting& nextSetting, double sampleRate, int samplesPerBlock)
        : setting (settingToUse), rate (sampleRate), blockSize (samplesPerBlock), input (makeInput (sampleRate, settingToUse.chord))
    {
        // This processor is never prepared or played; it only supplies the state to restore and
        // the program's number.
        auto other = makeProcessor (nextSetting);
        other->getStateInformation (nextState);
        program = findProgram (*other, "FX - From Outer Space");
    }

    /** The block number of the first block after the lead-in in which both modules start a splice. */
    int findSpliceBlock (int from)
    {
        auto processor = prepared();
        SpliceWatch watches[2];
        // The first call only records the starting heads; its result is dropped, since it compares
        // with the initial -1.
        for (int m = 0; m < 2; ++m)
            watches[m].changed (processor->getModule (m));
        // The lead-in blocks are played too, to keep the watches current, but cannot be the
        // result. At 192 kHz and 64 samples the 100000 further blocks are about 33 s of audio;
        // after them the search gives up with -1.
        for (int b = 0; b < from + 100000; ++b)
        {
            process (*processor, b, false);
            // Both watches are updated before the test. Calling them inside the && would skip the
            // second whenever the first had not changed, and leave it out of date.
            const bool first = watches[0].changed (processor->getModule (0));
            const bool second = watches[1].changed (processor->getModule (1));
            if (b >= from && first && second)
                return b;
        }
        return -1;
    }

    /** One fresh run: the lead-in, the event, a flush and the timed block. */
    double run (const std::string& event, int spliceBlock)
    {
        auto processor = prepared();
        // Half a second in whole blocks: 0.5 * 192000 / 64 = 1500.
        const int leadIn = static_cast<int> (std::lround (0.5 * rate / blockSize));
        int b = 0;
        if (event == "splice")
        {
            // Replays exactly the blocks before the one found by findSpliceBlock, so the timed
            // block is the one that splices.
            for (; b < spliceBlock; ++b)
                process (*processor, b, false);
        }
        else if (event != "prepare")
        {
            for (; b < leadIn; ++b)
                process (*processor, b, false);
            if (event == "restore")
                processor->setStateInformation (nextState.getData(), static_cast<int> (nextState.getSize()));
            else
                processor->setCurrentProgram (program);
        }
        // b carries on from the loops above, so the input continues without a jump. For prepare it
        // is still 0 and the timed block is the processor's very first.
        return process (*processor, b, true);
    }

private:
    std::unique_ptr<VellumarkAudioProcessor> prepared()
    {
        auto processor = makeProcessor (setting);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        return processor;
    }

    double process (VellumarkAudioProcessor& processor, int b, bool timed)
    {
        const int length = input.getNumSamples();
        // The block is refilled every time because processBlock overwrites it with output. The
        // position is computed in 64 bits and wraps at the input's length: at 192 kHz, block 3000
        // of 64 samples starts at frame 0 again.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, input.getSample (c, static_cast<int> ((static_cast<juce::int64> (b) * blockSize + i) % length)));
        if (! timed)
        {
            processor.processBlock (block, midi);
            return 0.0;
        }
        // The flush comes after the input is written, so the timed block finds its input cold as
        // well. HostedProcessor::processTimed flushes first and leaves the input warm.
        BenchTools::flushCaches();
        const double start = BenchTools::threadCpuSeconds();
        measuredBlock (processor, block, midi);
        return BenchTools::threadCpuSeconds() - start;
    }

    Setting setting;
    double rate;
    int blockSize;
    juce::AudioBuffer<float> input;
    // Needs blockSize, and members are initialised in order of declaration, so it must stay below
    // it.
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
    juce::MemoryBlock nextState;
    int program = 1;
};
} // namespace

int main (int argc, char** argv)
{
    const auto settings = probeSettings();
    std::string settingName = "up-chord", event = "program";
    int runs = 1, core = -1;
    double rate = 192000.0;
    // The first argument is the setting and the second the event, unless it begins with a dash.
    // Options with a value are tested first, so "--runs 5" alone keeps the defaults up-chord and
    // program.
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::atoi (argv[++i]);
        else if (argument == "--core" && i + 1 < argc)
            core = std::atoi (argv[++i]);
        else if (argument == "--rate" && i + 1 < argc)
            rate = std::atof (argv[++i]);
        else if (i == 1 || (i == 2 && argument[0] != '-'))
            (i == 1 ? settingName : event) = argument;
        else
        {
            std::fprintf (stderr, "usage: KorvendelColdProbe SETTING EVENT [--runs N] [--core N] [--rate HZ]\n"
                                  "  SETTING: standard, up, up-mono, fb-both, up-chord, std-chord\n"
                                  "  EVENT: prepare, restore, program, splice\n");
            return 2;
        }
    }

    size_t index = 0;
    while (index < settings.size() && settingName != settings[index].name)
        ++index;
    if (index == settings.size() || (event != "prepare" && event != "restore" && event != "program" && event != "splice"))
    {
        std::fprintf (stderr, "unknown setting or event\n");
        return 2;
    }

    // Comes after the arguments are checked, so a usage error leaves no scratch folder behind.
    BenchTools::useScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    BenchTools::Options options;
    options.core = core;
    // Without --core the thread stays unpinned, as applyOptions would take -1 to mean the current
    // core.
    if (core >= 0)
        BenchTools::applyOptions (options);

    Probe probe (settings[index], settings[(index + 1) % settings.size()], rate, 64);
    // The search runs once and its block number serves every run. Its start is the same half
    // second that run uses as lead-in.
    const int spliceBlock = event == "splice" ? probe.findSpliceBlock (static_cast<int> (0.5 * rate / 64)) : 0;
    double least = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r)
        least = std::min (least, probe.run (event, spliceBlock));
    // least * rate / 64 is the share of the block's duration: 50 us at 192 kHz gives 15 %.
    std::printf ("%s, %s%s: %.1f us, %.1f %% of the block (least of %d runs)\n", settings[index].name, event.c_str(),
                 event == "splice" ? (" (block " + std::to_string (spliceBlock) + ")").c_str() : "", 1.0e6 * least,
                 100.0 * least * rate / 64.0, runs);
    return 0;
}
