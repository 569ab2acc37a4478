#pragma once

#include "dsp/AbstractInterpolator.h"
#include "dsp/LagrangeInterpolation.h"
#include "dsp/ReadHead.h"
#include "dsp/SpliceSearch.h"
#include "parameters/BoolParameterReader.h"
#include "parameters/FloatParameterReader.h"
#include "parameters/ParameterLinkGroups.h"
#include "parameters/ParameterReaderTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <type_traits>
#include <vector>

/** One of the processor's two pitch-shifter voices, numbered 1 and 2. It adds eleven parameters
    to the processor's layout and polls them through its own readers once per block. Sample by
    sample it reads its channel of the processor's circular buffer through two read heads that
    move at the pitch ratio, splices between them, and filters the result with a high-cut
    low-pass. */
class ShifterModule
{
public:
    /** Parameter id prefixes; the module number is appended ("delay1", "off2"). */
    struct Ids
    {
        static constexpr const char* delay = "delay";
        static constexpr const char* pitch = "pitch";
        static constexpr const char* microPitch = "micropitch";
        static constexpr const char* wetLevel = "wetLvl";
        static constexpr const char* wetPan = "wetPan";
        static constexpr const char* feedback = "feedback";
        static constexpr const char* vintage = "vintage";
        static constexpr const char* hiCut = "hicut";
        static constexpr const char* lfo = "lfo";
        static constexpr const char* flange = "flange";
        static constexpr const char* off = "off";
    };

    /** Splice timing: vintage (fixed 30 ms splices with a slow drift) or standard (12.5 ms splices
        placed by a correlation search). */
    enum TimingMode
    {
        vintageTiming = 0,
        standardTiming = 1
    };

    /** The splice and flange timing of one mode, in ms, before it is turned into samples at a
        sample rate. */
    struct ModeTiming
    {
        double spliceMs;
        double crossfadeMs;
        bool useSpliceSearch;
        float spliceDriftDepth;
        float flangeNearMs;
        float flangeFarMs;
        float flangeDryDelayMs;
    };

    /** The timing of each mode, indexed by TimingMode. */
    static constexpr ModeTiming modeTimings[] = {
        // splice, crossfade, search, drift,  flange near, far, dry delay
        { 30.0, 30.0, false, 0.025f, 7.5f, 17.5f, 12.5f }, // vintageTiming
        { 12.5, 6.25, true, 0.0f, 0.1f, 5.1f, 0.0f },      // standardTiming
    };

    /** The splice and flange timing the module runs with. */
    struct TimingConfig
    {
        int spliceLength = 0;          // samples
        int crossfadeLength = 0;       // samples, never above spliceLength
        bool useSpliceSearch = true;   // correlation search (standard) or drifting offset (vintage)
        float spliceDriftDepth = 0.0f; // vintage drift as a fraction of spliceLength
        float flangeNearMs = 7.5f;
        float flangeFarMs = 17.5f;
        float flangeDryDelayMs = 12.5f;
    };

    /** The second-order high-cut low-pass (transposed direct form II). */
    struct HiCutCoefficients
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    struct HiCutState
    {
        float z1 = 0.0f, z2 = 0.0f;
    };

    /** The history the circular buffer holds, in ms. The ring itself may be longer (room for the
        block being written ahead of it), but the vintage drift follows this length. */
    static constexpr double historyMs = 1600.0;

    /** The longest splice or crossfade any timing mode uses, in ms; prepare reserves room for it. */
    static constexpr double longestTimingMs = [] {
        double longest = 0.0;
        for (const auto& mode : modeTimings)
            longest = std::max ({ longest, mode.spliceMs, mode.crossfadeMs });
        return longest;
    }();

    /** The highest high-cut frequency as a fraction of the sample rate: the bilinear transform
        needs the cut-off below half the sample rate. */
    static constexpr double maximumHiCutFraction = 0.48;

    /** The high-cut filter's silence level. When both values of the filter's state lie below it
        at the end of a block, the state is set to exact zero, and the next block's output samples
        below it come out as exact zero, so that the filter fed silence reaches exact zero. With
        flush-to-zero on, as hosts run the audio thread, the recursion can otherwise lock into a
        constant output near ±3.5e-38 that never decays (the a2 term rounds away), and with
        feedback the ring, the heads and the filter can keep such a level going among them.
        2^-50 (about 8.9e-16, 301 dB below full scale) is 2^27 times smaller than the last bit
        of a 24-bit sample (2^-23) and 2^75 times larger than that limit cycle (2^76 times the
        smallest normal float). */
    static constexpr float hiCutSettleLevel = 0x1.0p-50f;

