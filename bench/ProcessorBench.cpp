// Renders 60 s of stereo noise at 48 kHz through the whole processor, both shifter modules on,
// for a few settings, and prints the CPU time per second of audio and the worst block.
#include "processor/VellumarkAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

namespace
{
// One benchmark case. The values are keyed by parameter ID and given in the parameter's own unit,
// not as 0 to 1; a parameter that is not listed keeps the value a new processor starts with.
struct Setting
{
    const char* name;
    double sampleRate;
    int blockSize;
    std::vector<std::pair<const char*, float>> values;
};

// Counts the time the calling thread has spent on a core, so waiting while preempted adds nothing.
// A reading of 2 s and 500000000 ns gives 2.5.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

// Builds a new processor for each call, so no parameter value or delayed audio carries over from
// one setting to the next.
void run (const Setting& setting, double seconds)
{
    VellumarkAudioProcessor processor;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (stereo);
    processor.setRateAndBufferSizeDetails (setting.sampleRate, setting.blockSize);
    processor.prepareToPlay (setting.sampleRate, setting.blockSize);

    // The host call expects a normalised value, hence the conversion: a pitch of 0.5 in the range
    // -1 to 1 is sent as 0.75. Each ID must exist in the processor, because the pointer is used at
    // once.
    for (const auto& [id, value] : setting.values)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // One second of noise, played round and round.
    const int loopLength = static_cast<int> (setting.sampleRate);
    juce::AudioBuffer<float> source (2, loopLength);
    // The fixed seed gives each run at the same rate the same noise, so the settings can be
    // compared. Samples lie between -0.5 and 0.5.
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loopLength; ++i)
            source.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    juce::AudioBuffer<float> block (2, setting.blockSize);
    juce::MidiBuffer midi;
    // 60 s at 48 kHz is 2880000 samples, or 5625 blocks of 512.
    const auto total = static_cast<juce::int64> (seconds * setting.sampleRate);
    double worstBlock = 0.0;    // wall-clock time, preemption included
    double worstBlockCpu = 0.0; // this thread's CPU time only
    volatile float sink = 0.0f; // keeps the output alive

    const double cpuStart = threadCpuSeconds();
    int position = 0;
    for (juce::int64 done = 0; done < total; done += setting.blockSize)
    {
        // processBlock overwrites the block with its output, so it is refilled each time. A copy
        // stops at the end of the block or of the loop: from position 47616, a block of 512 takes
        // 384 samples up to 48000 and then 128 from the start.
        for (int c = 0; c < 2; ++c)
            for (int copied = 0; copied < setting.blockSize;)
            {
                const int n = std::min (setting.blockSize - copied, loopLength - (position + copied) % loopLength);
                block.copyFrom (c, copied, source, c, (position + copied) % loopLength, n);
                copied += n;
            }
        position = (position + setting.blockSize) % loopLength;

        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = threadCpuSeconds();
        processor.processBlock (block, midi);
        worstBlockCpu = std::max (worstBlockCpu, threadCpuSeconds() - cpuBefore);
        const auto end = std::chrono::steady_clock::now();
        worstBlock = std::max (worstBlock, std::chrono::duration<double> (end - start).count());
        sink = sink + block.getSample (0, 0);
    }
    // This total spans the whole loop, so it includes copying the noise and reading the clocks;
    // the worst-block CPU figure covers processBlock alone.
    const double cpu = threadCpuSeconds() - cpuStart;
    const double audioSeconds = static_cast<double> (total) / setting.sampleRate;
    const double blockSeconds = setting.blockSize / setting.sampleRate;

    // For example, 0.6 s of CPU for 60 s of audio prints as 10 ms per second and 100x real time. A
    // block of 512 at 48 kHz lasts about 10667 us, the limit to hold the worst block against.
    std::printf ("%-9s %6.0f Hz %4d | %7.3f ms CPU per s | %6.1fx real time | worst block %7.1f us CPU, %7.1f us wall "
                 "(block lasts %6.1f us)\n",
                 setting.name, setting.sampleRate, setting.blockSize, 1000.0 * cpu / audioSeconds, audioSeconds / cpu,
                 1.0e6 * worstBlockCpu, 1.0e6 * worstBlock, 1.0e6 * blockSeconds);
}
} // namespace

int main()
{
    // Must exist before the first processor is built and outlive the last, since JUCE's parameter
    // state relies on the message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    // The last case repeats the first at 192 kHz with blocks of 64, where a block lasts only about
    // 333 us and a single splice weighs far more.
    const std::vector<Setting> settings = {
        { "standard", 48000.0, 512, { { "pitch1", 0.5f }, { "delay1", 100.0f }, { "pitch2", -0.3f }, { "delay2", 250.0f } } },
        { "vintage", 48000.0, 512, { { "vintage1", 1.0f }, { "vintage2", 1.0f }, { "pitch1", 1.0f }, { "pitch2", -1.0f } } },
        { "flange", 48000.0, 512, { { "flange1", 1.0f }, { "flange2", 1.0f }, { "vintage2", 1.0f }, { "pitch1", 0.4f }, { "pitch2", 0.2f } } },
        { "lfo", 48000.0, 512, { { "lfo1", 2.0f }, { "pitch1", 0.2f }, { "lfo2", 0.5f }, { "pitch2", 0.5f } } },
        { "feedback", 48000.0, 512, { { "feedback1", 70.0f }, { "feedback2", 60.0f }, { "pingPong", 1.0f }, { "delay1", 400.0f },
                                      { "delay2", 30.0f }, { "pitch1", 0.25f }, { "pitch2", -0.1f }, { "hicut2", 3000.0f } } },
        { "standard", 192000.0, 64, { { "pitch1", 0.5f }, { "delay1", 100.0f }, { "pitch2", -0.3f }, { "delay2", 250.0f } } },
    };

    std::printf ("Korvendel processor, stereo noise, both modules on, 60 s per setting\n");
    for (const auto& setting : settings)
        run (setting, 60.0);
    return 0;
}
