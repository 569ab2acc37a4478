// Render table: drives the whole processor over a fixed table of settings (every mode, pitch up
// and down, LFO, feedback routings, high-cut, link modes, one or both modules, 44.1 to 192 kHz,
// regular and irregular blocks, mono and stereo input, automation during the run) and writes the
// bytes of every output sample to one file, so that two builds can be compared bit for bit. It
// prints one checksum (64-bit FNV-1a of the setting's output bytes) per setting.
//
// Build it in each tree to compare (Release is fast: a few seconds for the whole table):
//   cmake --build build/release --target KorvendelRenderTable
//   build/release/KorvendelRenderTable before.raw > before.txt     # on the old commit
//   build/release/KorvendelRenderTable after.raw > after.txt       # on the new one
//   cmp before.raw after.raw && diff before.txt after.txt            # diff names the settings
// An optional second argument renders only the settings whose name contains it:
//   build/release/KorvendelRenderTable vintage.raw vintage
// With --time in place of the file name nothing is written; each chosen setting is rendered the
// given number of times (default 5) and the CPU time spent in processBlock is printed (the best
// of the repeats, per second of audio) with the worst single block. Compare two builds pinned to
// one core, alternating, in the same session:
//   taskset -c 3 build/release/KorvendelRenderTable --time "fifth-fourth @ 48k-512" 20
// The file holds, setting after setting in table order, each output channel's samples as 32-bit
// floats in the machine's byte order (channel 0 first, then channel 1). The input is deterministic
// noise plus a sine per channel, 4 s long (2 s above 48 kHz and in blocks of one sample): long
// enough for many splices and for at least one wrap of the 1.6 s ring. `cmp -l a.raw b.raw | head`
// gives the first differing byte; divide its offset by 4 for the sample.
#include "processor/VellumarkAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Values = std::vector<std::pair<const char*, float>>;

/** A parameter change applied before the first block that starts at or after the given time. */
struct Event
{
    double seconds;
    const char* id;
    float value;
};

/** The settings of one run; the channels, rates and blocks of the run come from its Context. */
struct Mode
{
    const char* name;
    Values values;
    std::vector<Event> events = {};
};

struct Context
{
    const char* name;
    double sampleRate;
    int maximumBlock;
    std::vector<int> blocks; // repeated until the input ends
    int ins = 2;
    int outs = 2;
    double seconds = 4.0; // at least one wrap of the 1.6 s ring
};

constexpr float fifthUp = 7.0f / 12.0f;
constexpr float fourthDown = -5.0f / 12.0f;

