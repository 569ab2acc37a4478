#include "processor/VellumarkAudioProcessor.h"

#include "editor/VellumarkAudioProcessorEditor.h"

#include "dsp/LagrangeInterpolation.h"
#include "dsp/ShifterUtils.h"
#include "utilities/PanUtils.h"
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

#include <optional>

#include <algorithm>
#include <cmath>
#include <iterator>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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

    for (auto& module : modules)
        module->bindParameters (*valueTreeState, linkGroups);

    namespace Ids = ProcessorParameters::Ids;
    inputLevelReader.bind (*valueTreeState, Ids::inLvl);
    outputLevelReader.bind (*valueTreeState, Ids::outLvl);
    dryLevelReader.bind (*valueTreeState, Ids::dryLvl);
    dryPanReader.bind (*valueTreeState, Ids::dryPan);
    monoReader.bind (*valueTreeState, Ids::mono);
    linkReader.bind (*valueTreeState, Ids::link);
    revLinkReader.bind (*valueTreeState, Ids::revLink);
    panLinkReader.bind (*valueTreeState, Ids::panLink);
    pingPongReader.bind (*valueTreeState, Ids::pingPong);
    fbBothReader.bind (*valueTreeState, Ids::fbBoth);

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
constexpr float silenceLevel = -32.0f; // dB: a level at or below it is a gain of 0
constexpr float meterFloor = -100.0f;  // dB
constexpr float inputClip = 1.0f;
constexpr float ringClip = 2.0f;
constexpr float outputClip = 2.0f;

float levelToGain (float level)
{
    return juce::Decibels::decibelsToGain (level, silenceLevel);
}

/** The gain at the start of a block's ramp: the previous value's only when the reader changed. */
float previousGain (const FloatParameterReader& reader)
{
    return levelToGain (reader.changed ? reader.previousValue : reader.value);
}

/** Multiplies samples [offset, offset + count) of a block of n samples by the ramp from s to e:
    sample i gets s + i × (e - s) / n. */
void applyRamp (float* data, int offset, int count, int n, float s, float e)
{
    if (s == e)
    {
        juce::FloatVectorOperations::multiply (data + offset, s, count);
        return;
    }

    const float span = e - s;
    const auto length = static_cast<float> (n);
    for (int k = 0; k < count; ++k)
        data[offset + k] *= s + static_cast<float> (offset + k) * span / length;
}

/** Adds source samples [0, count) times the ramp from s to e (at block positions offset...) into
    dest [offset, offset + count). */
void addRamp (float* dest, const float* source, int offset, int count, int n, float s, float e)
{
    if (s == e)
    {
        juce::FloatVectorOperations::addWithMultiply (dest + offset, source, s, count);
        return;
    }

    const float span = e - s;
    const auto length = static_cast<float> (n);
    for (int k = 0; k < count; ++k)
        dest[offset + k] += source[k] * (s + static_cast<float> (offset + k) * span / length);
}

/** Limits a sample to ±limit; a value that is not a number becomes 0, so that it cannot stay in
    the ring for good. */
inline float clipSample (float x, float limit)
{
    if (x > limit)
        return limit;
    if (x < -limit)
        return -limit;
    return std::isnan (x) ? 0.0f : x;
}

void clipSamples (float* data, int count, float limit)
{
    int k = 0;
#if defined(__SSE2__)
    // Four at a time, with the same results: max and min keep a value within the limits as it is,
    // and a NaN (which max turns into -limit) is masked to 0.
    const __m128 high = _mm_set1_ps (limit);
    const __m128 low = _mm_set1_ps (-limit);
    for (; k + 4 <= count; k += 4)
    {
        const __m128 x = _mm_loadu_ps (data + k);
        const __m128 clipped = _mm_min_ps (_mm_max_ps (x, low), high);
        _mm_storeu_ps (data + k, _mm_and_ps (clipped, _mm_cmpord_ps (x, x)));
    }
#endif
    for (; k < count; ++k)
        data[k] = clipSample (data[k], limit);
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
    restartAfterBypass = false;

    // Everything the audio thread needs is allocated here, never while blocks run.
    wetBuffer.setSize (static_cast<int> (modules.size()), maximumSliceLength);
    wetBuffer.clear();
    if (interpolator == nullptr)
        interpolator = std::make_unique<Utils::LagrangeInterpolator>();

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
    for (auto& module : modules)
        module->resetReadHeads();
}

