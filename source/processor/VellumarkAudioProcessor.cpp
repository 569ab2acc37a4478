#include "processor/VellumarkAudioProcessor.h"

#include "editor/VellumarkAudioProcessorEditor.h"

#include "dsp/GainRampAndClip.h"
#include "dsp/LagrangeInterpolation.h"
#include "dsp/MixGainCache.h"
#include "dsp/MixAndClip.h"
#include "dsp/PeakMagnitude.h"
#include "dsp/ShifterModuleDriver.h"
#include "dsp/ShifterUtils.h"
#include "parameters/ProcessorParameters.h"
#include "utilities/JsonReader.h"
#include "utilities/JsonWriter.h"
#include "utilities/SharedConstants.h"
#include "parameters/StateConversion.h"
#include "online/OnlineServices.h"
#include "presets/ProductFolders.h"
#include "settings/SettingsKeys.h"

// The VST3 SDK's interface headers, which JUCE carries, are not clean under our warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace
{
/** The processor whose host call (a program change or a state restore) is running on this
    thread, if any. The preset changes such a call makes are not reported back to the host: it
    made them itself, and the VST3 client moves its program parameter after the call returns. */
thread_local const VellumarkAudioProcessor* processorInHostCall = nullptr;

/** The name a VST3 host reports for itself, or an empty text when it reports none. */
juce::String getVst3HostName (Steinberg::FUnknown* context)
{
    if (context == nullptr)
        return {};

    void* found = nullptr;
    if (context->queryInterface (Steinberg::Vst::IHostApplication_iid, &found) != Steinberg::kResultOk || found == nullptr)
        return {};

    auto* host = static_cast<Steinberg::Vst::IHostApplication*> (found);
    Steinberg::Vst::String128 name {};
    const bool named = host->getName (name) == Steinberg::kResultOk;
    host->release();
    if (! named)
        return {};

    name[std::size (name) - 1] = 0;
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
}
} // namespace

VellumarkAudioProcessor::VellumarkAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    createSettingsFile();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    ProcessorParameters::addToLayout (layout);

    modules.resize (2);
    for (int k = 1; k <= 2; ++k)
    {
        auto module = std::make_unique<ShifterModule> (static_cast<juce::uint8> (k));
        module->addParameters (layout);
        modules[static_cast<size_t> (k - 1)] = std::move (module);
    }

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));
    jassert (getParameters().size() == ProcessorParameters::numParameters);
    jassert (readerTable.size() == ProcessorParameters::numProcessorParameters);
    jassert (modules.size() == 2);

    for (auto& module : modules)
        module->bindParameters (*valueTreeState, linkGroups);

    readerTable.bind (*valueTreeState);
    mixGainCache.setReaders ({ &inputLevelReader, &outputLevelReader, &dryLevelReader, &dryPanReader,
                               { &modules[0]->getWetLevelReader(), &modules[1]->getWetLevelReader() },
                               { &modules[0]->getWetPanReader(), &modules[1]->getWetPanReader() } });

    presetsLibrary.init (*valueTreeState, &sharedData.getLock());
    presetsLibrary.setOnCurrentPresetChange ([this] { reportProgramChange(); });
}

