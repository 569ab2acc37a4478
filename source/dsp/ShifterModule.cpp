#include "dsp/ShifterModule.h"

#include "dsp/LfoKernels.h"
#include "dsp/ReadKernels.h"
#include "dsp/ShifterUtils.h"
#include "dsp/SpliceSearch.h"
#include "parameters/FlaggedBoolParameter.h"
#include "parameters/FlaggedFloatParameter.h"
#include "parameters/ProcessorParameters.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The number becomes part of each parameter ID, so two modules that share one parameter state need
// different numbers.
ShifterModule::ShifterModule (juce::uint8 number) : moduleNumber (number)
{
}

// The ring belongs to the caller of prepare, so the pointer is dropped and nothing is freed.
ShifterModule::~ShifterModule()
{
    resetReadHeads();
    buffer = nullptr;
    bufferLength = 0;
}

juce::String ShifterModule::parameterId (const char* prefix) const
{
    return juce::String (prefix) + juce::String (static_cast<int> (moduleNumber));
}

juce::String ShifterModule::delayValueToText (float value, int)
{
    return juce::String (static_cast<double> (value), 0);
}

juce::String ShifterModule::wetLevelValueToText (float value, int maximumLength)
{
    // The same rule as every other level: silence is "-INF", anything else has one decimal.
    return ProcessorParameters::dBValueToText (value, maximumLength);
}

// The value is a fraction of the full swing: 0.5 reads as 600 cents, or as 25 with micro pitch on.
juce::String ShifterModule::pitchValueToText (float value, bool microPitchOn)
{
    const float cents = value * (microPitchOn ? 50.0f : 1200.0f);
    return juce::String (static_cast<int> (std::round (cents)));
}

float ShifterModule::pitchTextToValue (const juce::String& text, bool microPitchOn)
{
    auto number = text.trim();
    if (number.endsWithIgnoreCase ("cents"))
        number = number.dropLastCharacters (5).trimEnd();

    const double cents = number.getDoubleValue();
    if (! std::isfinite (cents))
        return 0.0f;

    const double octaves = cents / (microPitchOn ? 50.0 : 1200.0);
    return static_cast<float> (juce::jlimit (-1.0, 1.0, octaves));
}

void ShifterModule::addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    using Attributes = juce::AudioParameterFloatAttributes;
    using Range = juce::NormalisableRange<float>;

    const auto number = juce::String (static_cast<int> (moduleNumber));
    auto id = [this] (const char* prefix) { return juce::ParameterID { parameterId (prefix), ProcessorParameters::versionHint }; };
    auto name = [&number] (const char* prefix) { return juce::String (prefix) + number; };
    auto makeSwitch = [&] (const char* prefix, const char* namePrefix) {
        return std::make_unique<FlaggedBoolParameter> (id (prefix), name (namePrefix), false);
    };

    auto microPitch = microPitchForText;
    auto pitchText = [microPitch] (float value, int) {
        const auto* parameter = microPitch->load();
        return pitchValueToText (value, parameter != nullptr && parameter->get());
    };
    auto pitchFromText = [microPitch] (const juce::String& text) {
        const auto* parameter = microPitch->load();
        return pitchTextToValue (text, parameter != nullptr && parameter->get());
    };

    layout.add (std::make_unique<FlaggedFloatParameter> (
        id (Ids::delay), name ("Delay "), Range (0.0f, 1500.0f, 1.0f, 1.0f), 0.0f,
        Attributes().withLabel ("ms").withStringFromValueFunction (delayValueToText)));
    layout.add (std::make_unique<FlaggedFloatParameter> (
        id (Ids::pitch), name ("Pitch "), Range (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f,
        Attributes().withLabel ("cents").withStringFromValueFunction (pitchText)
                    .withValueFromStringFunction (pitchFromText)));
    layout.add (makeSwitch (Ids::microPitch, "MicroPitch "));
    layout.add (std::make_unique<FlaggedFloatParameter> (
        id (Ids::wetLevel), name ("Wet "), Range (-32.0f, 0.0f, 0.1f, 1.0f), 0.0f,
        Attributes().withLabel ("dB").withStringFromValueFunction (wetLevelValueToText)));
    layout.add (std::make_unique<FlaggedFloatParameter> (id (Ids::wetPan), name ("Wet Pan "),
                                                         ProcessorParameters::continuousPanRange(), 0.0f));
    layout.add (std::make_unique<FlaggedFloatParameter> (id (Ids::feedback), name ("Feedback "),
                                                         Range (0.0f, 100.0f, 1.0f, 1.0f), 0.0f,
                                                         Attributes().withLabel ("%")));
    layout.add (makeSwitch (Ids::vintage, "Vintage "));
    layout.add (std::make_unique<FlaggedFloatParameter> (id (Ids::hiCut), name ("HiCut "),
                                                         Range (50.0f, 20000.0f, 1.0f, 0.5f), 20000.0f,
                                                         Attributes().withLabel ("Hz")));
    layout.add (std::make_unique<FlaggedFloatParameter> (id (Ids::lfo), name ("LFO "),
                                                         Range (0.0f, 10.0f, 0.05f, 0.5f), 0.0f,
                                                         Attributes().withLabel ("Hz")));
    layout.add (makeSwitch (Ids::flange, "Flange "));
    layout.add (makeSwitch (Ids::off, "Off "));
}