    explicit ShifterModule (juce::uint8 moduleNumber);
    ~ShifterModule();

    /** The full id of one of this module's parameters: the prefix followed by the module number. */
    juce::String parameterId (const char* prefix) const;

    /** Appends the module's eleven parameters in their layout order. */
    void addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    /** Binds the eleven readers to the parameters of the state and registers them in the link
        groups, in the order that gives each its group key (delay 0 ... flange 10). */
    void bindParameters (juce::AudioProcessorValueTreeState& state, ParameterLinkGroups& linkGroups);

    /** Puts the reader into the link group under the next key (the number of readers registered
        so far) and remembers it in linkedReaders. */
    void registerLinkedReader (ParameterLinkGroups& groups, ParameterReader* reader, juce::uint8 mirrorMask);

    /** The timing of a mode at a sample rate (times in ms become whole samples); any mode other
        than vintageTiming is the standard one. */
    static TimingConfig makeTimingConfig (int mode, double sampleRate);

    /** Binds the module to one channel of the circular buffer (whose length is the ring's length),
        restarts its clock, resets the read heads, reserves the splice scratch memory for every
        timing mode at the new rate and plans the splice search for the modes that search at that
        rate (not on the audio thread), whatever timing the module had before. When the high-cut
        reader is bound, its coefficients are recomputed for the new sample rate. */
    void prepare (juce::AudioBuffer<float>& buffer, int channel, double sampleRate);

    /** Resets the read heads and applies the timing (crossfadeLength is limited to spliceLength).
        Allocates only when the timing needs more room than prepare reserved, which a mode's
        timing at the prepared rate never does. */
    void setTimingConfig (const TimingConfig& config);

    /** Polls the eleven readers and applies their changes: pitch ratio, resync on a delay change,
        high-cut coefficients, head resets. Once per block, before any sample. */
    void updateParameters();

    /** One wet sample. writePosition is the ring index of the block's first sample, sampleIndex runs
        from 0 to numSamples - 1. The input of this sample must already be in the ring.

        The interpolator is a Utils::AbstractInterpolator, or a final type derived from it (the
        Lagrange interpolator), whose reads are then inlined. The processing functions below take
        it the same way. */
    template <typename Interpolator>
    float processSample (int writePosition, int sampleIndex, int numSamples, const Interpolator& interpolator);

    /** processSample for count samples from firstSample on, into output: the same results, as
        long as nothing else writes to the ring in between (no feedback while they run). */
    template <typename Interpolator>
    void processSamples (int writePosition, int firstSample, int count, int numSamples,
                         const Interpolator& interpolator, float* output);

    /** processSamples of two modules over the same samples, each into its own output, with the
        same results. Unless one of them is off or glides its delay, their runs go together: each
        run's reads (through the Lagrange interpolator's own type, a steady module's in stretches,
        otherwise a sample of each module per step), then the two high-cut recursions side by
        side, so that they overlap instead of running one after the other. */
    template <typename Interpolator>
    static void processSamplesTogether (ShifterModule& first, ShifterModule& second, int writePosition, int firstSample,
                                        int count, int numSamples, const Interpolator& interpolator,
                                        float* firstOutput, float* secondOutput);

    /** The longest run that processSamples and processSamplesTogether read in one go, before the
        high-cut runs over it: the LFO's rates of a run are computed before it, on the stack. */
    static constexpr int maximumRunLength = 128;

    /** Whether nothing that the module reads for the count samples from firstSample on (its heads,
        their interpolation, a splice's search and a head's hold at the newest sample) can lie in the
        ring stretch that those samples' input fills, from the ring index of sample firstSample on.
        Feedback added to that stretch while they run then cannot change them, so they can run
        first and the feedback be added after. A module that is off reads nothing; one whose delay
        glides in this block is not judged (false). */
    bool readsOnlyOlderSamples (int writePosition, int firstSample, int count) const;

