// The whole processor, both shifter modules on:
//  1. at 48 kHz in 512-sample and in 32-sample blocks, every setting against one stereo SoundTouch
//     voice a fifth up fed the same blocks, on the same input in the same run, in alternating
//     rounds: the median CPU time per frame of each and our cost as a ratio of SoundTouch's;
//  2. at 192 kHz in 64-sample blocks, the worst block of every setting, also among the blocks in
//     which both modules start a splice and the first blocks after the caches were flushed;
//  3. at 192 kHz in 64-sample blocks and at 48 kHz in 32-sample blocks, the first block after an
//     event (a preparation, a bypass, a state restore, a program change, every parameter moved, a
//     preparation at a lower rate) and the blocks of a quiet feedback tail, each the least of
//     several fresh runs, as the block comes and with the caches flushed right before it (an
//     event table's runs take turns over its cells).
#include "BenchTools.h"
#include "parameters/ProcessorParameters.h"
#include "processor/VellumarkAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using BenchTools::Splices;

constexpr float fifthUp = 7.0f / 12.0f;    // the pitch parameters are in octaves
constexpr float fourthDown = -5.0f / 12.0f;

struct Setting
{
    const char* name;
    std::vector<std::pair<juce::String, float>> values;
    bool chord = false; // a chord of harmonic tones instead of noise
};

/** Every setting: each runs both modules, module 1 with id suffix 1 and module 2 with suffix 2. */
std::vector<Setting> allSettings()
{
    const juce::String pingPong = ProcessorParameters::Ids::pingPong, fbBoth = ProcessorParameters::Ids::fbBoth,
                       mono = ProcessorParameters::Ids::mono;
    const std::vector<std::pair<juce::String, float>> fifthAndFourth = { { "pitch1", fifthUp }, { "pitch2", fourthDown } };
    auto with = [&fifthAndFourth] (std::vector<std::pair<juce::String, float>> more) {
        more.insert (more.begin(), fifthAndFourth.begin(), fifthAndFourth.end());
        return more;
    };
    const std::vector<std::pair<juce::String, float>> feedback = { { "feedback1", 70.0f }, { "feedback2", 60.0f },
                                                                    { "delay1", 400.0f }, { "delay2", 30.0f },
                                                                    { "hicut2", 3000.0f } };
    auto withFeedback = [&] (std::vector<std::pair<juce::String, float>> more) {
        auto all = with (feedback);
        all.insert (all.end(), more.begin(), more.end());
        return all;
    };

    return {
        { "standard", fifthAndFourth },
        { "up", { { "pitch1", 1.0f }, { "pitch2", 1.0f } } },
        { "down", { { "pitch1", -1.0f }, { "pitch2", -1.0f } } },
        // Both modules hear the same (mono) input, so that they splice in the same blocks.
        { "up, mono", { { "pitch1", 1.0f }, { "pitch2", 1.0f }, { mono, 1.0f } } },
        { "down, mono", { { "pitch1", -1.0f }, { "pitch2", -1.0f }, { mono, 1.0f } } },
        { "vintage", with ({ { "vintage1", 1.0f }, { "vintage2", 1.0f } }) },
        { "flange", with ({ { "flange1", 1.0f }, { "flange2", 1.0f } }) },
        { "lfo", with ({ { "lfo1", 2.0f }, { "lfo2", 0.5f } }) },
        { "micro", { { "micropitch1", 1.0f }, { "micropitch2", 1.0f }, { "pitch1", 1.0f }, { "pitch2", -1.0f } } },
        { "feedback", withFeedback ({}) },
        { "ping-pong", withFeedback ({ { pingPong, 1.0f } }) },
        { "fb both", withFeedback ({ { fbBoth, 1.0f } }) },
        { "up, chord", { { "pitch1", 1.0f }, { "pitch2", 1.0f } }, true },
        { "std, chord", fifthAndFourth, true },
    };
}

/** One second of stereo input, played round and round: noise, or a chord of harmonic tones. */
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
                v = 0.0f;
                for (const double f : { 110.0, 138.6, 164.8, 220.0 })
                    for (int h = 1; h <= 6; ++h)
                        v += static_cast<float> (0.05 / h * std::sin (2.0 * juce::MathConstants<double>::pi * f * h * i / sampleRate + c));
            }
            input.setSample (c, i, v);
        }
    return input;
}