void ShifterModule::bindParameters (juce::AudioProcessorValueTreeState& state, ParameterLinkGroups& linkGroups)
{
    jassert (readerTable.size() == ProcessorParameters::numModuleParameters);
    readerTable.bind (state, juce::String (static_cast<int> (moduleNumber)));

    microPitchForText->store (dynamic_cast<juce::AudioParameterBool*> (microPitchReader.parameter));

    for (const auto& entry : readerTable)
        registerLinkedReader (linkGroups, entry.reader, entry.mirrorMask);

    updateFastestTravel();
}

// The index is the list's size before the reader is appended, so addReader has to come before
// push_back.
void ShifterModule::registerLinkedReader (ParameterLinkGroups& groups, ParameterReader* reader, juce::uint8 mirrorMask)
{
    groups.addReader (static_cast<int> (linkedReaders.size()), reader, mirrorMask);
    linkedReaders.push_back (reader);
}

//==============================================================================
ShifterModule::TimingConfig ShifterModule::makeTimingConfig (int mode, double rate)
{
    const auto& times = modeTimings[mode == vintageTiming ? vintageTiming : standardTiming];

    TimingConfig config;
    config.spliceLength = Utils::millisecondsToSamples (rate, times.spliceMs);
    config.crossfadeLength = Utils::millisecondsToSamples (rate, times.crossfadeMs);
    config.useSpliceSearch = times.useSpliceSearch;
    config.spliceDriftDepth = times.spliceDriftDepth;
    config.flangeNearMs = times.flangeNearMs;
    config.flangeFarMs = times.flangeFarMs;
    config.flangeDryDelayMs = times.flangeDryDelayMs;
    return config;
}

// Only ever grows the buffers, so a later call with a smaller length costs no allocation and
// leaves pointers into them valid.
void ShifterModule::reserveScratch (int maximumLength)
{
    const auto length = static_cast<size_t> (std::max (0, maximumLength));
    if (candidateCopy.size() < length)
        candidateCopy.resize (length);

    for (auto& head : readHeads)
        head.reserveWindow (maximumLength);
}

void ShifterModule::prepare (juce::AudioBuffer<float>& ring, int channel, double newSampleRate)
{
    resetReadHeads();
    buffer = ring.getWritePointer (channel);
    bufferLength = ring.getNumSamples();
    sampleRate = newSampleRate;
    elapsedSeconds = 0.0;
    elapsedSamples = 0;
    lastBlockLength = 0;
    lastBlockSeconds = 0.0;
    historyLength = std::max (1, Utils::millisecondsToSamples (sampleRate, historyMs));

    // Everything is sized for the timing modes at the new rate, never for the timing the module
    // ran before (the processor applies its mode right after this, at this rate): room for the
    // longest splice or crossfade of any mode, so that a timing change on the audio thread never
    // allocates, and the splice search's transforms for the longest search of the modes that
    // search.
    reserveScratch (std::max (1, Utils::millisecondsToSamples (sampleRate, longestTimingMs)));

    int maxOffsets = 0, maxReferenceLength = 0;
    for (int mode = 0; mode < static_cast<int> (std::size (modeTimings)); ++mode)
    {
        if (! modeTimings[mode].useSpliceSearch)
            continue;
        const auto config = limitTiming (makeTimingConfig (mode, sampleRate));
        maxOffsets = std::max (maxOffsets, config.spliceLength - config.crossfadeLength);
        maxReferenceLength = std::max (maxReferenceLength, config.crossfadeLength);
    }
    spliceSearch.prepare (maxOffsets, maxReferenceLength);
    updateFarthestStart();

    // The cut-off and the delay in samples are relative to the sample rate: follow a new one at
    // once.
    if (hiCutReader.parameter != nullptr)
        updateHiCutCoefficients();
    steadyDelaySamples = delayToSamples (delayReader.value);
    updateBlockDelay();
}