void VellumarkAudioProcessor::reportProgramChange()
{
    // The editor changes the current preset without the host: tell it, so that the VST3 client
    // moves its program parameter to getCurrentProgram (it does nothing when they already agree,
    // and the host's echo of an equal program loads nothing).
    if (processorInHostCall != this)
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

VellumarkAudioProcessor::~VellumarkAudioProcessor()
{
    presetsLibrary.setOnCurrentPresetChange ({});
    modules.clear();
    presetsLibrary.detach();
    valueTreeState.reset();
    interpolator.reset();

    // Saves a pending change; it goes before the shared instance table whose lock it uses.
    settingsFile.reset();
}

void VellumarkAudioProcessor::createSettingsFile()
{
    Utils::SettingsFile::Options options;
    options.applicationName = productName;
    options.commonToAllUsers = false;
    options.filenameSuffix = ".cfg";
    options.millisecondsBeforeSaving = 2000;
    options.storageFormat = Utils::SettingsFile::storeAsJSON;
    options.processLock = &sharedData.getLock();

    // Without a Documents folder there is nowhere to keep settings: nothing is read or written.
    const auto productFolder = Utils::getDocumentsProductFolder();
    options.folderName = productFolder.getFullPathName();
    settingsFile = std::make_unique<Utils::SettingsFile> (
        options, productFolder == juce::File() ? juce::File() : options.getDefaultFile());

    OnlineServices::setServiceBaseURL (settingsFile->getValue (SettingsKeys::serviceURL, {}));
}

const juce::String VellumarkAudioProcessor::getName() const
{
    return productName;
}

//==============================================================================
namespace
{
constexpr float meterFloor = -100.0f;  // dB
constexpr float inputClip = 1.0f;
constexpr float ringClip = 2.0f;
constexpr float outputClip = 2.0f;

/** A peak magnitude as a meter level in dB. */
float meterLevel (float magnitude)
{
    return juce::Decibels::gainToDecibels (magnitude, meterFloor);
}

/** A channel's peak magnitude over the block, as the buffer's getMagnitude gives it. */
float channelMagnitude (const juce::AudioBuffer<float>& buffer, int channel, int numSamples)
{
    return buffer.hasBeenCleared() ? 0.0f : Utils::peakMagnitude (buffer.getReadPointer (channel), numSamples);
}
} // namespace

void VellumarkAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that names no usable sample rate gets silence until it prepares properly.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
    {
        delayBufferLength = 0;
        return;
    }

    preparedSampleRate = sampleRate;

    // 1.6 s of history plus room for one whole slice of a block ahead of it: a slice is written
    // before the modules read, so it must not overwrite what the longest delay still reaches.
    maximumSliceLength = std::max (1, maximumExpectedSamplesPerBlock);
    const int historyLength = std::max (1, Utils::millisecondsToSamples (sampleRate, ShifterModule::historyMs));
    delayBufferLength = historyLength + maximumSliceLength;

    const int numChannels = std::max (1, getTotalNumOutputChannels());
    if (delayBuffer.getNumChannels() != numChannels || delayBuffer.getNumSamples() != delayBufferLength)
        delayBuffer.setSize (numChannels, delayBufferLength);
    delayBuffer.clear();
    writePosition = 0;
    ringClear.reset (delayBufferLength);
    restartAfterBypass = false;

    // Everything the audio thread needs is allocated here, never while blocks run.
    wetBuffer.setSize (static_cast<int> (modules.size()), maximumSliceLength);
    wetBuffer.clear();
    if (interpolator == nullptr)
    {
        auto lagrange = std::make_unique<Utils::LagrangeInterpolator>();
        lagrangeInterpolator = lagrange.get();
        interpolator = std::move (lagrange);
    }

    for (size_t j = 0; j < modules.size(); ++j)
    {
        modules[j]->prepare (delayBuffer, static_cast<int> (j) % numChannels, sampleRate);
        setModuleTimingMode (*modules[j], moduleTimingModes[j]);
    }

    const auto rampLength = static_cast<int> (std::floor (static_cast<double> (0.2f) * sampleRate));
    for (auto* meter : { &inputLevelLeft, &inputLevelRight, &outputLevelLeft, &outputLevelRight })
    {
        meter->reset (rampLength);
        meter->setCurrentAndTargetValue (meterFloor);
    }
    publishMeterLevels();
}

void VellumarkAudioProcessor::releaseResources()
{
    // The ring keeps its size and content here; clearing it is left to the next prepareToPlay.
    for (auto& module : modules)
        module->resetReadHeads();
}

void VellumarkAudioProcessor::setModuleTimingMode (ShifterModule& module, int mode)
{
    module.setTimingConfig (ShifterModule::makeTimingConfig (mode, preparedSampleRate));
}

void VellumarkAudioProcessor::updateMeter (MeterLevel& meter, float level)
{
    if (meter.getCurrentValue() > level)
        meter.setTargetValue (level);
    else
        meter.setCurrentAndTargetValue (level);
}

VellumarkAudioProcessor::MeterLevels VellumarkAudioProcessor::meterLevels (PeakMagnitudes peaks)
{
    const float left = meterLevel (peaks.left);
    // One output channel: both meters show it, and its level is found once.
    return { left, peaks.right == peaks.left ? left : meterLevel (peaks.right) };
}

void VellumarkAudioProcessor::updateMeters (MeterLevel& left, MeterLevel& right, PeakMagnitudes peaks, int numSamples)
{
    updateMetersToLevels (left, right, meterLevels (peaks), numSamples);
}

void VellumarkAudioProcessor::updateMetersToLevels (MeterLevel& left, MeterLevel& right, MeterLevels levels,
                                                    int numSamples)
{
    left.skip (numSamples);
    right.skip (numSamples);
    updateMeter (left, levels.left);
    updateMeter (right, levels.right);
}