/** The block of frames [position, position + block size) of the looped input. */
void copyInput (const juce::AudioBuffer<float>& input, juce::int64 position, juce::AudioBuffer<float>& block)
{
    const int length = input.getNumSamples();
    for (int c = 0; c < 2; ++c)
        for (int copied = 0; copied < block.getNumSamples();)
        {
            const int from = static_cast<int> ((position + copied) % length);
            const int n = std::min (block.getNumSamples() - copied, length - from);
            block.copyFrom (c, copied, input, c, from, n);
            copied += n;
        }
}

void setParameter (VellumarkAudioProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    if (p == nullptr)
    {
        std::fprintf (stderr, "no parameter %s\n", id.toRawUTF8());
        std::exit (1);
    }
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void applySetting (VellumarkAudioProcessor& processor, const Setting& setting)
{
    for (const auto& [id, value] : setting.values)
        setParameter (processor, id, value);
}

/** A processor with stereo buses, not prepared yet. */
std::unique_ptr<VellumarkAudioProcessor> makeStereoProcessor()
{
    auto processor = std::make_unique<VellumarkAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (stereo);
    return processor;
}

void prepare (VellumarkAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

std::unique_ptr<VellumarkAudioProcessor> makeProcessor (const Setting& setting, double sampleRate, int blockSize)
{
    auto processor = makeStereoProcessor();
    prepare (*processor, sampleRate, blockSize);
    applySetting (*processor, setting);
    return processor;
}

/** A module has started a splice when its active head or that head's start changed. */
struct SpliceWatch
{
    int head = -1, start = -1;

    bool changed (const ShifterModule& module)
    {
        const int h = module.getActiveHead(), s = module.getReadHead (h).getStartIndex();
        const bool result = h != head || s != start;
        head = h;
        start = s;
        return result;
    }
};

/** One stereo SoundTouch voice in a plug-in's place: it interleaves each block, puts it in, and
    takes out as many frames as went in (silence while its latency fills up). */
class SoundTouchVoice
{
public:
    SoundTouchVoice (double sampleRate, int blockSize) : interleaved (2 * static_cast<size_t> (blockSize))
    {
        voice.setSampleRate (static_cast<unsigned> (sampleRate));
        voice.setChannels (2);
        voice.setPitchSemiTones (7);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        const int n = block.getNumSamples();
        const float* left = block.getReadPointer (0);
        const float* right = block.getReadPointer (1);
        for (int i = 0; i < n; ++i)
        {
            interleaved[2 * static_cast<size_t> (i)] = left[i];
            interleaved[2 * static_cast<size_t> (i) + 1] = right[i];
        }

        voice.putSamples (interleaved.data(), static_cast<unsigned> (n));
        const auto received = static_cast<int> (voice.receiveSamples (interleaved.data(), static_cast<unsigned> (n)));

        float* outLeft = block.getWritePointer (0);
        float* outRight = block.getWritePointer (1);
        for (int i = 0; i < received; ++i)
        {
            outLeft[i] = interleaved[2 * static_cast<size_t> (i)];
            outRight[i] = interleaved[2 * static_cast<size_t> (i) + 1];
        }
        block.clear (received, n - received);
    }

private:
    soundtouch::SoundTouch voice;
    std::vector<float> interleaved;
};

/** Something rendered in rounds: renders frames of its own stream into its block. */
struct Contender
{
    std::string name;
    std::function<void (juce::AudioBuffer<float>&)> process;
    juce::AudioBuffer<float> input;
    juce::AudioBuffer<float> block;
    juce::int64 position = 0;
    std::vector<double> nanosecondsPerFrame;
    float sink = 0.0f;

    void render (juce::int64 frames)
    {
        const double start = BenchTools::threadCpuSeconds();
        const int blockSize = block.getNumSamples();
        for (juce::int64 done = 0; done < frames; done += blockSize)
        {
            copyInput (input, position, block);
            position += blockSize;
            process (block);
            sink += block.getSample (0, 0);
        }
        const double cpu = BenchTools::threadCpuSeconds() - start;
        nanosecondsPerFrame.push_back (1.0e9 * cpu / static_cast<double> (frames));
    }
};

void compareWithSoundTouch (const BenchTools::Options& options, int blockSize)
{
    constexpr double rate = 48000.0;
    const int rounds = std::max (3, static_cast<int> (std::lround (15 * options.scale)));
    const auto framesPerRound = static_cast<juce::int64> (rate * 3.0);

    std::vector<std::unique_ptr<Contender>> contenders;
    std::vector<std::unique_ptr<VellumarkAudioProcessor>> processors;
    auto add = [&] (std::string name, bool chord, std::function<void (juce::AudioBuffer<float>&)> process) {
        auto c = std::make_unique<Contender>();
        c->name = std::move (name);
        c->process = std::move (process);
        c->input = makeInput (rate, chord);
        c->block.setSize (2, blockSize);
        contenders.push_back (std::move (c));
    };

    auto soundTouch = std::make_shared<SoundTouchVoice> (rate, blockSize);
    add ("SoundTouch", false, [soundTouch] (juce::AudioBuffer<float>& block) { soundTouch->process (block); });
    for (const auto& setting : allSettings())
    {
        processors.push_back (makeProcessor (setting, rate, blockSize));
        auto* processor = processors.back().get();
        add (setting.name, setting.chord, [processor] (juce::AudioBuffer<float>& block) {
            juce::MidiBuffer midi;
            processor->processBlock (block, midi);
        });
    }

    std::printf ("\nThe whole processor against SoundTouch %s (one stereo voice, +7 semitones, default settings)\n",
                 soundtouch::SoundTouch::getVersionString());
    std::printf ("48000 Hz, %d-sample blocks (SoundTouch too), stereo noise (chord rows: a chord; SoundTouch gets "
                 "noise); %d rounds of 3 s each, in turns\n", blockSize, rounds);

    for (auto& c : contenders) // warm up: one second each
        c->render (static_cast<juce::int64> (rate));
    for (auto& c : contenders)
        c->nanosecondsPerFrame.clear();

    const auto n = contenders.size();
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < n; ++k) // each round starts one later, so no one always follows the same
            contenders[(k + static_cast<size_t> (round)) % n]->render (framesPerRound);

    const double reference = BenchTools::median (contenders[0]->nanosecondsPerFrame);
    std::printf ("%-12s %10s %10s %8s %8s   %s\n", "", "ns/frame", "% of rt", "ratio", "rounds", "ratio per round (least .. most)");
    double highest = 0.0;
    std::string highestName;
    for (const auto& c : contenders)
    {
        const double cost = BenchTools::median (c->nanosecondsPerFrame);
        if (c != contenders[0] && cost / reference > highest)
        {
            highest = cost / reference;
            highestName = c->name;
        }
        // Each round's own ratio pairs the two costs measured closest in time.
        std::vector<double> ratios;
        for (size_t r = 0; r < c->nanosecondsPerFrame.size(); ++r)
            ratios.push_back (c->nanosecondsPerFrame[r] / contenders[0]->nanosecondsPerFrame[r]);
        const auto [least, most] = std::minmax_element (ratios.begin(), ratios.end());
        std::printf ("%-12s %10.1f %9.3f %% %8.3f %8.3f   %.3f .. %.3f%s\n", c->name.c_str(), cost,
                     100.0 * cost * 1.0e-9 * rate, cost / reference, BenchTools::median (ratios), *least, *most,
                     c->name == "standard" ? "   <- fifth up and fourth down" : "");
    }
    std::printf ("highest ratio at %d samples: %.3f (%s)\n", blockSize, highest, highestName.c_str());
    std::fflush (stdout);
    float sink = 0.0f;
    for (const auto& c : contenders)
        sink += c->sink;
    if (sink == 12345.0f)
        std::printf (" \n");
}

void worstBlocks (const BenchTools::Options& options)
{
    constexpr double rate = 192000.0;
    constexpr int blockSize = 64;
    constexpr int passes = 3;
    const int numBlocks = static_cast<int> (rate * 10.0 * options.scale) / blockSize;
    const int warmUp = static_cast<int> (rate * 0.25) / blockSize;
    const double blockSeconds = blockSize / rate;

    std::printf ("\nWorst block of the whole processor at 192000 Hz, 64-sample blocks, %.0f s per run\n",
                 numBlocks * blockSeconds);
    BenchTools::printWorstBlockHeader (blockSeconds, passes);

    for (const auto& setting : allSettings())
    {
        const auto input = std::make_shared<juce::AudioBuffer<float>> (makeInput (rate, setting.chord));
        const BenchTools::RunFactory makeRun = [&setting, input, rate, blockSize] {
            auto processor = std::shared_ptr<VellumarkAudioProcessor> (makeProcessor (setting, rate, blockSize));
            auto block = std::make_shared<juce::AudioBuffer<float>> (2, blockSize);
            auto watches = std::make_shared<std::array<SpliceWatch, 2>>();
            for (int m = 0; m < 2; ++m)
                (*watches)[static_cast<size_t> (m)].changed (processor->getModule (m));

            return BenchTools::BlockFunction ([processor, block, watches, input, blockSize] (int b) {
                copyInput (*input, static_cast<juce::int64> (b) * blockSize, *block);
                juce::MidiBuffer midi;
                processor->processBlock (*block, midi);
                return Splices { (*watches)[0].changed (processor->getModule (0)),
                                 (*watches)[1].changed (processor->getModule (1)) };
            });
        };

        BenchTools::printWorstBlockRow (setting.name, BenchTools::measureWorstBlocks (makeRun, numBlocks, warmUp, passes, 16),
                                        blockSeconds);
        std::fflush (stdout);
    }
}

//==============================================================================
// The first blocks after events, and the quiet feedback tail.

/** The inputs of the event runs, made once: one second of noise or chord per sample rate. */
class InputCache
{
public:
    const juce::AudioBuffer<float>& get (double sampleRate, bool chord)
    {
        auto& input = inputs[{ sampleRate, chord }];
        if (input.getNumSamples() == 0)
            input = makeInput (sampleRate, chord);
        return input;
    }

private:
    std::map<std::pair<double, bool>, juce::AudioBuffer<float>> inputs;
};

/** A fresh processor driven block by block as a host drives it, on a looped input or on silence.
    Only processTimed is timed; it allocates nothing. */
class HostedProcessor
{
public:
    HostedProcessor (const Setting& setting, int blockSize) : processor (makeStereoProcessor()), block (2, blockSize)
    {
        applySetting (*processor, setting);
    }

    /** Prepares at a rate (from now on the input is that rate's) and starts the input afresh. */
    void prepareAt (double sampleRate, const juce::AudioBuffer<float>& rateInput)
    {
        prepare (*processor, sampleRate, block.getNumSamples());
        input = &rateInput;
        position = 0;
    }

    /** From now on the blocks are silent. */
    void silence() { silent = true; }

    void process (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            nextInput();
            processor->processBlock (block, midi);
        }
    }

    void bypass (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            nextInput();
            processor->processBlockBypassed (block, midi);
        }
    }

    /** One processed block; returns the CPU time of processBlock alone. A flush of the caches
        comes before the block's input is written, as a host writes it right before the call. */
    double processTimed (bool flush)
    {
        if (flush)
            BenchTools::flushCaches();
        nextInput();
        const double start = BenchTools::threadCpuSeconds();
        processor->processBlock (block, midi);
        return BenchTools::threadCpuSeconds() - start;
    }

    /** Whether every sample of the last block's output is exactly zero. */
    bool outputIsZero() const
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            const float* data = block.getReadPointer (c);
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (data[i] != 0.0f)
                    return false;
        }
        return true;
    }

    VellumarkAudioProcessor& get() { return *processor; }