    /** The playback rate for a sample of the block: the pitch ratio, or with the LFO running the
        pitch swung sinusoidally between minus and plus its set value. */
    float getModulatedPitchRatio (int sampleIndex) const;

    /** Both read heads back to Idle. */
    void resetReadHeads();

    /** Starts head 0 behind the write index when both heads are Idle. */
    void startFirstReadHead (int writeIndex);

    /** Whether the current head needs the other one to take over now; starts the fade-out of a
        playing head when a resync was requested. */
    bool isSpliceDue (ReadHead& current);

    /** The splice step of one sample: hands the write index to the heads and, when a splice is due,
        starts the other head at the new splice point. */
    void updateSplice (int writeIndex);

    bool isOff() const { return offReader.value; }
    bool isVintage() const { return vintageReader.value; }

    /** The feedback amount, 0 to 1. */
    float getFeedbackAmount() const { return feedbackReader.normalised; }

    FloatParameterReader& getWetLevelReader() { return wetLevelReader; }
    FloatParameterReader& getWetPanReader() { return wetPanReader; }

    const TimingConfig& getTimingConfig() const { return timing; }
    const ReadHead& getReadHead (int index) const { return readHeads[index]; }
    int getActiveHead() const { return activeHead; }
    float getPitchRatio() const { return pitchRatio; }
    const HiCutCoefficients& getHiCutCoefficients() const { return hiCutCoefficients; }
    const HiCutState& getHiCutState() const { return hiCutState; }
    double getElapsedSeconds() const { return elapsedSeconds; }
    double getSampleRate() const { return sampleRate; }
    int getBufferLength() const { return bufferLength; }
    /** The length of the splice search's prepared transforms (0 when it searches directly). */
    int getSpliceTransformLength() const { return spliceSearch.getTransformLength(); }

    /** The Butterworth low-pass at cutOff (bounded below half the sample rate). */
    static HiCutCoefficients makeHiCutCoefficients (double cutOff, double sampleRate);

    /** Value texts of the module's parameters (the maximum length is ignored). */
    static juce::String delayValueToText (float value, int maximumLength);
    static juce::String wetLevelValueToText (float value, int maximumLength);
    /** Cents: value × 50 with micro-pitch on, else value × 1200, rounded half away from zero. */
    static juce::String pitchValueToText (float value, bool microPitchOn);
    /** The pitch a host's text means, read as the cents that pitchValueToText writes: ÷ 50 with
        micro-pitch on, else ÷ 1200, clamped to ±1 octave. A "cents" label after the number may
        be there or not. Text that does not read as a finite number gives 0 cents, as the
        framework's own conversion gives 0 for text that is no number. */
    static float pitchTextToValue (const juce::String& text, bool microPitchOn);

    juce::uint8 moduleNumber;

    FloatParameterReader delayReader;
    FloatParameterReader pitchReader;
    FloatParameterReader wetLevelReader;
    FloatParameterReader wetPanReader;
    FloatParameterReader feedbackReader;
    FloatParameterReader hiCutReader;
    FloatParameterReader lfoRateReader;

    BoolParameterReader microPitchReader;
    BoolParameterReader vintageReader;
    BoolParameterReader offReader;
    BoolParameterReader flangeReader;

    /** The readers with their id prefixes and link-group mirror masks, in the order in which they
        are updated; their positions are their link-group keys (delay 0 ... flange 10). Pitch
        mirrors under reverse link, the wet pan under reverse link and pan link. */
    ParameterReaderTable readerTable {
        { Ids::delay, &delayReader },
        { Ids::pitch, &pitchReader, ParameterLinkGroups::reverseLink },
        { Ids::wetLevel, &wetLevelReader },
        { Ids::wetPan, &wetPanReader, ParameterLinkGroups::reverseLink | ParameterLinkGroups::panLink },
        { Ids::feedback, &feedbackReader },
        { Ids::hiCut, &hiCutReader },
        { Ids::lfo, &lfoRateReader },
        { Ids::microPitch, &microPitchReader },
        { Ids::vintage, &vintageReader },
        { Ids::off, &offReader },
        { Ids::flange, &flangeReader },
    };

