#pragma once

#include "dsp/AbstractInterpolator.h"
#include "dsp/GainRampAndClip.h"
#include "dsp/LazyRingClear.h"
#include "dsp/MixGainCache.h"
#include "dsp/ShifterModule.h"
#include "presets/PresetsLibrary.h"
#include "parameters/BoolParameterReader.h"
#include "parameters/FloatParameterReader.h"
#include "parameters/ParameterLinkGroups.h"
#include "parameters/ParameterReaderTable.h"
#include "parameters/ProcessorParameters.h"
#include "settings/SettingsFile.h"
#include "settings/SharedInstanceData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** The plug-in instance the host creates for each insert: buses, parameters, the two shifter
    modules and everything else of the audio side. */
class VellumarkAudioProcessor : public juce::AudioProcessor,
                                public juce::VST3ClientExtensions
{
public:
    VellumarkAudioProcessor();
    ~VellumarkAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the input passes unchanged, with the channel rule of the processing path
        (a mono input feeds every output), no latency, and the meters following what passes. The
        shifters stand still; the first processed block after a bypass starts them afresh from a
        silent circular buffer, so nothing from before the bypass is heard again. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The bus rule of isLayoutSupported; a host that keeps passing the output bus at its default
        width (see setIHostApplication) is refused a mono output as well. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The processor's listeners, the host's VST3 client among them, are also kept where the
        audio thread can reach them without a lock: the announcement after a state restore tells
        them alone. */
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    /** The bus rule: mono or stereo on each side, but not stereo in with mono out. A missing bus
        counts as disabled and is refused. */
    static bool isLayoutSupported (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

    /** The VST3 client hands over the host's context when the host connects the controller, before
        the host sets any bus arrangement. Ardour up to 7.3 (and Mixbus, built on it) passes its
        buffers at the widths the buses had when it loaded the plug-in, whatever arrangement it set
        afterwards; the client silences an output bus whose width differs from its layout. Such a
        host, known by the name it reports, is therefore offered the stereo output only. The name
        tells no version: later versions, which read the arrangement back, lose only the mono output. */
    void setIHostApplication (Steinberg::FUnknown* host) override;

    juce::AudioProcessorValueTreeState& getValueTreeState();
    PresetsLibrary& getPresetsLibrary();

    /** The settings store ("Scale", "ServiceURL"). */
    Utils::SettingsFile& getSettingsFile();

    /** The table shared by all running instances; its lock also guards the settings and preset files. */
    SharedInstanceData& getSharedInstanceData();

    /** Meter levels in dB, safe to read on the message thread. */
    float getInputLevelLeft() const;
    float getInputLevelRight() const;
    float getOutputLevelLeft() const;
    float getOutputLevelRight() const;

    /** Module 1 at position 0, module 2 at position 1. */
    ShifterModule& getModule (int index);

    /** Applies a splice timing mode (0 vintage, 1 standard) to a module at the prepared sample
        rate; this resets the module's read heads. */
    void setModuleTimingMode (ShifterModule& module, int mode);

    /** The circular buffer's length in samples: 1.6 s plus the prepared maximum block, so that a
        whole block fits in ahead of the longest delay the read heads reach back to. */
    int getDelayBufferLength() const { return delayBufferLength; }

    /** The circular buffer (one channel per output channel). */
    const juce::AudioBuffer<float>& getDelayBuffer() const { return delayBuffer; }

    /** Pushes all linked values of the module with that number onto the other module under the
        given link modes (1 copies everything: the copy-shifter command). Runs on the audio thread
        (realignment when a link switch changes) and on the message thread (the editor's command).
        Nothing happens when no module has that number. */
    void applyLinkModes (juce::uint8 moduleNumber, juce::uint8 modes);

    /** The pairs of linked shifter readers and the current link modes. */
    ParameterLinkGroups& getLinkGroups() { return linkGroups; }

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<Utils::SettingsFile> settingsFile;
    PresetsLibrary presetsLibrary;
    SharedInstanceData sharedData;

    juce::AudioBuffer<float> delayBuffer;
    int delayBufferLength = 0;
    int writePosition = 0;
    int moduleTimingModes[2] = { 1, 1 };

    using MeterLevel = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    MeterLevel inputLevelLeft, inputLevelRight, outputLevelLeft, outputLevelRight;

    // The meter levels as published to the message thread.
    std::atomic<float> publishedLevels[4] = { { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } };

    std::unique_ptr<Utils::AbstractInterpolator> interpolator;

    // The interpolator when it is the Lagrange one (known when it is made), else null.
    const Utils::LagrangeInterpolator* lagrangeInterpolator = nullptr;

    std::vector<std::unique_ptr<ShifterModule>> modules;

    FloatParameterReader inputLevelReader, outputLevelReader, dryLevelReader, dryPanReader;
    BoolParameterReader monoReader, fbBothReader, pingPongReader, linkReader, revLinkReader, panLinkReader;

    /** The readers with their parameter ids, in the order in which they are bound and updated. */
    ParameterReaderTable readerTable {
        { ProcessorParameters::Ids::inLvl, &inputLevelReader },
        { ProcessorParameters::Ids::outLvl, &outputLevelReader },
        { ProcessorParameters::Ids::dryLvl, &dryLevelReader },
        { ProcessorParameters::Ids::dryPan, &dryPanReader },
        { ProcessorParameters::Ids::mono, &monoReader },
        { ProcessorParameters::Ids::link, &linkReader },
        { ProcessorParameters::Ids::revLink, &revLinkReader },
        { ProcessorParameters::Ids::panLink, &panLinkReader },
        { ProcessorParameters::Ids::pingPong, &pingPongReader },
        { ProcessorParameters::Ids::fbBoth, &fbBothReader },
    };

    ParameterLinkGroups linkGroups;

    /** The input gain and the mix's gains, from the level and pan readers (set once the modules exist). */
    MixGainCache mixGainCache;

    /** Creates the settings file in the product folder under Documents, with the shared data
        lock as its process lock, and takes the service address override from it. */
    void createSettingsFile();

    /** Tells the host that the current program changed, unless the change comes from the host's
        own program change or state restore on this thread. */
    void reportProgramChange();

    /** Keeps link and reverse link exclusive, stores the link modes and realigns module 2 with
        module 1 in a block in which a link switch changed. */
    void updateLinkModes();

    /** Keeps ping-pong and feedback-both exclusive. */
    void updateFeedbackRouting();

    //=======================================================================
    // The steps of a block.

    /** The block's length and the numbers of input and output channels it carries. */
    struct BlockLayout
    {
        int numSamples = 0;
        int numInputs = 0;
        int numOutputs = 0;
    };

    /** The start that processed and bypassed blocks share: announces the restored values after a
        state restore, and applies the channel rule (a mono input feeds every output channel, the
        channels that carry nothing are cleared). */
    BlockLayout startBlock (juce::AudioBuffer<float>& buffer);

    /** The first processed block after a bypass starts the shifters afresh from a silent ring. */
    void restartIfBypassed();

    /** Before the modules read after a restart: what they can reach in this block holds what a
        ring cleared at the restart would hold. */
    void prepareRingReads (const BlockLayout& block);

    /** Updates the processor's readers, keeps the exclusive switches exclusive, stores the link
        modes, and updates the modules (their readers, timing modes, off switches and feedback). */
    void updateParameters();

    /** The input stage: input gain and mono (the input meters measure what it leaves). */
    void processInput (juce::AudioBuffer<float>& buffer, const BlockLayout& block);

    /** One slice of the block: written into the ring, run through the modules and mixed. */
    void processSlice (juce::AudioBuffer<float>& buffer, const BlockLayout& block, const MixGainCache::Gains& gains,
                       int offset, int length);

    /** Copies samples [offset, offset + length) of the block into the ring (wrapping at its end),
        clipped to ±1. */
    void writeSliceToRing (const juce::AudioBuffer<float>& buffer, int offset, int length);

    /** The dry path's and the un-muted modules' wet gains over one slice of the output. */
    void mixSlice (juce::AudioBuffer<float>& buffer, const BlockLayout& block, const MixGainCache::Gains& gains,
                   int offset, int length);

    /** The peak magnitudes a pair of meters shows. */
    struct PeakMagnitudes
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    /** writeSliceToRing of a whole block, returning measurePeaks of the block, measured in the
        copy's own pass where the ring takes the block without a wrap. */
    PeakMagnitudes writeBlockToRing (const juce::AudioBuffer<float>& buffer, const BlockLayout& block);

    /** Whether every gain the block's mix applies stays the same across the block. */
    bool areSteady (const MixGainCache::Gains& gains, const BlockLayout& block) const;

    /** mixSlice over the whole block followed by clipOutput, in one pass per channel; for a block
        of one slice whose gains are steady. */
    PeakMagnitudes mixAndClip (juce::AudioBuffer<float>& buffer, const BlockLayout& block, const MixGainCache::Gains& gains);

    /** The output clip, returning the output meters' peaks of the block before it. */
    static PeakMagnitudes clipOutput (juce::AudioBuffer<float>& buffer, const BlockLayout& block);

    /** The block's end: output meters, the ring's write position moves on. */
    void endBlock (const BlockLayout& block, PeakMagnitudes outputPeaks);

    /** Runs both modules over samples [offset, offset + length) of a block of blockLength samples
        that starts at ring index blockStart, with their feedback into the ring. The wet samples go
        to the start of wetBuffer's channels. */
    void processShifterModules (int blockStart, int offset, int length, int blockLength);

    /** Tells the host every parameter's current value once, without setting any (see
        setStateInformation). Called on the audio thread by the first block after a restore,
        processed or bypassed. */
    void announceParameterValues();

    // Set by a state restore, taken by the next block, which then announces every value.
    std::atomic<bool> announceAfterRestore { false };

    // Set from the host's name (setIHostApplication): the host passes the buses at their default widths.
    std::atomic<bool> hostKeepsDefaultBusWidths { false };

    // The processor's listeners as the announcement tells them: written on the message thread,
    // read on the audio thread. Should more listeners come than there are slots, the
    // announcement tells every parameter's listeners instead, as the framework's own report of a
    // change does.
    static constexpr int maximumListeners = 8;
    std::atomic<juce::AudioProcessorListener*> listenerSlots[maximumListeners] {};
    std::atomic<bool> listenersOverflowed { false };

    /** Applies the meter ballistics to one smoother: a fall ramps, a rise jumps. */
    static void updateMeter (MeterLevel& meter, float level);

    /** The peaks of channel 0 and channel 1 (channel 0 again with one output channel) over the block. */
    static PeakMagnitudes measurePeaks (const juce::AudioBuffer<float>& buffer, const BlockLayout& block);

    /** Moves a pair of meters on by the block's samples and updates them with the block's peaks. */
    static void updateMeters (MeterLevel& left, MeterLevel& right, PeakMagnitudes peaks, int numSamples);

    /** The levels in dB that a pair of meters shows for a pair of peaks. */
    struct MeterLevels
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    /** The meter levels of a pair of peaks, and updateMeters with levels already found. */
    static MeterLevels meterLevels (PeakMagnitudes peaks);
    static void updateMetersToLevels (MeterLevel& left, MeterLevel& right, MeterLevels levels, int numSamples);

    /** The ring index the given number of samples (at least 0) ahead of the write position. */
    int ringIndexAhead (int samples) const;

    void publishMeterLevels();

    // Prepared in prepareToPlay: the sample rate, and the longest stretch of a block the ring and the
    // wet buffer take at once (longer host blocks are processed in slices of this length).
    double preparedSampleRate = 0.0;
    int maximumSliceLength = 0;

    // One channel per module; holds one slice of a block's wet output. Sized in prepareToPlay.
    juce::AudioBuffer<float> wetBuffer;

    // The feedback amount and the "off" switch of each module, fixed per block.
    float feedbackAmounts[2] = { 0.0f, 0.0f };
    bool moduleOff[2] = { false, false };

    // Set by a bypassed block: the next processed block restarts the shifters (audio thread only).
    bool restartAfterBypass = false;

    // The ring's restart from silence after a bypass, cleared where the modules read and, while
    // bypassed, a stretch per block (audio thread only); and the longest and the shortest delay
    // the modules have had since that restart.
    LazyRingClear ringClear;
    float longestDelayMsSinceRestart = 0.0f;
    float shortestDelayMsSinceRestart = 0.0f;

    // Samples cleared per channel by a bypassed block, per sample of the block.
    static constexpr int bypassClearFactor = 64;

    // Samples beyond the reach of the modules that are kept valid as well (the interpolator's
    // neighbours, rounding).
    static constexpr int reachMargin = 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumarkAudioProcessor)
};