private:
    std::unique_ptr<VellumarkAudioProcessor> processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    const juce::AudioBuffer<float>* input = nullptr;
    juce::int64 position = 0;
    bool silent = false;

    void nextInput()
    {
        if (silent || input == nullptr)
            block.clear();
        else
            copyInput (*input, position, block);
        position += block.getNumSamples();
    }
};

/** Moves every parameter: a switch flips, any other value moves by a quarter of its range (up
    from the lower half, down from the upper), each through the host-notifying setter. Returns
    how many parameters now hold another value. */
int moveEveryParameter (VellumarkAudioProcessor& processor)
{
    int moved = 0;
    for (auto* parameter : processor.getParameters())
    {
        const float v = parameter->getValue();
        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        const float target = isSwitch ? (v < 0.5f ? 1.0f : 0.0f) : (v < 0.5f ? v + 0.25f : v - 0.25f);
        parameter->setValueNotifyingHost (target);
        if (parameter->getValue() != v)
            ++moved;
    }
    return moved;
}

enum class Event
{
    prepare,
    bypass,
    restore,
    program,
    moved,
    movedOn,
    reprepare
};

struct EventColumn
{
    Event event;
    const char* title;
};

const EventColumn eventColumns[] = {
    { Event::prepare, "prepare" },       { Event::bypass, "bypass" },           { Event::restore, "restore" },
    { Event::program, "program" },       { Event::moved, "32 moved" },          { Event::movedOn, "32 moved, on" },
    { Event::reprepare, "re-prepare" },
};