VellumarkAudioProcessor::PeakMagnitudes VellumarkAudioProcessor::measurePeaks (const juce::AudioBuffer<float>& buffer,
                                                                               const BlockLayout& block)
{
    // Channel 0 and channel 1, or channel 0 again with one output channel.
    const float left = channelMagnitude (buffer, 0, block.numSamples);
    return { left, block.numOutputs > 1 ? channelMagnitude (buffer, 1, block.numSamples) : left };
}

void VellumarkAudioProcessor::publishMeterLevels()
{
    // The message thread only reads the four values, each on its own: release is all it needs.
    publishedLevels[0].store (inputLevelLeft.getCurrentValue(), std::memory_order_release);
    publishedLevels[1].store (inputLevelRight.getCurrentValue(), std::memory_order_release);
    publishedLevels[2].store (outputLevelLeft.getCurrentValue(), std::memory_order_release);
    publishedLevels[3].store (outputLevelRight.getCurrentValue(), std::memory_order_release);
}

//==============================================================================
void VellumarkAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto block = startBlock (buffer);

    // Only a host that breaks the contract processes before preparing: it gets silence.
    if (delayBufferLength == 0 || block.numOutputs < 1 || interpolator == nullptr)
    {
        buffer.clear();
        return;
    }

    restartIfBypassed();
    updateParameters();
    prepareRingReads (block);
    processInput (buffer, block);
    const auto& gains = mixGainCache.mixGains (block.numOutputs);

    // The usual block, one slice long with gains that stay across it, is measured for the input
    // meters as it is written into the ring, then mixed, clipped and measured in one pass per
    // channel.
    if (block.numSamples > 0 && block.numSamples <= maximumSliceLength && areSteady (gains, block))
    {
        updateMeters (inputLevelLeft, inputLevelRight, writeBlockToRing (buffer, block), block.numSamples);
        processShifterModules (writePosition, 0, block.numSamples, block.numSamples);
        endBlock (block, mixAndClip (buffer, block, gains));
        return;
    }

    updateMeters (inputLevelLeft, inputLevelRight, measurePeaks (buffer, block), block.numSamples);

    // The ring takes at most one slice at a time ahead of the history the modules read; a longer
    // block goes through in slices, each written, shifted and mixed before the next.
    for (int offset = 0; offset < block.numSamples; offset += maximumSliceLength)
        processSlice (buffer, block, gains, offset, std::min (maximumSliceLength, block.numSamples - offset));

    endBlock (block, clipOutput (buffer, block));
}

VellumarkAudioProcessor::BlockLayout VellumarkAudioProcessor::startBlock (juce::AudioBuffer<float>& buffer)
{
    // A plain load first, so that the usual block, with nothing to announce, skips the atomic
    // read-modify-write; the exchange still takes the flag exactly once.
    if (announceAfterRestore.load (std::memory_order_relaxed) && announceAfterRestore.exchange (false))
        announceParameterValues();

    const BlockLayout block { buffer.getNumSamples(), getTotalNumInputChannels(),
                              std::min (getTotalNumOutputChannels(), buffer.getNumChannels()) };

    // A mono input feeds every output channel; the channels that carry nothing are cleared.
    for (int c = block.numInputs; c < buffer.getNumChannels(); ++c)
    {
        if (block.numInputs > 0 && c < block.numOutputs)
            buffer.copyFrom (c, 0, buffer, 0, 0, block.numSamples);
        else
            buffer.clear (c, 0, block.numSamples);
    }

    return block;
}

void VellumarkAudioProcessor::restartIfBypassed()
{
    if (! restartAfterBypass)
        return;

    // What the ring held before the bypass is long out of date: the shifters start as after
    // preparing, from a ring that is silent behind the write position. Only what the modules can
    // reach has to be silent before they read, and the bypassed blocks have cleared some of it
    // already (prepareRingReads does the rest).
    restartAfterBypass = false;
    for (auto& module : modules)
        module->resetReadHeads();
}

