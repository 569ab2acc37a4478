// The whole processor, both shifter modules on:
//  1. at 48 kHz in 512-sample and in 32-sample blocks, every setting against one stereo SoundTouch
//     voice a fifth up fed the same blocks, on the same input in the same run, in alternating
//     rounds: the median CPU time per frame of each and our cost as a ratio of SoundTouch's;
//  2. at 192 kHz in 64-sample blocks, the worst block of every setting, also among the blocks in
//     which both modules start a splice and the first blocks after the caches were flushed.
#include "BenchTools.h"
#include "parameters/ProcessorParameters.h"
#include "processor/VellumarkAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

std::unique_ptr<VellumarkAudioProcessor> makeProcessor (const Setting& setting, double sampleRate, int blockSize)
{
    auto processor = std::make_unique<VellumarkAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (stereo);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    for (const auto& [id, value] : setting.values)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        if (p == nullptr)
        {
            std::fprintf (stderr, "no parameter %s\n", id.toRawUTF8());
            std::exit (1);
        }
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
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
    std::printf ("%-12s %10s %10s %8s   %s\n", "", "ns/frame", "% of rt", "ratio", "ratio per round (least .. most)");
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
        double least = 1.0e30, most = 0.0;
        for (size_t r = 0; r < c->nanosecondsPerFrame.size(); ++r)
        {
            const double ratio = c->nanosecondsPerFrame[r] / contenders[0]->nanosecondsPerFrame[r];
            least = std::min (least, ratio);
            most = std::max (most, ratio);
        }
        std::printf ("%-12s %10.1f %9.3f %% %8.3f   %.3f .. %.3f%s\n", c->name.c_str(), cost, 100.0 * cost * 1.0e-9 * rate,
                     cost / reference, least, most, c->name == "standard" ? "   <- fifth up and fourth down" : "");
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
} // namespace

int main (int argc, char** argv)
{
    BenchTools::Options options;
    if (! BenchTools::parseOptions (argc, argv, "KorvendelBench", options))
        return 2;

    BenchTools::useScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    BenchTools::applyOptions (options);

    compareWithSoundTouch (options, 512);
    compareWithSoundTouch (options, 32);
    worstBlocks (options);
    return 0;
}