    /** The readers in link-group registration order. */
    std::list<ParameterReader*> linkedReaders;

private:
    /** processSample on the given filter state; with advanceClock the clock moves on after the
        block's last sample. */
    template <typename Interpolator, bool advanceClock>
    float processSampleWith (int writePosition, int sampleIndex, int numSamples, const Interpolator& interpolator,
                             HiCutState& filterState);
    /** How a run of samples goes: general tests everything per sample; steady and flange are on,
        with no delay glide in this block, flange off or on. */
    enum class RunKind
    {
        general,
        steady,
        flange
    };

    /** The sample that goes into the high-cut, at the playback rate given: the two heads' sum, or
        the flange mix. The module is on. */
    template <RunKind kind, typename Interpolator>
    float readUnfiltered (int writePosition, int sampleIndex, int numSamples, const Interpolator& interpolator, float rate);

    /** The kind of this block's runs of a module that is on: general when the delay glides, else
        flange or steady. */
    RunKind getRunKind() const;

    /** The playback rates of count samples from firstSample on: getModulatedPitchRatio of each, the
        LFO's computed together (the same values). */
    void computeRates (int firstSample, int count, float* rates);
    /** The LFO's steps for a sample of the block: the sine's argument 2 (f t) π with t = i / fs +
        the clock, and the pitch in octaves for the sine's value. */
    double lfoArgument (int sampleIndex) const;
    float lfoOctaves (float swing) const;

    /** processSamples over one run of at most maximumRunLength samples of a module that is on and
        does not glide. */
    template <typename Interpolator>
    void processRun (int writePosition, int firstSample, int count, int numSamples, const Interpolator& interpolator,
                     float* output);
    template <RunKind kind, typename Interpolator>
    void readRun (int writePosition, int firstSample, int count, int numSamples, const Interpolator& interpolator,
                  const float* rates, float* output);
    /** readRun of a steady run read through the Lagrange interpolator's own type, with the same
        results: the stretches of the run in which neither head does anything but read and move on
        go through readPlainStretch, the samples in between one by one. */
    void readSteadyRun (int writePosition, int firstSample, int count, int numSamples,
                        const Utils::LagrangeInterpolator& interpolator, const float* rates, float* output);
    /** The longest stretch of the count samples from here on (at most count) in which no head
        changes state, no splice comes due, no resync is pending and every read of either head is a
        plain one (see ReadHead::planPlainReads): the heads plan it, the Lagrange reads of the
        whole stretch then go side by side, and the heads move on to its end. Returns its length
        (0 when the next sample has to go one by one). input and writeIndex are the first sample's
        newest and delayed ring indices, as readUnfiltered works them out. */
    int readPlainStretch (int input, int writeIndex, const float* rates, int count, float lookAhead, float* output);
    /** The ring index of a sample's input (the newest sample) and the write index the delay
        behind it. */
    void ringIndices (int writePosition, int sampleIndex, int delaySamples, int& input, int& writeIndex) const;
    /** processRun of two modules: their reads (see processSamplesTogether), then their high-cuts
        side by side. */
    template <typename Interpolator>
    static void processRunTogether (ShifterModule& first, ShifterModule& second, int writePosition, int firstSample,
                                    int count, int numSamples, const Interpolator& interpolator, float* firstOutput,
                                    float* secondOutput);
    template <RunKind firstKind, RunKind secondKind, typename Interpolator>
    static void readRunTogether (ShifterModule& first, ShifterModule& second, int writePosition, int firstSample,
                                 int count, int numSamples, const Interpolator& interpolator, const float* firstRates,
                                 const float* secondRates, float* firstOutput, float* secondOutput);

    /** How far behind its write index a head can start, or the flange's dry tap can read. */
    int farthestStartBehindWriteIndex() const;
    /** The part of it that the timing and the sample rate fix: set with either. */
    void updateFarthestStart();
    /** The fastest a head can travel per sample at the set pitch, with a margin: set with the pitch. */
    void updateFastestTravel();

    /** The end of a block, after its last sample: the module's clock moves on by the block, and
        a high-cut state that has decayed below hiCutSettleLevel becomes exact zero. */
    void endBlock (int numSamples);
    /** An output of the high-cut as the module gives it: exact zero when it lies below
        hiCutSettleLevel and the state had settled at the end of the last block. */
    float silenceIfSettled (float out) const;
    void silenceIfSettled (float* samples, int count) const;