void VellumarkAudioProcessor::setModuleTimingMode (ShifterModule& module, int mode)
{
    module.setTimingConfig (ShifterModule::makeTimingConfig (mode, preparedSampleRate));
}

void VellumarkAudioProcessor::updateMeter (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& meter,
                                           float level)
{
    if (meter.getCurrentValue() > level)
        meter.setTargetValue (level);
    else
        meter.setCurrentAndTargetValue (level);
}

void VellumarkAudioProcessor::publishMeterLevels()
{
    publishedLevels[0].store (inputLevelLeft.getCurrentValue());
    publishedLevels[1].store (inputLevelRight.getCurrentValue());
    publishedLevels[2].store (outputLevelLeft.getCurrentValue());
    publishedLevels[3].store (outputLevelRight.getCurrentValue());
}

void VellumarkAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (announceAfterRestore.exchange (false))
        announceParameterValues();

    const int n = buffer.getNumSamples();
    const int ins = getTotalNumInputChannels();
    const int outs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int c = ins; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    // Only a host that breaks the contract processes before preparing: it gets silence.
    if (delayBufferLength == 0 || outs < 1 || interpolator == nullptr)
    {
        buffer.clear();
        return;
    }

    if (restartAfterBypass)
    {
        // What the ring held before the bypass is long out of date: start as after preparing.
        restartAfterBypass = false;
        delayBuffer.clear();
        for (auto& module : modules)
            module->resetReadHeads();
    }

    for (auto* meter : { &inputLevelLeft, &inputLevelRight, &outputLevelLeft, &outputLevelRight })
        meter->skip (n);

    for (auto* reader : std::initializer_list<ParameterReader*> { &inputLevelReader, &outputLevelReader,
                                                                  &dryLevelReader, &dryPanReader, &monoReader,
                                                                  &linkReader, &revLinkReader, &panLinkReader,
                                                                  &pingPongReader, &fbBothReader })
        reader->update();

    updateLinkModes();
    updateFeedbackRouting();

    for (size_t j = 0; j < modules.size(); ++j)
    {
        auto& module = *modules[j];
        module.updateParameters();
        moduleOff[j] = module.isOff();

        const int wanted = module.isVintage() ? ShifterModule::vintageTiming : ShifterModule::standardTiming;
        if (wanted != moduleTimingModes[j])
        {
            moduleTimingModes[j] = wanted;
            setModuleTimingMode (module, wanted);
        }
    }

    // Input gain.
    {
        const float g = levelToGain (inputLevelReader.value);
        const float g0 = previousGain (inputLevelReader);
        if (! (g == 1.0f && g0 == 1.0f))
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                applyRamp (buffer.getWritePointer (c), 0, n, n, g0, g);
    }

    // A mono input feeds every output channel.
    if (ins < outs && outs > 1)
        for (int c = 1; c < outs; ++c)
            buffer.copyFrom (c, 0, buffer, 0, 0, n);

    if (ins == 2 && monoReader.value)
    {
        buffer.applyGain (0.5f);
        buffer.addFrom (0, 0, buffer, 1, 0, n);
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
    }

    updateMeter (inputLevelLeft, juce::Decibels::gainToDecibels (buffer.getMagnitude (0, 0, n), meterFloor));
    updateMeter (inputLevelRight, juce::Decibels::gainToDecibels (buffer.getMagnitude (1 % outs, 0, n), meterFloor));

    // Gains of the dry path and the wet mix for the whole block.
    const float gOut = levelToGain (outputLevelReader.value);
    const float gOut0 = previousGain (outputLevelReader);
    const float gDry = levelToGain (dryLevelReader.value);
    const float gDry0 = previousGain (dryLevelReader);

    float dryLeft = 1.0f, dryRight = 1.0f, dryLeft0 = 1.0f, dryRight0 = 1.0f;
    if (outs > 1)
    {
        Utils::panToGains (dryPanReader.value, dryLeft, dryRight);
        const float pan0 = dryPanReader.changed ? dryPanReader.previousValue : dryPanReader.value;
        Utils::panToGains (pan0, dryLeft0, dryRight0);
    }

    struct WetGains { float start[2], end[2]; };
    WetGains wetGains[2] {};
    for (size_t j = 0; j < modules.size(); ++j)
    {
        auto& panReader = modules[j]->getWetPanReader();
        auto& levelReader = modules[j]->getWetLevelReader();
        float left = 1.0f, right = 1.0f, left0 = 1.0f, right0 = 1.0f;
        if (outs > 1)
        {
            Utils::panToGains (panReader.value, left, right);
            const float pan0 = panReader.changed ? panReader.previousValue : panReader.value;
            Utils::panToGains (pan0, left0, right0);
        }
        const float gWet = levelToGain (levelReader.value);
        const float gWet0 = previousGain (levelReader);
        wetGains[j].start[0] = gWet0 * left0 * gOut0;
        wetGains[j].end[0] = gWet * left * gOut;
        wetGains[j].start[1] = gWet0 * right0 * gOut0;
        wetGains[j].end[1] = gWet * right * gOut;
    }

    for (size_t j = 0; j < modules.size(); ++j)
        feedbackAmounts[j] = modules[j]->getFeedbackAmount();

    // The ring takes at most one slice at a time ahead of the history the modules read; a longer
    // block goes through in slices, each written, shifted and mixed before the next.
    const int blockStart = writePosition;
    const int ringChannels = std::min (delayBuffer.getNumChannels(), buffer.getNumChannels());

    for (int offset = 0; offset < n; offset += maximumSliceLength)
    {
        const int length = std::min (maximumSliceLength, n - offset);
        const int sliceStart = (blockStart + offset) % delayBufferLength;

        for (int c = 0; c < ringChannels; ++c)
        {
            const float* source = buffer.getReadPointer (c, offset);
            float* ring = delayBuffer.getWritePointer (c);
            const int first = std::min (length, delayBufferLength - sliceStart);
            juce::FloatVectorOperations::copy (ring + sliceStart, source, first);
            juce::FloatVectorOperations::copy (ring, source + first, length - first);
            clipSamples (ring + sliceStart, first, inputClip);
            clipSamples (ring, length - first, inputClip);
        }

        processShifterModules (blockStart, offset, length, n);

        if (outs > 1)
        {
            applyRamp (buffer.getWritePointer (0), offset, length, n, gOut0 * gDry0 * dryLeft0, gOut * gDry * dryLeft);
            applyRamp (buffer.getWritePointer (1), offset, length, n, gOut0 * gDry0 * dryRight0, gOut * gDry * dryRight);
        }
        else
        {
            applyRamp (buffer.getWritePointer (0), offset, length, n, gDry0 * gOut0, gDry * gOut);
        }

        for (size_t j = 0; j < modules.size(); ++j)
        {
            if (moduleOff[j])
                continue;
            const float* wet = wetBuffer.getReadPointer (static_cast<int> (j));
            for (int c = 0; c < outs; ++c)
            {
                const int side = c == 0 ? 0 : 1;
                addRamp (buffer.getWritePointer (c), wet, offset, length, n, wetGains[j].start[side], wetGains[j].end[side]);
            }
        }
    }

    updateMeter (outputLevelLeft, juce::Decibels::gainToDecibels (buffer.getMagnitude (0, 0, n), meterFloor));
    updateMeter (outputLevelRight, juce::Decibels::gainToDecibels (buffer.getMagnitude (1 % outs, 0, n), meterFloor));
    publishMeterLevels();

    writePosition = static_cast<int> ((static_cast<juce::int64> (blockStart) + n) % delayBufferLength);

    for (int c = 0; c < outs; ++c)
        clipSamples (buffer.getWritePointer (c), n, outputClip);
}

void VellumarkAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A session saved while bypassed starts bypassed: its first block reports the restored values.
    if (announceAfterRestore.exchange (false))
        announceParameterValues();

    const int n = buffer.getNumSamples();
    const int ins = getTotalNumInputChannels();
    const int outs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    // The processing path's channel rule: a mono input feeds every output channel.
    for (int c = ins; c < buffer.getNumChannels(); ++c)
    {
        if (ins > 0 && c < outs)
            buffer.copyFrom (c, 0, buffer, 0, 0, n);
        else
            buffer.clear (c, 0, n);
    }

    restartAfterBypass = true;

    if (outs < 1)
        return;

    // Input and output are the same signal while bypassed.
    for (auto* meter : { &inputLevelLeft, &inputLevelRight, &outputLevelLeft, &outputLevelRight })
        meter->skip (n);
    const float left = juce::Decibels::gainToDecibels (buffer.getMagnitude (0, 0, n), meterFloor);
    const float right = juce::Decibels::gainToDecibels (buffer.getMagnitude (1 % outs, 0, n), meterFloor);
    updateMeter (inputLevelLeft, left);
    updateMeter (inputLevelRight, right);
    updateMeter (outputLevelLeft, left);
    updateMeter (outputLevelRight, right);
    publishMeterLevels();
}