/** What the event runs of one table share. */
struct EventTable
{
    double rate = 0.0;
    int blockSize = 0;
    double higherRate = 0.0; // the rate prepared before the re-preparation at `rate`
    int runs = 0;
    int program = 1;         // the program of the program change
    InputCache* inputs = nullptr;

    int blocksOf (double seconds) const { return static_cast<int> (std::lround (seconds * rate / blockSize)); }
    double blockSeconds() const { return blockSize / rate; }
};

constexpr double leadInSeconds = 0.5;  // audio before an event: the ring full enough, splices running
constexpr double bypassSeconds = 0.1;

/** One fresh run of an event on a setting: its event block's CPU time into times[0]. */
void runEvent (const EventTable& table, Event event, const Setting& setting, const juce::MemoryBlock& otherState,
               bool flush, std::vector<double>& times)
{
    const auto& input = table.inputs->get (table.rate, setting.chord);
    const int leadIn = table.blocksOf (leadInSeconds);

    Setting withModulesOff = setting;
    if (event == Event::movedOn)
        withModulesOff.values.insert (withModulesOff.values.end(), { { "off1", 1.0f }, { "off2", 1.0f } });

    HostedProcessor host (withModulesOff, table.blockSize);
    if (event == Event::reprepare)
    {
        const auto& higherInput = table.inputs->get (table.higherRate, setting.chord);
        host.prepareAt (table.higherRate, higherInput);
        host.process (static_cast<int> (std::lround (leadInSeconds * table.higherRate / table.blockSize)));
        host.prepareAt (table.rate, input);
        times[0] = host.processTimed (flush);
        return;
    }

    host.prepareAt (table.rate, input);
    switch (event)
    {
        case Event::prepare:
            break;
        case Event::bypass:
            host.process (leadIn);
            host.bypass (table.blocksOf (bypassSeconds));
            break;
        case Event::restore:
            host.process (leadIn);
            host.get().setStateInformation (otherState.getData(), static_cast<int> (otherState.getSize()));
            break;
        case Event::program:
            host.process (leadIn);
            host.get().setCurrentProgram (table.program);
            break;
        case Event::moved:
        case Event::movedOn:
            host.process (leadIn);
            if (moveEveryParameter (host.get()) != static_cast<int> (host.get().getParameters().size()))
                std::printf ("(not every parameter moved in %s)\n", setting.name);
            break;
        case Event::reprepare:
            break;
    }
    times[0] = host.processTimed (flush);
}