const std::vector<Mode>& modes()
{
    static const std::vector<Mode> all = {
        { "fifth-fourth", { { "pitch1", fifthUp }, { "delay1", 100.0f }, { "pitch2", fourthDown }, { "delay2", 250.0f } } },
        { "octaves", { { "pitch1", 1.0f }, { "pitch2", -1.0f }, { "delay2", 20.0f } } },
        { "fourth-fifth", { { "pitch1", -fifthUp }, { "pitch2", 5.0f / 12.0f }, { "delay1", 3.0f } } },
        { "unison-delays", { { "delay1", 80.0f }, { "delay2", 1500.0f } } },
        { "vintage", { { "vintage1", 1.0f }, { "vintage2", 1.0f }, { "pitch1", fifthUp }, { "pitch2", -0.4f },
                       { "delay2", 5.0f } } },
        { "vintage-octaves", { { "vintage1", 1.0f }, { "vintage2", 1.0f }, { "pitch1", 1.0f }, { "pitch2", -1.0f } } },
        { "vintage-module2", { { "off1", 1.0f }, { "vintage2", 1.0f }, { "pitch2", -0.4f }, { "delay2", 5.0f } } },
        { "flange", { { "flange1", 1.0f }, { "pitch1", 0.4f }, { "flange2", 1.0f }, { "pitch2", -0.2f } } },
        { "flange-vintage", { { "flange1", 1.0f }, { "vintage1", 1.0f }, { "pitch1", 0.3f }, { "flange2", 1.0f },
                              { "vintage2", 1.0f }, { "pitch2", -0.6f }, { "delay2", 40.0f } } },
        { "micro-pitch", { { "micropitch1", 1.0f }, { "pitch1", 0.3f }, { "micropitch2", 1.0f }, { "pitch2", -1.0f },
                           { "delay1", 0.0f }, { "delay2", 10.0f } } },
        { "lfo-slow-deep", { { "lfo1", 0.5f }, { "pitch1", 1.0f }, { "lfo2", 2.0f }, { "pitch2", 0.2f } } },
        { "lfo-fast", { { "lfo1", 10.0f }, { "pitch1", 0.1f }, { "lfo2", 5.0f }, { "pitch2", -0.5f }, { "micropitch2", 1.0f } } },
        { "lfo-vintage", { { "lfo1", 1.0f }, { "pitch1", 0.5f }, { "vintage1", 1.0f }, { "lfo2", 0.25f }, { "pitch2", -0.3f },
                           { "vintage2", 1.0f } } },
        { "lfo-flange", { { "lfo1", 3.0f }, { "pitch1", 0.4f }, { "flange1", 1.0f }, { "off2", 1.0f } } },
        { "feedback-mono", { { "feedback1", 70.0f }, { "feedback2", 60.0f }, { "delay1", 400.0f }, { "delay2", 30.0f },
                             { "pitch1", 0.25f }, { "pitch2", -0.1f } } },
        { "feedback-pingpong", { { "feedback1", 70.0f }, { "feedback2", 60.0f }, { "pingPong", 1.0f }, { "delay1", 400.0f },
                                 { "delay2", 30.0f }, { "pitch1", 0.25f }, { "pitch2", -0.1f }, { "hicut2", 3000.0f } } },
        { "feedback-both", { { "feedback1", 90.0f }, { "feedback2", 50.0f }, { "fbBoth", 1.0f }, { "delay1", 120.0f },
                             { "delay2", 0.0f }, { "pitch1", -0.25f }, { "pitch2", 0.6f }, { "vintage2", 1.0f } } },
        { "feedback-full", { { "feedback1", 100.0f }, { "feedback2", 100.0f }, { "delay1", 50.0f }, { "pitch1", 0.05f },
                             { "pitch2", -0.05f }, { "hicut1", 8000.0f } } },
        { "hicut", { { "hicut1", 3000.0f }, { "hicut2", 200.0f }, { "pitch1", fifthUp }, { "pitch2", fourthDown } } },
        { "module1-alone", { { "off2", 1.0f }, { "pitch1", 0.75f }, { "delay1", 60.0f } } },
        { "module2-alone", { { "off1", 1.0f }, { "pitch2", -0.75f }, { "delay2", 60.0f } } },
        { "link", { { "link", 1.0f }, { "pitch1", 0.5f }, { "delay1", 70.0f }, { "hicut1", 5000.0f } } },
        { "reverse-link", { { "revLink", 1.0f }, { "pitch1", 0.3f }, { "wetPan1", -0.6f } } },
        { "pan-link", { { "panLink", 1.0f }, { "wetPan1", -0.7f }, { "pitch1", fifthUp }, { "pitch2", fourthDown } } },
        { "levels-pans", { { "inLvl", -3.0f }, { "outLvl", 2.5f }, { "dryLvl", -12.0f }, { "dryPan", 0.4f },
                           { "wetLvl1", -6.0f }, { "wetLvl2", -32.0f }, { "wetPan1", 0.8f }, { "pitch1", fifthUp },
                           { "mono", 1.0f } } },
        { "automation",
          { { "pitch1", fifthUp }, { "pitch2", fourthDown }, { "delay1", 100.0f }, { "delay2", 250.0f } },
          { { 0.30, "delay1", 180.0f }, { 0.55, "pitch1", -0.2f }, { 0.80, "pitch2", 0.0f }, { 0.90, "delay2", 20.0f },
            { 1.05, "vintage1", 1.0f }, { 1.30, "delay1", 5.0f }, { 1.45, "flange2", 1.0f }, { 1.70, "delay2", 90.0f },
            { 1.95, "lfo1", 1.5f }, { 2.20, "micropitch1", 1.0f }, { 2.40, "flange2", 0.0f }, { 2.55, "vintage2", 1.0f },
            { 2.70, "off1", 1.0f }, { 2.90, "off1", 0.0f }, { 3.10, "hicut2", 1200.0f }, { 3.30, "vintage1", 0.0f },
            { 3.50, "feedback1", 40.0f }, { 3.60, "wetLvl2", -10.0f }, { 3.70, "link", 1.0f } } },
    };
    return all;
}