ShifterModule::TimingConfig ShifterModule::limitTiming (TimingConfig config)
{
    // A splice needs at least one sample of each; only degenerate sample rates come near this.
    config.spliceLength = std::max (1, config.spliceLength);
    config.crossfadeLength = std::max (1, std::min (config.crossfadeLength, config.spliceLength));
    return config;
}

void ShifterModule::setTimingConfig (const TimingConfig& config)
{
    resetReadHeads();
    timing = limitTiming (config);
    reserveScratch (timing.spliceLength);
    updateFarthestStart();
}

void ShifterModule::resetReadHeads()
{
    for (auto& head : readHeads)
        head.reset();
}

// A second-order Butterworth low-pass by the bilinear transform, with unity gain at 0 Hz. For a
// cut-off of a quarter of the rate, k is 1 and c about 0.293, which gives b1 = 0.586, a1 = 0 and
// a2 = 0.172.
ShifterModule::HiCutCoefficients ShifterModule::makeHiCutCoefficients (double cutOff, double rate)
{
    // The tangent below grows without bound as the cut-off nears half the sample rate, so the
    // cut-off is held to a fixed fraction of the rate.
    const double fc = std::min (cutOff, maximumHiCutFraction * rate);
    const double sqrt2 = 1.4142135623730951;
    const double k = 1.0 / std::tan (fc * juce::MathConstants<double>::pi / rate);
    const double c = 1.0 / (1.0 + sqrt2 * k + k * k);

    HiCutCoefficients h;
    h.b0 = static_cast<float> (c);
    h.b1 = static_cast<float> (2.0 * c);
    h.b2 = static_cast<float> (c);
    h.a1 = static_cast<float> (2.0 * c * (1.0 - k * k));
    h.a2 = static_cast<float> (c * (1.0 - sqrt2 * k + k * k));
    return h;
}

void ShifterModule::updateHiCutCoefficients()
{
    hiCutCoefficients = makeHiCutCoefficients (static_cast<double> (hiCutReader.value), sampleRate);
}

void ShifterModule::updateParameters()
{
    readerTable.update();

    if (pitchReader.changed || microPitchReader.changed)
    {
        pitchRatio = Utils::pitchToRatio (pitchReader.value, microPitchReader.value);
        updateFastestTravel();
    }

    if (delayReader.changed)
    {
        if (flangeReader.value)
            resetReadHeads();

        // At a ratio of exactly 1 a playing head never drifts: force a splice to the new delay.
        if (pitchRatio == 1.0f)
            resyncRequested = true;
    }

    if (hiCutReader.changed)
        updateHiCutCoefficients();

    updateBlockDelay();

    if (flangeReader.changed)
        resetReadHeads();

    if (offReader.changed)
        resetReadHeads();
}

//==============================================================================
double ShifterModule::lfoArgument (int sampleIndex) const
{
    const double t = static_cast<double> (sampleIndex) / sampleRate + elapsedSeconds;
    return 2.0 * (static_cast<double> (lfoRateReader.value) * t) * juce::MathConstants<double>::pi;
}

float ShifterModule::lfoOctaves (float swing) const
{
    float octaves = swing * pitchReader.value;
    if (microPitchReader.value)
        octaves = octaves * 50.0f / 1200.0f;
    return octaves;
}

float ShifterModule::getModulatedPitchRatio (int sampleIndex) const
{
    if (! (lfoRateReader.value > 0.0f))
        return pitchRatio;

    const auto swing = static_cast<float> (std::sin (lfoArgument (sampleIndex)));
    return std::pow (2.0f, lfoOctaves (swing));
}

void ShifterModule::computeRates (int firstSample, int count, float* rates)
{
    jassert (count <= maximumRunLength);

    if (! (lfoRateReader.value > 0.0f))
    {
        std::fill (rates, rates + count, pitchRatio);
        return;
    }

    // getModulatedPitchRatio's steps, each over the whole run: the sines and the powers then go
    // four at a time.
    for (int k = 0; k < count; ++k)
        lfoArguments[k] = lfoArgument (firstSample + k);

    float values[maximumRunLength];
    Utils::LfoKernels::sinesAsFloats (lfoArguments, values, count);
    for (int k = 0; k < count; ++k)
        values[k] = lfoOctaves (values[k]);
    Utils::LfoKernels::powersOfTwo (values, rates, count);
}