void VellumarkAudioProcessor::prepareRingReads (const BlockLayout& block)
{
    if (ringClear.isComplete())
        return;

    // A module starts its heads and searches its splice candidates no further back than its delay
    // (gliding from the previous value in the block in which it changed) plus a splice and half a
    // crossfade, or a vintage splice and its drift: about 31 ms at most; a flange sweep reaches
    // 17.5 ms behind the delay. Ahead of the delay, a head that passes it while fading out and the
    // fade window that a splice search compares with reach no further than one and a half
    // crossfades. Heads only move forward through the ring, and every head now playing started
    // at a delay that the modules have had since the restart: the stretch from the shortest of
    // those delays to the longest, moving on with the write position, covers every read. Both
    // ends are taken with twice the longest splice, with room for the interpolator's neighbours.
    for (const auto& module : modules)
    {
        const auto& delay = module->delayReader;
        const float previous = delay.changed ? delay.previousValue : delay.value;
        longestDelayMsSinceRestart = std::max ({ longestDelayMsSinceRestart, delay.value, previous });
        shortestDelayMsSinceRestart = std::min ({ shortestDelayMsSinceRestart, delay.value, previous });
    }

    const double samplesPerMs = 0.001 * preparedSampleRate;
    const int margin = static_cast<int> (std::ceil (2.0 * ShifterModule::longestTimingMs * samplesPerMs)) + reachMargin;
    const auto longest = std::ceil (static_cast<double> (longestDelayMsSinceRestart)) * samplesPerMs;
    const auto shortest = std::floor (static_cast<double> (shortestDelayMsSinceRestart)) * samplesPerMs;
    const int farthest = static_cast<int> (std::ceil (longest)) + margin;
    const int nearest = std::max (0, static_cast<int> (std::floor (shortest)) - margin);

    ringClear.prepareReads (delayBuffer, writePosition, block.numSamples, nearest, farthest);
}

void VellumarkAudioProcessor::updateParameters()
{
    readerTable.update();
    updateLinkModes();
    updateFeedbackRouting();

    for (size_t j = 0; j < modules.size(); ++j)
    {
        auto& module = *modules[j];
        module.updateParameters();
        moduleOff[j] = module.isOff();
        feedbackAmounts[j] = module.getFeedbackAmount();

        const int wanted = module.isVintage() ? ShifterModule::vintageTiming : ShifterModule::standardTiming;
        if (wanted != moduleTimingModes[j])
        {
            moduleTimingModes[j] = wanted;
            setModuleTimingMode (module, wanted);
        }
    }
}

void VellumarkAudioProcessor::processInput (juce::AudioBuffer<float>& buffer, const BlockLayout& block)
{
    const auto inputGain = mixGainCache.inputGain();
    if (! (inputGain.start == 1.0f && inputGain.end == 1.0f))
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            Utils::applyGainRamp (buffer.getWritePointer (c), 0, block.numSamples, block.numSamples, inputGain);

    if (block.numInputs == 2 && monoReader.value)
    {
        buffer.applyGain (0.5f);
        buffer.addFrom (0, 0, buffer, 1, 0, block.numSamples);
        buffer.copyFrom (1, 0, buffer, 0, 0, block.numSamples);
    }
}

void VellumarkAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, const BlockLayout& block,
                                            const MixGainCache::Gains& gains, int offset, int length)
{
    writeSliceToRing (buffer, offset, length);
    processShifterModules (writePosition, offset, length, block.numSamples);
    mixSlice (buffer, block, gains, offset, length);
}

void VellumarkAudioProcessor::writeSliceToRing (const juce::AudioBuffer<float>& buffer, int offset, int length)
{
    const int sliceStart = ringIndexAhead (offset);
    const int first = std::min (length, delayBufferLength - sliceStart);
    const int ringChannels = std::min (delayBuffer.getNumChannels(), buffer.getNumChannels());

    for (int c = 0; c < ringChannels; ++c)
    {
        const float* source = buffer.getReadPointer (c, offset);
        float* ring = delayBuffer.getWritePointer (c);
        Utils::copyClipped (ring + sliceStart, source, first, inputClip);
        Utils::copyClipped (ring, source + first, length - first, inputClip);
    }
}

VellumarkAudioProcessor::PeakMagnitudes VellumarkAudioProcessor::writeBlockToRing (const juce::AudioBuffer<float>& buffer,
                                                                                   const BlockLayout& block)
{
    // The channels the input meters measure (see measurePeaks) are copied and measured in one
    // pass when the ring takes each of them whole, without a wrap; otherwise the two go apart.
    const int n = block.numSamples;
    const int ringChannels = std::min (delayBuffer.getNumChannels(), buffer.getNumChannels());
    const int measured = block.numOutputs > 1 ? 2 : 1;
    if (n > delayBufferLength - writePosition || ringChannels < measured || buffer.hasBeenCleared())
    {
        writeSliceToRing (buffer, 0, n);
        return measurePeaks (buffer, block);
    }

    float peaks[2] = { 0.0f, 0.0f };
    for (int c = 0; c < ringChannels; ++c)
    {
        const float* source = buffer.getReadPointer (c);
        float* ring = delayBuffer.getWritePointer (c) + writePosition;
        if (c < measured)
            peaks[c] = Utils::copyClippedMeasuringPeak (ring, source, n, inputClip);
        else
            Utils::copyClipped (ring, source, n, inputClip);
    }
    return { peaks[0], measured > 1 ? peaks[1] : peaks[0] };
}