juce::MemoryBlock stateOf (const Setting& setting)
{
    auto processor = makeStereoProcessor();
    applySetting (*processor, setting);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}

int findProgram (VellumarkAudioProcessor& processor, const juce::String& name)
{
    for (int i = 1; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i) == name)
            return i;
    return 1;
}

void printEventHeader (const char* what)
{
    std::printf ("%s\n%-10s", what, "setting");
    for (const auto& column : eventColumns)
        std::printf (" | %16s", column.title);
    std::printf ("\n");
}

void eventBlocks (const BenchTools::Options& options, double rate, int blockSize, double higherRate, InputCache& inputs)
{
    EventTable table;
    table.rate = rate;
    table.blockSize = blockSize;
    table.higherRate = higherRate;
    table.runs = options.scale < 1.0 ? 3 : 7;
    table.inputs = &inputs;

    const auto settings = allSettings();
    const auto numSettings = settings.size();
    const auto numColumns = std::size (eventColumns);

    juce::String programName;
    {
        auto probe = makeStereoProcessor();
        table.program = findProgram (*probe, "FX - From Outer Space");
        programName = probe->getProgramName (table.program);
    }

    std::vector<juce::MemoryBlock> states;
    for (const auto& setting : settings)
        states.push_back (stateOf (setting));

    std::printf ("\nFirst blocks after events, whole processor at %.0f Hz, %d-sample blocks (%.1f us); CPU time in us and "
                 "as %% of the block, each the least of %d fresh runs\n",
                 rate, blockSize, 1.0e6 * table.blockSeconds(), table.runs);
    std::printf ("prepare: the first block after prepareToPlay; bypass: the first processed block after %.1f s bypassed; "
                 "restore: after setStateInformation with the next row's setting (the last row: the first's);\n"
                 "program: after setCurrentProgram (%d, \"%s\"); 32 moved: every parameter moved before the block "
                 "(switches flipped, so the modules go off);\n32 moved, on: the same from the setting with both modules "
                 "off (they come on); re-prepare: the first block after preparing at %.0f Hz, then at %.0f Hz.\n"
                 "Each after %.1f s of audio (prepare: none). Warm: the block as it comes; cold: the caches flushed right "
                 "before it.\n",
                 bypassSeconds, table.program, programName.toRawUTF8(), higherRate, rate, leadInSeconds);
    std::fflush (stdout);

    // The runs take turns: each pass runs every cell once (warm and cold), so that a cell's runs lie
    // across the whole table's time, and a busy spell of the machine's other guests meets only a few.
    const double none = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> warm (numSettings, std::vector<double> (numColumns, none)), cold = warm;
    for (int pass = 0; pass < table.runs; ++pass)
        for (size_t s = 0; s < numSettings; ++s)
            for (size_t c = 0; c < numColumns; ++c)
            {
                const auto& setting = settings[s];
                const auto& otherState = states[(s + 1) % numSettings];
                const auto event = eventColumns[c].event;
                const auto result = BenchTools::measureEvents (
                    [&] (bool flush, std::vector<double>& times) { runEvent (table, event, setting, otherState, flush, times); },
                    1, 1);
                warm[s][c] = std::min (warm[s][c], result.warm[0]);
                cold[s][c] = std::min (cold[s][c], result.cold[0]);
            }

    for (const auto* times : { &warm, &cold })
    {
        printEventHeader (times == &warm ? "warm" : "cold");
        std::vector<double> worst (numColumns, 0.0);
        for (size_t s = 0; s < numSettings; ++s)
        {
            std::printf ("%-10s", settings[s].name);
            for (size_t c = 0; c < numColumns; ++c)
            {
                BenchTools::printTimeCell ((*times)[s][c], table.blockSeconds());
                worst[c] = std::max (worst[c], (*times)[s][c]);
            }
            std::printf ("\n");
        }
        std::printf ("%-10s", "worst");
        for (const double w : worst)
            BenchTools::printTimeCell (w, table.blockSeconds());
        std::printf ("\n");
    }
    std::fflush (stdout);

    // Every program from the standard setting.
    {
        const auto& standard = settings.front();
        const auto& noState = states.front();
        EventTable sweep = table;
        const int numPrograms = [] { return makeStereoProcessor()->getNumPrograms(); }();
        const auto numChanges = static_cast<size_t> (numPrograms - 1);
        std::vector<double> warmTimes (numChanges, none), coldTimes (numChanges, none);
        for (int pass = 0; pass < table.runs; ++pass) // in turns, as above
            for (int program = 1; program < numPrograms; ++program)
            {
                sweep.program = program;
                const auto result = BenchTools::measureEvents (
                    [&] (bool flush, std::vector<double>& times) { runEvent (sweep, Event::program, standard, noState, flush, times); },
                    1, 1);
                const auto i = static_cast<size_t> (program - 1);
                warmTimes[i] = std::min (warmTimes[i], result.warm[0]);
                coldTimes[i] = std::min (coldTimes[i], result.cold[0]);
            }
        double worstWarm = 0.0, worstCold = 0.0;
        int worstWarmProgram = 1, worstColdProgram = 1;
        for (size_t i = 0; i < numChanges; ++i)
        {
            if (warmTimes[i] > worstWarm)
            {
                worstWarm = warmTimes[i];
                worstWarmProgram = static_cast<int> (i) + 1;
            }
            if (coldTimes[i] > worstCold)
            {
                worstCold = coldTimes[i];
                worstColdProgram = static_cast<int> (i) + 1;
            }
        }
        auto probe = makeStereoProcessor();
        std::printf ("program change from \"standard\" to each of programs 1 to %d: median warm", numPrograms - 1);
        BenchTools::printTimeCell (BenchTools::median (warmTimes), table.blockSeconds());
        std::printf (", worst warm");
        BenchTools::printTimeCell (worstWarm, table.blockSeconds());
        std::printf (" (%d, \"%s\"), worst cold", worstWarmProgram, probe->getProgramName (worstWarmProgram).toRawUTF8());
        BenchTools::printTimeCell (worstCold, table.blockSeconds());
        std::printf (" (%d, \"%s\")\n", worstColdProgram, probe->getProgramName (worstColdProgram).toRawUTF8());
        std::fflush (stdout);
    }
}