const Mode& findMode (const char* name)
{
    for (const auto& mode : modes())
        if (std::strcmp (mode.name, name) == 0)
            return mode;
    std::fprintf (stderr, "no mode %s\n", name);
    std::abort();
}

const std::vector<int> irregular = { 1, 300, 17, 4096, 2, 0, 999, 64, 3, 1500, 511 };

/** The table: every mode at 48 kHz in blocks of 512, then chosen modes at the other sample rates,
    in other block patterns and channel layouts. */
std::vector<std::pair<const Mode*, Context>> table()
{
    std::vector<std::pair<const Mode*, Context>> rows;
    for (const auto& mode : modes())
        rows.push_back ({ &mode, { "48k-512", 48000.0, 512, { 512 } } });

    // Above 48 kHz 2 s of input: still past the ring's first wrap, at half the cost.
    const std::vector<const char*> acrossRates = { "fifth-fourth", "octaves", "vintage", "vintage-module2",
                                                   "flange-vintage", "lfo-slow-deep", "feedback-both", "automation" };
    const std::vector<Context> rates = {
        { "44k1-512", 44100.0, 512, { 512 } },
        { "48k-64", 48000.0, 64, { 64 } },
        { "88k2-256", 88200.0, 256, { 256 }, 2, 2, 2.0 },
        { "96k-128", 96000.0, 128, { 128 }, 2, 2, 2.0 },
        { "192k-64", 192000.0, 64, { 64 }, 2, 2, 2.0 },
    };
    for (const auto& context : rates)
        for (const auto* name : acrossRates)
            rows.push_back ({ &findMode (name), context });

    const std::vector<const char*> acrossBlocks = { "fifth-fourth", "vintage", "vintage-module2", "flange-vintage",
                                                    "lfo-fast", "feedback-full", "automation" };
    const std::vector<Context> blocks = {
        { "48k-irregular-max512", 48000.0, 512, irregular },
        { "44k1-irregular-max4096", 44100.0, 4096, irregular },
        { "192k-irregular-max64", 192000.0, 64, irregular, 2, 2, 2.0 },
        { "48k-4096", 48000.0, 4096, { 4096 } },
    };
    for (const auto& context : blocks)
        for (const auto* name : acrossBlocks)
            rows.push_back ({ &findMode (name), context });

    // Blocks of one sample cost most per sample: fewer modes, 2 s.
    for (const auto* name : { "fifth-fourth", "vintage", "automation" })
        rows.push_back ({ &findMode (name), { "48k-1", 48000.0, 1, { 1 }, 2, 2, 2.0 } });

    const std::vector<const char*> acrossLayouts = { "fifth-fourth", "vintage", "feedback-pingpong", "levels-pans",
                                                     "automation" };
    const std::vector<Context> layouts = {
        { "48k-512-mono-in", 48000.0, 512, { 512 }, 1, 2 },
        { "48k-512-mono-in-out", 48000.0, 512, { 512 }, 1, 1 },
        { "96k-irregular-mono-in-out", 96000.0, 512, irregular, 1, 1, 2.0 },
    };
    for (const auto& context : layouts)
        for (const auto* name : acrossLayouts)
            rows.push_back ({ &findMode (name), context });

    return rows;
}

/** Deterministic input: noise plus a sine, different on each channel. */
juce::AudioBuffer<float> makeInput (int channels, int samples, double sampleRate)
{
    juce::AudioBuffer<float> input (channels, samples);
    std::uint32_t state = 12345u;
    for (int c = 0; c < channels; ++c)
    {
        const double frequency = c == 0 ? 220.0 : 331.0;
        for (int i = 0; i < samples; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float> (state >> 8) / 16777216.0f * 2.0f - 1.0f;
            const auto sine = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
            input.setSample (c, i, 0.25f * noise + 0.5f * sine);
        }
    }
    return input;
}