int ShifterModule::farthestStartBehindWriteIndex() const
{
    // The flange's dry tap reads the delay it took when its head started, which may be that of an
    // earlier timing.
    return std::max (farthestStartOfTiming, flangeDryDelaySamples);
}

void ShifterModule::updateFarthestStart()
{
    // A splice starts the entering head at most a splice and half a crossfade behind the write
    // index (the search), or a splice and its drift (vintage, the drift below a splice); the first
    // head starts a splice or the flange's near limit behind it, and the flange's dry tap reads its
    // delay behind it.
    const int nearLimit = Utils::millisecondsToSamples (sampleRate, static_cast<double> (timing.flangeNearMs));
    const int dryDelay = Utils::millisecondsToSamples (sampleRate, static_cast<double> (timing.flangeDryDelayMs));
    farthestStartOfTiming = std::max ({ 2 * timing.spliceLength + timing.crossfadeLength, nearLimit, dryDelay });
}

void ShifterModule::updateFastestTravel()
{
    // The pitch's magnitude in octaves, 2 to it and a margin (see readsOnlyOlderSamples).
    const double octaves = std::abs (static_cast<double> (pitchReader.value)) * (microPitchReader.value ? 50.0 / 1200.0 : 1.0);
    fastestTravel = std::exp2 (octaves) * 1.001;
}

bool ShifterModule::readsOnlyOlderSamples (int writePosition, int firstSample, int count) const
{
    if (offReader.value || count <= 0)
        return true;

    // Every head, new or old, starts at or behind the write index of its sample: with the vintage
    // timing because its drift stays below a splice.
    if (delayGlides || bufferLength <= 0 || ! (timing.useSpliceSearch || std::abs (timing.spliceDriftDepth) < 1.0f))
        return false;

    const juce::int64 length = bufferLength;
    const auto wrap = [length] (juce::int64 index) {
        // The indices here lie within a ring length of the ring, mostly: one step brings them in.
        if (index < 0)
            index += length;
        else if (index >= length)
            index -= length;
        if (index < 0 || index >= length)
        {
            index %= length;
            index = index < 0 ? index + length : index;
        }
        return index;
    };

    // The reads must miss the run's own input, from its first sample on, and the stretch past it
    // where a head's hold at the newest sample could take a read: a head that its write index sees
    // less than half the ring ahead, but farther ahead than the newest sample, reads the newest.
    const juce::int64 firstInput = wrap (static_cast<juce::int64> (writePosition) + firstSample);
    const juce::int64 delay = steadyDelaySamples;
    const juce::int64 guarded = count + std::max<juce::int64> (0, length / 2 - delay);

    // Heads only move forward, at most by the rate or its inverse (a sweep) per sample: 2 to the
    // set pitch at most, which the LFO swings within (the factor covers the rounding of the rate,
    // its inverse and the positions). A head reads its position's integer part, two samples before
    // it and two after it (the Lagrange interpolator), or just that sample; a splice search
    // compares the crossfade that starts where the leaving head was when its fade began (or 2
    // samples ahead of it, on a resync).
    const auto travel = static_cast<juce::int64> (std::ceil (fastestTravel * count)) + 1;
    const juce::int64 search = timing.useSpliceSearch ? timing.crossfadeLength + 2 : 0;
    const juce::int64 ahead = travel + 2 + search;

    // Whether the span + 1 ring samples from `from` on miss the guarded stretch.
    const auto misses = [&] (juce::int64 from, juce::int64 span) {
        const juce::int64 distance = wrap (firstInput - from); // forward from there to the run's first input
        return span < distance && distance <= length - guarded;
    };

    for (const auto& head : readHeads)
    {
        const auto state = head.getState();
        if (state == ReadHead::Idle)
            continue;

        const auto position = static_cast<juce::int64> (head.getReadPosition());
        if (! misses (position - 2, ahead + 2))
            return false;

        // The window of a head whose fade has begun is searched at the next splice.
        if (timing.useSpliceSearch && (state == ReadHead::FadePending || state == ReadHead::FadingOut)
            && ! misses (head.getFadeWindowStart(), head.getFadeLength() - 1))
            return false;
    }

    // Heads that start during the run, their candidates and the flange's dry tap: from the farthest
    // start behind the first sample's write index up to where a head that starts at the last
    // sample's write index can get.
    const juce::int64 behind = farthestStartBehindWriteIndex();
    return misses (firstInput - delay - behind - 2, behind + 2 + ahead);
}