/** The quiet tail: soundSeconds of the input with feedback 50 % on both modules, then silence;
    the blocks silenceSeconds[i] into the silence are timed. */
void quietTail (const BenchTools::Options& options, double rate, int blockSize, InputCache& inputs)
{
    constexpr double soundSeconds = 2.0;
    const double silenceSeconds[] = { 10.0, 60.0 };
    const int runs = options.scale < 1.0 ? 2 : 3;
    const double blockSeconds = blockSize / rate;
    auto blocksOf = [&] (double seconds) { return static_cast<int> (std::lround (seconds * rate / blockSize)); };

    std::printf ("\nQuiet feedback tail at %.0f Hz, %d-sample blocks (%.1f us): %.0f s of the input with feedback 50 %% on "
                 "both modules, then silence;\nthe block 10 s and 60 s into the silence (CPU time, least of %d fresh runs), "
                 "whether its output is exact zero, and from when on every output block is\n",
                 rate, blockSize, 1.0e6 * blockSeconds, soundSeconds, runs);
    std::printf ("%-10s | %16s | %16s | %4s | %16s | %16s | %4s | %s\n", "setting", "10 s warm", "10 s cold", "zero",
                 "60 s warm", "60 s cold", "zero", "exact zero from (into the silence)");

    for (const char* name : { "standard", "down", "lfo", "feedback", "ping-pong", "fb both", "vintage", "flange" })
    {
        const auto settings = allSettings();
        const auto found = std::find_if (settings.begin(), settings.end(),
                                         [name] (const Setting& s) { return std::string (s.name) == name; });
        Setting setting = *found;
        setting.values.insert (setting.values.end(), { { "feedback1", 50.0f }, { "feedback2", 50.0f } });
        const auto& input = inputs.get (rate, setting.chord);

        // What the output does in the silence; every run must see the same.
        struct Outcome
        {
            bool zeroAt[2] = { false, false };
            int lastSounding = -1; // the last silent block with a sample that is not exactly zero

            bool operator!= (const Outcome& o) const
            {
                return zeroAt[0] != o.zeroAt[0] || zeroAt[1] != o.zeroAt[1] || lastSounding != o.lastSounding;
            }
        };
        Outcome outcome;
        bool first = true, differed = false;

        const int silentBlocks = blocksOf (silenceSeconds[1]) + 1;
        const auto result = BenchTools::measureEvents (
            [&] (bool flush, std::vector<double>& times) {
                HostedProcessor host (setting, blockSize);
                host.prepareAt (rate, input);
                host.process (blocksOf (soundSeconds));
                host.silence();
                Outcome run;
                for (int b = 0, next = 0; b < silentBlocks; ++b)
                {
                    if (next < 2 && b == blocksOf (silenceSeconds[next]))
                    {
                        times[static_cast<size_t> (next)] = host.processTimed (flush);
                        run.zeroAt[next++] = host.outputIsZero();
                    }
                    else
                        host.process (1);
                    if (! host.outputIsZero())
                        run.lastSounding = b;
                }
                differed = differed || (! first && run != outcome);
                outcome = run;
                first = false;
            },
            2, runs);
        const bool* zeroAt = outcome.zeroAt;
        const int lastSounding = outcome.lastSounding;

        std::printf ("%-10s", name);
        for (int i = 0; i < 2; ++i)
        {
            BenchTools::printTimeCell (result.warm[static_cast<size_t> (i)], blockSeconds);
            BenchTools::printTimeCell (result.cold[static_cast<size_t> (i)], blockSeconds);
            std::printf (" | %4s", zeroAt[i] ? "yes" : "no");
        }
        if (lastSounding + 1 >= silentBlocks)
            std::printf (" | not within %.0f s", silenceSeconds[1]);
        else
            std::printf (" | %.3f s", (lastSounding + 1) * blockSeconds);
        std::printf ("%s\n", differed ? "  (the runs' outputs differed)" : "");
        std::fflush (stdout);
    }
}
} // namespace