void VellumarkAudioProcessor::mixSlice (juce::AudioBuffer<float>& buffer, const BlockLayout& block,
                                        const MixGainCache::Gains& gains, int offset, int length)
{
    const int n = block.numSamples;
    const int dryChannels = block.numOutputs > 1 ? 2 : 1;
    for (int c = 0; c < dryChannels; ++c)
        Utils::applyGainRamp (buffer.getWritePointer (c), offset, length, n, gains.dry[c]);

    for (size_t j = 0; j < modules.size(); ++j)
    {
        if (moduleOff[j])
            continue;
        const float* wet = wetBuffer.getReadPointer (static_cast<int> (j));
        for (int c = 0; c < block.numOutputs; ++c)
            Utils::addWithGainRamp (buffer.getWritePointer (c), wet, offset, length, n, gains.wet[j][c == 0 ? 0 : 1]);
    }
}

bool VellumarkAudioProcessor::areSteady (const MixGainCache::Gains& gains, const BlockLayout& block) const
{
    const auto steady = [] (Utils::GainRamp ramp) { return ramp.start == ramp.end; };
    if (block.numOutputs > 2)
        return false;

    for (int side = 0; side < block.numOutputs; ++side)
    {
        if (! steady (gains.dry[side]))
            return false;
        for (size_t j = 0; j < modules.size(); ++j)
            if (! moduleOff[j] && ! steady (gains.wet[j][side]))
                return false;
    }
    return true;
}

VellumarkAudioProcessor::PeakMagnitudes VellumarkAudioProcessor::mixAndClip (juce::AudioBuffer<float>& buffer,
                                                                             const BlockLayout& block,
                                                                             const MixGainCache::Gains& gains)
{
    // What mixSlice and clipOutput do, channel by channel in one pass: the dry samples times the
    // dry gain, plus each un-muted module's wet samples times its gain, then the clip.
    float peaks[2] = { 0.0f, 0.0f };
    for (int c = 0; c < block.numOutputs; ++c)
    {
        Utils::ConstantMix mix;
        mix.channel = buffer.getWritePointer (c);
        mix.dryGain = gains.dry[c].start;
        for (size_t j = 0; j < modules.size(); ++j)
        {
            if (moduleOff[j])
                continue;
            mix.wet[mix.numWet] = wetBuffer.getReadPointer (static_cast<int> (j));
            mix.wetGains[mix.numWet] = gains.wet[j][c].start;
            ++mix.numWet;
        }
        peaks[c] = Utils::mixClippedMeasuringPeak (mix, block.numSamples, outputClip);
    }
    return { peaks[0], block.numOutputs > 1 ? peaks[1] : peaks[0] };
}

VellumarkAudioProcessor::PeakMagnitudes VellumarkAudioProcessor::clipOutput (juce::AudioBuffer<float>& buffer,
                                                                             const BlockLayout& block)
{
    // The output meters measure the block before the clip, in the clip's own pass. A buffer
    // flagged as cleared (an empty block) measures 0, as its getMagnitude would.
    const bool cleared = buffer.hasBeenCleared();
    float peaks[2] = { 0.0f, 0.0f };
    for (int c = 0; c < block.numOutputs; ++c)
    {
        float* data = buffer.getWritePointer (c);
        if (c < 2)
            peaks[c] = Utils::clipSamplesMeasuringPeak (data, block.numSamples, outputClip);
        else
            Utils::clipSamples (data, block.numSamples, outputClip);
    }
    if (cleared)
        peaks[0] = peaks[1] = 0.0f;

    return { peaks[0], block.numOutputs > 1 ? peaks[1] : peaks[0] };
}

void VellumarkAudioProcessor::endBlock (const BlockLayout& block, PeakMagnitudes outputPeaks)
{
    updateMeters (outputLevelLeft, outputLevelRight, outputPeaks, block.numSamples);
    publishMeterLevels();

    writePosition = ringIndexAhead (block.numSamples);
    ringClear.advance (block.numSamples);
}