    /** updateSplice and isSpliceDue for the per-sample path, inlined there. A splice also takes
        the sample's newest ring index, delay and number since the preparation. */
    void stepSplice (int writeIndex, int newestIndex, int delaySamples, juce::int64 clock);
    bool spliceDue (ReadHead& current);

    /** The rest of a splice step once a splice is due: the other head starts at the new splice
        point and becomes current. */
    void splice (int writeIndex);

    /** The high-cut filter's step for one sample, on the given state. */
    float applyHiCut (float y, HiCutState& state) const;
    static float applyHiCut (float y, const HiCutCoefficients& coefficients, HiCutState& state);
    /** applyHiCut over count samples in place, from the module's state on. */
    void applyHiCutInPlace (float* samples, int count);
    /** applyHiCutInPlace of two modules, a sample of each per step: the two recursions are
        independent and overlap. */
    static void applyHiCutInPlace (ShifterModule& first, float* firstSamples, ShifterModule& second,
                                   float* secondSamples, int count);
    /** Infinite or NaN, told from the bits (as std::isfinite, without a floating-point compare). */
    static bool isNonFinite (float x);

    /** The delay in samples of a time in ms (rounded to whole ms first). */
    int delayToSamples (float delayMs) const;
    /** The block's delay: whether it glides, and its samples when it does not (worked out again
        only when the delay changed). */
    void updateBlockDelay();
    int glidingDelaySamples (int sampleIndex, int numSamples) const;

    void updateHiCutCoefficients();
    /** The timing as the module runs it: at least one sample of splice and of crossfade, and the
        crossfade no longer than the splice. */
    static TimingConfig limitTiming (TimingConfig config);
    void reserveScratch (int maximumLength);

    /** How many samples of the current head's fade-out window lie at or behind the newest input
        sample; the search treats the rest (not yet due) as silence. */
    int usableReferenceLength (const ReadHead& current) const;

    ReadHead readHeads[2];
    TimingConfig timing;

    float* buffer = nullptr;
    int bufferLength = 0;
    double sampleRate = 44100.0;

    float pitchRatio = 1.0f;
    int activeHead = 0;
    bool resyncRequested = false;
    int flangeDryDelaySamples = 0;
    int farthestStartOfTiming = 0;
    double fastestTravel = 1.001;
    double elapsedSeconds = 0.0;

    // The length of the last block that endBlock saw, and its duration at the sample rate (set
    // again by prepare, which may change the rate).
    int lastBlockLength = 0;
    double lastBlockSeconds = 0.0;

    HiCutCoefficients hiCutCoefficients;
    HiCutState hiCutState;
    // The state was below hiCutSettleLevel at the end of the last block (and so set to zero).
    bool hiCutSettled = false;

    // The delay of the current block: it glides across the block in which it changed (flange
    // off); otherwise it is steadyDelaySamples throughout.
    bool delayGlides = false;
    int steadyDelaySamples = 0;

    // The length of the 1.6 s history in samples, and the number of samples processed since the
    // last preparation (advanced at the end of each block, like elapsedSeconds).
    int historyLength = 1;
    juce::int64 elapsedSamples = 0;

    // Of the sample being processed when the last splice came due: ring index of the newest input
    // sample, the delay in samples, and the sample's number since the last preparation.
    int newestInputIndex = 0;
    int delayInSamples = 0;
    juce::int64 sampleClock = 0;

    // Contiguous copy of a candidate stretch that wraps the ring's end, sized in prepare.
    std::vector<float> candidateCopy;

    // The LFO's sine arguments of a run, computeRates's scratch: a member, which no run needs to
    // clear first (the compiler cannot see that the kernel reads only the count written).
    double lfoArguments[maximumRunLength] = {};

    // The splice search with its transforms, planned in prepare for the prepared sample rate.
    Utils::SpliceSearch spliceSearch;

    // The pitch text and its reading follow the micro-pitch switch. They may be asked for on any
    // thread, so they read the switch's parameter (an atomic value) rather than the audio thread's
    // reader. The holder is shared with the text functions, which live inside the pitch parameter.
    std::shared_ptr<std::atomic<juce::AudioParameterBool*>> microPitchForText =
        std::make_shared<std::atomic<juce::AudioParameterBool*>> (nullptr);

    JUCE_DECLARE_NON_COPYABLE (ShifterModule)
};

#include "dsp/ShifterModule_Impl.h"