/** One setting played for a while and nothing else, for a profiler:
    KorvendelBench --profile SETTING BLOCK_SIZE SECONDS [RATE] (perf record -- ...). */
int profileOneSetting (const std::string& name, int blockSize, double seconds, double rate)
{
    const auto settings = allSettings();
    const auto found = std::find_if (settings.begin(), settings.end(),
                                     [&name] (const Setting& s) { return name == s.name; });
    if (found == settings.end() || blockSize < 1 || seconds <= 0.0 || rate <= 0.0)
    {
        std::fprintf (stderr, "usage: KorvendelBench --profile SETTING BLOCK_SIZE SECONDS [RATE]; settings:");
        for (const auto& s : settings)
            std::fprintf (stderr, " \"%s\"", s.name);
        std::fprintf (stderr, "\n");
        return 2;
    }
    const auto input = makeInput (rate, found->chord);
    HostedProcessor host (*found, blockSize);
    host.prepareAt (rate, input);
    const double start = BenchTools::threadCpuSeconds();
    const int blocks = static_cast<int> (seconds * rate / blockSize);
    host.process (blocks);
    const double cpu = BenchTools::threadCpuSeconds() - start;
    std::printf ("%s, %d-sample blocks at %.0f Hz, %.1f s of audio: %.1f ns/frame\n", found->name, blockSize, rate,
                 seconds, 1.0e9 * cpu / (static_cast<double> (blocks) * blockSize));
    return 0;
}

int main (int argc, char** argv)
{
    if (argc >= 5 && std::string (argv[1]) == "--profile")
    {
        BenchTools::useScratchHome();
        juce::ScopedJuceInitialiser_GUI juce;
        return profileOneSetting (argv[2], std::atoi (argv[3]), std::atof (argv[4]), argc >= 6 ? std::atof (argv[5]) : 48000.0);
    }

    BenchTools::Options options;
    if (! BenchTools::parseOptions (argc, argv, "KorvendelBench", options,
                                    "   or: KorvendelBench --profile SETTING BLOCK_SIZE SECONDS [RATE]\n"
                                    "  plays one setting alone for a profiler (perf record -- ...); an unknown\n"
                                    "  SETTING lists the settings\n"))
        return 2;

    BenchTools::useScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    BenchTools::applyOptions (options);

    compareWithSoundTouch (options, 512);
    compareWithSoundTouch (options, 32);
    worstBlocks (options);

    InputCache inputs;
    eventBlocks (options, 192000.0, 64, 384000.0, inputs);
    quietTail (options, 192000.0, 64, inputs);
    eventBlocks (options, 48000.0, 32, 192000.0, inputs);
    quietTail (options, 48000.0, 32, inputs);
    return 0;
}