void VellumarkAudioProcessor::announceParameterValues()
{
    // Only the listeners are told: the values stay exactly as they are, so the readers see no
    // change and no link group moves a partner. The only lock is the framework's listener lock,
    // as with any change of a parameter on this thread; our code allocates nothing here.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void VellumarkAudioProcessor::processShifterModules (int blockStart, int offset, int length, int blockLength)
{
    const int numModules = static_cast<int> (modules.size());
    const int ringChannels = delayBuffer.getNumChannels();
    const bool toEveryChannel = fbBothReader.value;
    const bool pingPong = pingPongReader.value;

    float* ring[2] = { delayBuffer.getWritePointer (0), delayBuffer.getWritePointer (ringChannels > 1 ? 1 : 0) };
    float* wet[2] = { wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (numModules > 1 ? 1 : 0) };
    int feedbackChannel[2] = {};
    for (int j = 0; j < numModules; ++j)
        feedbackChannel[j] = (pingPong ? (j + 1) % numModules : j) % ringChannels;

    // Without feedback nothing a module does reaches the ring, so the modules can run the whole
    // slice without the per-sample ring steps (two modules side by side in one loop), and the
    // ring (clipped to ±1 when written) needs no clip to ±2.
    bool anyFeedback = false;
    for (int j = 0; j < numModules; ++j)
        anyFeedback = anyFeedback || feedbackAmounts[j] > 0.0f;

    // Run with the interpolator's own type when it is the Lagrange one, so that its reads inline.
    const auto run = [&] (const auto& reader) {
        if (! anyFeedback)
        {
            if (numModules == 2)
            {
                ShifterModule::processSamplesTogether (*modules[0], *modules[1], blockStart, offset, length, blockLength,
                                                       reader, wet[0], wet[1]);
                return;
            }
            for (int j = 0; j < numModules; ++j)
                modules[static_cast<size_t> (j)]->processSamples (blockStart, offset, length, blockLength, reader, wet[j]);
            return;
        }

        int b = (blockStart + offset) % delayBufferLength;
        for (int k = 0; k < length; ++k)
        {
            const int i = offset + k;
            for (int j = 0; j < numModules; ++j)
            {
                const float w = modules[static_cast<size_t> (j)]->processSample (blockStart, i, blockLength, reader);
                wet[j][k] = w;

                const float f = feedbackAmounts[j];
                if (f > 0.0f)
                {
                    if (toEveryChannel)
                        for (int c = 0; c < ringChannels; ++c)
                            ring[c][b] += f * w;
                    else
                        ring[feedbackChannel[j]][b] += f * w;
                }
            }

            // The feedback limit applies sample by sample, so that a later sample of the same
            // block reads exactly what it would read had the block been cut there.
            for (int c = 0; c < ringChannels; ++c)
                ring[c][b] = clipSample (ring[c][b], ringClip);

            if (++b == delayBufferLength)
                b = 0;
        }
    };

    if (const auto* lagrange = dynamic_cast<const Utils::LagrangeInterpolator*> (interpolator.get()))
        run (*lagrange);
    else
        run (*interpolator);
}

namespace
{
void switchOffThroughHost (juce::RangedAudioParameter* parameter)
{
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

    const auto modes = static_cast<juce::uint8> ((linkReader.value ? ParameterLinkGroups::link : 0)
                                                 | (revLinkReader.value ? ParameterLinkGroups::reverseLink : 0)
                                                 | (panLinkReader.value ? ParameterLinkGroups::panLink : 0));
    linkGroups.setLinkModes (modes);

    if (modes != 0)
        applyLinkModes (1, modes);
}

void VellumarkAudioProcessor::updateFeedbackRouting()
{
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
    return static_cast<int> (presetsLibrary.getFactoryPresets().size());
}

int VellumarkAudioProcessor::getCurrentProgram()
{
    const auto id = presetsLibrary.getCurrentPresetId();
    if (id >= PresetsLibrary::firstUserId)
        return 0;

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

    auto* object = new juce::DynamicObject();
    const juce::var json (object);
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

ShifterModule& VellumarkAudioProcessor::getModule (int index)
{
    return *modules[static_cast<size_t> (index)];
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellumarkAudioProcessor();
}