// Acts only when both heads are idle, as after a reset. In normal play updateSplice brings in the
// next head before the current one has faded out.
void ShifterModule::startFirstReadHead (int writeIndex)
{
    if (readHeads[0].getState() != ReadHead::Idle || readHeads[1].getState() != ReadHead::Idle)
        return;

    if (flangeReader.value)
    {
        const int nearLimit = Utils::millisecondsToSamples (sampleRate, static_cast<double> (timing.flangeNearMs));
        const int farLimit = Utils::millisecondsToSamples (sampleRate, static_cast<double> (timing.flangeFarMs));
        // The fixed tap lies in the middle of the sweep in vintage timing: 12.5 ms between 7.5 and
        // 17.5 ms, or 600 samples between 360 and 840 at 48 kHz. The moving head therefore passes
        // it in both directions.
        flangeDryDelaySamples = Utils::millisecondsToSamples (sampleRate, static_cast<double> (timing.flangeDryDelayMs));
        readHeads[0].startSweep (buffer, bufferLength, Utils::wrapIndex (writeIndex - nearLimit, bufferLength), nearLimit, farLimit);
    }
    else
    {
        readHeads[0].startFadeIn (buffer, bufferLength, Utils::wrapIndex (writeIndex - timing.spliceLength, bufferLength),
                                  timing.spliceLength, timing.crossfadeLength);
    }

    activeHead = 0;
}

bool ShifterModule::isSpliceDue (ReadHead& current)
{
    return spliceDue (current);
}

int ShifterModule::usableReferenceLength (const ReadHead& current) const
{
    // Signed distance from the window's first sample to the newest input sample: the window lies
    // near the head's write index (the short way round the ring), and the write index the delay
    // behind the newest sample; the delay may be most of the ring, so it is measured on its own.
    int behindWriteIndex = current.getWriteIndex() - current.getFadeWindowStart();
    // Takes the short way round. In a ring of 76864 with the write index at 10 and the window at
    // 76800, the raw difference is -76790 and the corrected one 74.
    if (behindWriteIndex > bufferLength / 2)
        behindWriteIndex -= bufferLength;
    else if (behindWriteIndex < -bufferLength / 2)
        behindWriteIndex += bufferLength;

    int delay = newestInputIndex - current.getWriteIndex();
    if (delay < 0)
        delay += bufferLength;

    const int distance = delay + behindWriteIndex;

    // Both ends count, hence the + 1: a distance of 99 means 100 written samples. A window that
    // starts after the newest sample gives 0.
    return juce::jlimit (0, timing.crossfadeLength, distance + 1);
}

void ShifterModule::updateSplice (int writeIndex)
{
    stepSplice (writeIndex, newestInputIndex, delayInSamples, sampleClock);
}

void ShifterModule::splice (int writeIndex)
{
    auto& current = readHeads[activeHead];
    auto& other = readHeads[1 - activeHead];

    resyncRequested = false;
    other.reset();

    const int spliceLength = timing.spliceLength;
    const int crossfadeLength = timing.crossfadeLength;
    int start = 0;

    if (timing.useSpliceSearch)
    {
        const float* reference = current.getFadeWindow();

        int t0 = writeIndex - static_cast<int> (static_cast<float> (crossfadeLength) * 0.5f) - spliceLength;
        if (t0 < 0)
            t0 += bufferLength;

        const float* candidates = buffer + t0;
        if (t0 + spliceLength > bufferLength)
        {
            const int head = bufferLength - t0;
            std::copy (buffer + t0, buffer + bufferLength, candidateCopy.begin());
            std::copy (buffer, buffer + (spliceLength - head), candidateCopy.begin() + head);
            candidates = candidateCopy.data();
        }

        // Samples of the reference that are not due yet (past the newest input) count as silence:
        // the correlation then covers only the part of the window that has been written.
        const int numOffsets = spliceLength - crossfadeLength;
        const int offset = numOffsets <= 0 ? numOffsets
                                           : spliceSearch.find (candidates, numOffsets, reference,
                                                                             usableReferenceLength (current));
        start = Utils::wrapIndex (t0 + offset, bufferLength);
    }
    else
    {
        // The drift reads the delayed write index's time within the 1.6 s history and the time of
        // this sample (not of the start of its block). Both come from whole sample counts, so the
        // drift depends neither on how the host cuts the audio into blocks nor on how much room
        // the ring keeps for them.
        auto historyIndex = static_cast<int> ((sampleClock - delayInSamples) % historyLength);
        if (historyIndex < 0)
            historyIndex += historyLength;
        const double w = (static_cast<double> (historyIndex) / sampleRate
                          + static_cast<double> (sampleClock) / sampleRate)
                         * static_cast<double> (0.4f);
        const double pi = juce::MathConstants<double>::pi;
        const auto drift = static_cast<float> (0.4 * std::sin (2.0 * pi * w)
                                               + 0.3 * std::sin (static_cast<double> (2.9f) * pi * w)
                                               + 0.3 * std::sin (static_cast<double> (0.033f) * pi * w));
        const auto shift = static_cast<int> (drift * (static_cast<float> (spliceLength) * timing.spliceDriftDepth));
        start = Utils::wrapIndex (writeIndex - shift - spliceLength, bufferLength);
    }

    other.startFadeIn (buffer, bufferLength, start, spliceLength, crossfadeLength);
    other.setWriteIndex (writeIndex);
    activeHead = 1 - activeHead;
}