int VellumarkAudioProcessor::ringIndexAhead (int samples) const
{
    // Less than a ring ahead, one pass round the ring at most: no division is needed. A block
    // longer than the ring wraps it more than once.
    if (samples < delayBufferLength)
    {
        const int index = writePosition + samples;
        return index < delayBufferLength ? index : index - delayBufferLength;
    }
    return static_cast<int> ((static_cast<juce::int64> (writePosition) + samples) % delayBufferLength);
}

void VellumarkAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A session saved while bypassed starts bypassed: its first block reports the restored values.
    const auto block = startBlock (buffer);

    // From the first bypassed block on, the whole ring is older than the restart that ends the
    // bypass. The ring is not read meanwhile: each bypassed block clears a stretch of it, going
    // back from the write position, at a cost that grows with the block as processing's does.
    if (! restartAfterBypass)
    {
        ringClear.restart();
        longestDelayMsSinceRestart = 0.0f;
        shortestDelayMsSinceRestart = std::numeric_limits<float>::max();
    }
    restartAfterBypass = true;
    if (delayBufferLength > 0)
        ringClear.clearBehind (delayBuffer, writePosition, bypassClearFactor * std::max (1, block.numSamples));

    if (block.numOutputs < 1)
        return;

    // Input and output are the same signal while bypassed: their levels are found once.
    const auto levels = meterLevels (measurePeaks (buffer, block));
    updateMetersToLevels (inputLevelLeft, inputLevelRight, levels, block.numSamples);
    updateMetersToLevels (outputLevelLeft, outputLevelRight, levels, block.numSamples);
    publishMeterLevels();
}
void VellumarkAudioProcessor::announceParameterValues()
{
    // Only the processor's listeners are told: the host's VST3 client is one, and its report of a
    // change made on this thread replaces the value it keeps pending for the host. The values
    // stay exactly as they are, so the readers see no change and no link group moves a partner,
    // and the parameters' own listeners (the parameter state, the editor's attachments) have
    // nothing to hear: telling them would take their locks and post messages to the editor.
    if (listenersOverflowed.load())
    {
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
        return;
    }

    for (auto* parameter : getParameters())
    {
        const int index = parameter->getParameterIndex();
        const float value = parameter->getValue();
        for (auto& slot : listenerSlots)
            if (auto* listener = slot.load())
                listener->audioProcessorParameterChanged (this, index, value);
    }
}

void VellumarkAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    juce::AudioProcessor::addListener (listener);
    if (listener == nullptr)
        return;

    for (auto& slot : listenerSlots)
        if (slot.load() == listener)
            return;

    for (auto& slot : listenerSlots)
    {
        juce::AudioProcessorListener* empty = nullptr;
        if (slot.compare_exchange_strong (empty, listener))
            return;
    }

    listenersOverflowed.store (true);
}

void VellumarkAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    for (auto& slot : listenerSlots)
    {
        auto* expected = listener;
        slot.compare_exchange_strong (expected, nullptr);
    }

    juce::AudioProcessor::removeListener (listener);
}

void VellumarkAudioProcessor::processShifterModules (int blockStart, int offset, int length, int blockLength)
{
    const int numModules = static_cast<int> (modules.size());
    ShifterModule* shifters[2] = {};
    float* wet[2] = {};
    ShifterModuleDriver::Feedback feedback;
    for (int j = 0; j < numModules; ++j)
    {
        shifters[j] = modules[static_cast<size_t> (j)].get();
        wet[j] = wetBuffer.getWritePointer (j);
        feedback.amounts[j] = feedbackAmounts[j];
    }
    feedback.toEveryChannel = fbBothReader.value;
    feedback.pingPong = pingPongReader.value;
    feedback.limit = ringClip;

    // Run with the interpolator's own type when it is the Lagrange one, so that its reads inline.
    const auto run = [&] (const auto& reader) {
        ShifterModuleDriver::process (shifters, numModules, delayBuffer, wet, feedback, blockStart, offset, length,
                                      blockLength, reader);
    };

    if (lagrangeInterpolator != nullptr)
        run (*lagrangeInterpolator);
    else
        run (*interpolator);
}

namespace
{
void switchOffThroughHost (juce::RangedAudioParameter* parameter)
{
    // Changes the parameter, not the reader, so the host is told and the reader picks up the
    // change at its next update.
    parameter->setValueNotifyingHost (0.0f);
}
} // namespace