void setParameter (VellumarkAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    if (p == nullptr)
    {
        std::fprintf (stderr, "no parameter %s\n", id);
        std::abort();
    }
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

/** CPU time spent in processBlock: the total and the worst block. */
struct Timing
{
    double total = 0.0;
    double worstBlock = 0.0;
};

juce::AudioBuffer<float> render (const Mode& mode, const Context& context, Timing* timing = nullptr)
{
    VellumarkAudioProcessor processor;
    const auto set = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (context.ins));
    layout.outputBuses.add (set (context.outs));
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (context.sampleRate, context.maximumBlock);
    processor.prepareToPlay (context.sampleRate, context.maximumBlock);

    for (const auto& [id, value] : mode.values)
        setParameter (processor, id, value);

    const int total = static_cast<int> (context.seconds * context.sampleRate);
    const auto input = makeInput (context.ins, total, context.sampleRate);
    const int hostChannels = std::max (context.ins, context.outs);
    juce::AudioBuffer<float> output (context.outs, total);
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;

    size_t nextEvent = 0;
    size_t nextBlock = 0;
    for (int position = 0; position < total;)
    {
        while (nextEvent < mode.events.size() && mode.events[nextEvent].seconds * context.sampleRate <= position)
        {
            setParameter (processor, mode.events[nextEvent].id, mode.events[nextEvent].value);
            ++nextEvent;
        }

        const int size = std::min (context.blocks[nextBlock++ % context.blocks.size()], total - position);
        block.setSize (hostChannels, size, false, false, true);
        block.clear();
        for (int c = 0; c < context.ins; ++c)
            block.copyFrom (c, 0, input, c, position, size);
        const double before = timing != nullptr ? threadCpuSeconds() : 0.0;
        processor.processBlock (block, midi);
        if (timing != nullptr)
        {
            const double spent = threadCpuSeconds() - before;
            timing->total += spent;
            timing->worstBlock = std::max (timing->worstBlock, spent);
        }
        for (int c = 0; c < context.outs; ++c)
            output.copyFrom (c, position, block, c, 0, size);
        position += size;
    }
    return output;
}

std::uint64_t fnv1a (const void* data, size_t size, std::uint64_t hash)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t k = 0; k < size; ++k)
    {
        hash ^= bytes[k];
        hash *= 1099511628211ull;
    }
    return hash;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT-FILE [NAME-PART]\n       %s --time [NAME-PART [REPEATS]]\n", argv[0], argv[0]);
        return 2;
    }

    if (std::strcmp (argv[1], "--time") == 0)
    {
        const std::string filter = argc > 2 ? argv[2] : "";
        const int repeats = argc > 3 ? std::max (1, std::atoi (argv[3])) : 5;
        juce::ScopedJuceInitialiser_GUI juce;

        for (const auto& [mode, context] : table())
        {
            const std::string name = std::string (mode->name) + " @ " + context.name;
            if (! filter.empty() && name.find (filter) == std::string::npos)
                continue;

            Timing best { 1.0e30, 0.0 };
            for (int k = 0; k < repeats; ++k)
            {
                Timing timing;
                render (*mode, context, &timing);
                best.total = std::min (best.total, timing.total);
                best.worstBlock = std::max (best.worstBlock, timing.worstBlock);
            }
            std::printf ("%9.3f ms CPU per s, worst block %7.1f us  %s\n", 1000.0 * best.total / context.seconds,
                         1.0e6 * best.worstBlock, name.c_str());
            std::fflush (stdout);
        }
        return 0;
    }

    std::FILE* file = std::fopen (argv[1], "wb");
    if (file == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    const std::string filter = argc > 2 ? argv[2] : "";

    juce::ScopedJuceInitialiser_GUI juce;

    for (const auto& [mode, context] : table())
    {
        const std::string name = std::string (mode->name) + " @ " + context.name;
        if (! filter.empty() && name.find (filter) == std::string::npos)
            continue;

        const auto output = render (*mode, context);
        std::uint64_t hash = 14695981039346656037ull;
        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            const auto bytes = sizeof (float) * static_cast<size_t> (output.getNumSamples());
            std::fwrite (output.getReadPointer (c), 1, bytes, file);
            hash = fnv1a (output.getReadPointer (c), bytes, hash);
        }
        std::printf ("%016llx  %s\n", static_cast<unsigned long long> (hash), name.c_str());
        std::fflush (stdout);
    }

    std::fclose (file);
    return 0;
}