template float ShifterModule::processSample (int, int, int, const Utils::AbstractInterpolator&);
template void ShifterModule::processSamples (int, int, int, int, const Utils::AbstractInterpolator&, float*);
template void ShifterModule::processSamplesTogether (ShifterModule&, ShifterModule&, int, int, int, int,
                                                     const Utils::AbstractInterpolator&, float*, float*);

int ShifterModule::delayToSamples (float delayMs) const
{
    return Utils::millisecondsToSamples (sampleRate, static_cast<double> (std::round (delayMs)));
}

void ShifterModule::updateBlockDelay()
{
    // The delay glides across the block in which it changed, unless flange is on: then it jumps.
    // A change that leaves the delay in ms as it was (the first update after binding always
    // reports one) glides by nothing, so the block runs as a steady one. The steady samples
    // change only with the delay; prepare sets them for a new sample rate.
    delayGlides = delayReader.changed && ! flangeReader.value && delayReader.value != delayReader.previousValue;
    if (delayReader.changed)
        steadyDelaySamples = delayToSamples (delayReader.value);
}

int ShifterModule::glidingDelaySamples (int sampleIndex, int numSamples) const
{
    const float delayMs = delayReader.previousValue
                          + (delayReader.value - delayReader.previousValue) * static_cast<float> (sampleIndex)
                                / static_cast<float> (numSamples);
    return delayToSamples (delayMs);
}

int ShifterModule::readPlainStretch (int input, int writeIndex, const float* rates, int count, float lookAhead,
                                     float* output)
{
    // The heads' states stay as they are over a stretch, so a splice can come due only at its
    // first sample: when the current head waits to fade or fades out, or a resync waits.
    const auto currentState = readHeads[activeHead].getState();
    if (resyncRequested || currentState == ReadHead::FadePending || currentState == ReadHead::FadingOut
        || (readHeads[0].getState() == ReadHead::Idle && readHeads[1].getState() == ReadHead::Idle))
        return 0;

    int indices[2][maximumRunLength];
    float fractions[2][maximumRunLength], gains[2][maximumRunLength];
    double positions[2][maximumRunLength + 1];
    ReadHead::PlainReads plans[2];
    for (int h = 0; h < 2; ++h)
        plans[h] = { indices[h], fractions[h], gains[h], positions[h] };

    int length = readHeads[0].planPlainReads (writeIndex, input, rates, count, lookAhead, plans[0]);
    if (length > 0)
        length = readHeads[1].planPlainReads (writeIndex, input, rates, length, lookAhead, plans[1]);
    if (length == 0)
        return 0;

    // Each head's samples (zero while it is idle), then their sum as readUnfiltered adds them.
    const auto lastIndex = [this, length] (int first) {
        const int last = first + length - 1;
        return last >= bufferLength ? last - bufferLength : last;
    };
    float reads[2][maximumRunLength];
    for (int h = 0; h < 2; ++h)
    {
        const auto state = readHeads[h].getState();
        if (state == ReadHead::Idle)
            std::fill (reads[h], reads[h] + length, 0.0f);
        else
            Utils::ReadKernels::lagrangeReads (buffer, indices[h], fractions[h],
                                               state == ReadHead::Playing ? nullptr : gains[h], length, reads[h]);
        readHeads[h].takePlainReads (length, plans[h], lastIndex (writeIndex), lastIndex (input));
    }

    for (int k = 0; k < length; ++k)
        output[k] = reads[0][k] + reads[1][k];
    return length;
}