void VellumarkAudioProcessor::updateLinkModes()
{
    if (! (linkReader.changed || revLinkReader.changed || panLinkReader.changed))
        return;

    // The switch turned on last wins; the one it switches off is seen off from the next block on.
    if (linkReader.changed)
    {
        if (linkReader.value)
            switchOffThroughHost (revLinkReader.parameter);
    }
    else if (revLinkReader.changed && revLinkReader.value)
    {
        switchOffThroughHost (linkReader.parameter);
    }

    // The modes are built from the values polled for this block, so a switch turned off just above
    // still counts here. Its reader reports the change at its next poll, and the modes are then
    // worked out again. Link together with pan link, for example, gives 1 | 8 = 9.
    const auto modes = static_cast<juce::uint8> ((linkReader.value ? ParameterLinkGroups::link : 0)
                                                 | (revLinkReader.value ? ParameterLinkGroups::reverseLink : 0)
                                                 | (panLinkReader.value ? ParameterLinkGroups::panLink : 0));
    linkGroups.setLinkModes (modes);

    // Realigns the modules with module 1 as the source, so its values replace those of module 2.
    // With no mode left on, both keep what they have.
    if (modes != 0)
        applyLinkModes (1, modes);
}

void VellumarkAudioProcessor::updateFeedbackRouting()
{
    // Keeps the two routings from staying on together: turning one on turns the other off, and
    // turning one off leaves the other alone. In the block of the switch both may still read as
    // on, and processShifterModules then feeds every channel.
    if (fbBothReader.changed)
    {
        if (fbBothReader.value)
            switchOffThroughHost (pingPongReader.parameter);
    }
    else if (pingPongReader.changed && pingPongReader.value)
    {
        switchOffThroughHost (fbBothReader.parameter);
    }
}

void VellumarkAudioProcessor::applyLinkModes (juce::uint8 moduleNumber, juce::uint8 modes)
{
    // Looks for the module's own number, which starts at 1, and not its position in the vector. An
    // unknown number changes nothing.
    auto found = std::find_if (modules.begin(), modules.end(),
                               [moduleNumber] (const auto& m) { return m->moduleNumber == moduleNumber; });
    if (found == modules.end())
        return;

    for (auto* reader : (*found)->linkedReaders)
        linkGroups.propagateFrom (reader, modes);
}

double VellumarkAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool VellumarkAudioProcessor::acceptsMidi() const
{
    return false;
}

bool VellumarkAudioProcessor::producesMidi() const
{
    return false;
}

bool VellumarkAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* VellumarkAudioProcessor::createEditor()
{
    return new VellumarkAudioProcessorEditor (*this);
}

bool VellumarkAudioProcessor::hasEditor() const
{
    return true;
}

int VellumarkAudioProcessor::getNumPrograms()
{
    // Only built-in presets count as programs; a program index is a position in that list.
    return static_cast<int> (presetsLibrary.getFactoryPresets().size());
}

int VellumarkAudioProcessor::getCurrentProgram()
{
    const auto id = presetsLibrary.getCurrentPresetId();
    if (id >= PresetsLibrary::firstUserId)
        return 0;

    // User presets were reported as program 0 above. The result's id is compared as well, so an id
    // that the library does not return also ends up as 0.
    return presetsLibrary.findPreset (id).id == id ? id : 0;
}

void VellumarkAudioProcessor::setCurrentProgram (int index)
{
    // Program 0 is the start-up state and is never reloaded; positions past the built-in list
    // (which would otherwise reach user preset ids) are ignored.
    if (index <= 0 || index >= getNumPrograms())
        return;

    const juce::ScopedValueSetter<const VellumarkAudioProcessor*> inHostCall (processorInHostCall, this);
    presetsLibrary.selectPreset (index, true);
}

const juce::String VellumarkAudioProcessor::getProgramName (int index)
{
    const auto& presets = presetsLibrary.getFactoryPresets();
    if (index < 0 || index >= static_cast<int> (presets.size()))
        return {};

    return presets[static_cast<size_t> (index)].name;
}

void VellumarkAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void VellumarkAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A fresh copy: the live tree is brought up to date from the parameters only by the parameter
    // state's timer, and copyState flushes pending changes under the parameter state's lock. The
    // flush may mark the preset modified, so the library is read after it.
    const auto state = valueTreeState->copyState();

    // The var on the next line holds a counted reference and frees the object; the raw pointer is
    // good only while that var lives.
    auto* object = new juce::DynamicObject();
    const juce::var json (object);
    // These entries are set before the parameters, so they come first in the text.
    object->setProperty (StateIds::presetName, presetsLibrary.getCurrentPreset().name);
    object->setProperty (StateIds::userPreset, presetsLibrary.isUserPreset());
    object->setProperty (StateIds::modifiedPreset, presetsLibrary.isModified());
    Utils::valueTreeToJSON (*object, state);

    juce::MemoryOutputStream out (256);
    Utils::JsonWriter::write (out, json);
    destData.replaceAll (out.getData(), out.getDataSize());
}

void VellumarkAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedValueSetter<const VellumarkAudioProcessor*> inHostCall (processorInHostCall, this);

    juce::var json;
    if (sizeInBytes <= 0 || Utils::JsonReader::parse (data, static_cast<size_t> (sizeInBytes), json).failed())
        return;

    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return;

    bool user = false;
    if (object->hasProperty (StateIds::userPreset))
    {
        user = static_cast<bool> (object->getProperty (StateIds::userPreset));
        object->removeProperty (StateIds::userPreset);
    }

    if (object->hasProperty (StateIds::presetName))
    {
        const auto id = presetsLibrary.findPresetIdByName (object->getProperty (StateIds::presetName).toString(), user);
        if (id != 0)
            presetsLibrary.selectPreset (id, false);
        object->removeProperty (StateIds::presetName);
    }

    std::optional<bool> storedModified;
    if (object->hasProperty (StateIds::modifiedPreset))
    {
        storedModified = static_cast<bool> (object->getProperty (StateIds::modifiedPreset));
        object->removeProperty (StateIds::modifiedPreset);
    }

    juce::ValueTree state ("STATE");
    Utils::jsonToValueTree (state, object);
    valueTreeState->replaceState (state);

    // Replacing the state writes the restored values into the tree, which the library takes as a
    // change; the stored flag is therefore applied after it, so that it is the one that holds.
    if (storedModified.has_value())
        presetsLibrary.setModified (*storedModified);

    // A host may change parameters from its own thread just before it restores the state (Ardour
    // selects the saved program first). The VST3 client keeps such changes as pending reports to
    // the host and sends them with the next block, while it reports none of the restored values:
    // the host would then take the older values for changes made by the plug-in and set them
    // again. The next block therefore reports every restored value, which replaces whatever is
    // still pending.
    announceAfterRestore.store (true);
}

// Accepts mono to mono, mono to stereo and stereo to stereo. The audio path relies on this limit:
// its gain and ring pointer tables have room for two channels.
bool VellumarkAudioProcessor::isLayoutSupported (const juce::AudioChannelSet& input,
                                                 const juce::AudioChannelSet& output)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (input != mono && input != stereo)
        return false;
    if (output != mono && output != stereo)
        return false;

    return ! (input == stereo && output == mono);
}

bool VellumarkAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();

    // On a mono track Ardour asks for a mono output but still hands over two output channels, and
    // the client would then clear both. With the stereo output kept, the track takes its left side.
    // The input needs no such care: that host never asks it to widen beyond its default mono.
    if (hostKeepsDefaultBusWidths.load() && output == juce::AudioChannelSet::mono())
        return false;

    return isLayoutSupported (input, output);
}

void VellumarkAudioProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    // Mixbus is Ardour built under another program name, which always starts with "Mixbus".
    const auto name = getVst3HostName (host);
    hostKeepsDefaultBusWidths.store (name.startsWithIgnoreCase ("Ardour") || name.startsWithIgnoreCase ("Mixbus"));
}

juce::AudioProcessorValueTreeState& VellumarkAudioProcessor::getValueTreeState()
{
    return *valueTreeState;
}

Utils::SettingsFile& VellumarkAudioProcessor::getSettingsFile()
{
    return *settingsFile;
}

SharedInstanceData& VellumarkAudioProcessor::getSharedInstanceData()
{
    return sharedData;
}

PresetsLibrary& VellumarkAudioProcessor::getPresetsLibrary()
{
    return presetsLibrary;
}

float VellumarkAudioProcessor::getInputLevelLeft() const { return publishedLevels[0].load(); }
float VellumarkAudioProcessor::getInputLevelRight() const { return publishedLevels[1].load(); }
float VellumarkAudioProcessor::getOutputLevelLeft() const { return publishedLevels[2].load(); }
float VellumarkAudioProcessor::getOutputLevelRight() const { return publishedLevels[3].load(); }

// The index starts at 0, unlike moduleNumber, and is not checked: callers must pass 0 or 1.
ShifterModule& VellumarkAudioProcessor::getModule (int index)
{
    return *modules[static_cast<size_t> (index)];
}

// JUCE's plug-in wrappers call this for each new instance and take ownership of the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellumarkAudioProcessor();
}
