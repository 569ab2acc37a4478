#pragma once

// The per-sample path of ShifterModule, inline so that the block driver runs it without calls.
// Included at the end of ShifterModule.h; include that header, not this one.

//==============================================================================
inline bool ShifterModule::spliceDue (ReadHead& current)
{
    const auto state = current.getState();
    if (state == ReadHead::FadePending || state == ReadHead::FadingOut)
        return true;

    if (resyncRequested && state == ReadHead::Playing)
    {
        current.beginFadeOut();
        return true;
    }

    return false;
}

inline void ShifterModule::stepSplice (int writeIndex, int newestIndex, int delaySamples, juce::int64 clock)
{
    auto& current = readHeads[activeHead];
    current.setWriteIndex (writeIndex);

    if (spliceDue (current))
    {
        newestInputIndex = newestIndex;
        delayInSamples = delaySamples;
        sampleClock = clock;
        splice (writeIndex);
    }
    else
        readHeads[1 - activeHead].setWriteIndex (writeIndex);
}

inline bool ShifterModule::isNonFinite (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u;
}

inline float ShifterModule::applyHiCut (float y, HiCutState& z) const
{
    return applyHiCut (y, hiCutCoefficients, z);
}

forcedinline float ShifterModule::applyHiCut (float y, const HiCutCoefficients& h, HiCutState& z)
{
    float out = h.b0 * y + z.z1;
    z.z1 = h.b1 * y - h.a1 * out + z.z2;
    z.z2 = h.b2 * y - h.a2 * out;

    // A non-finite value would stay in the state for good and silence the module. A non-finite
    // output makes both new state values non-finite too (a coefficient times it is infinite or
    // NaN), so testing the state covers the output; one branch tests both (all-ones exponent
    // bits: infinite or NaN).
    if (isNonFinite (z.z1) | isNonFinite (z.z2))
    {
        z = {};
        out = 0.0f;
    }
    return out;
}

inline float ShifterModule::silenceIfSettled (float out) const
{
    return hiCutSettled && std::abs (out) < hiCutSettleLevel ? 0.0f : out;
}

inline void ShifterModule::silenceIfSettled (float* samples, int count) const
{
    if (hiCutSettled)
        for (int k = 0; k < count; ++k)
            samples[k] = std::abs (samples[k]) < hiCutSettleLevel ? 0.0f : samples[k];
}

inline void ShifterModule::applyHiCutInPlace (float* samples, int count)
{
    const HiCutCoefficients h = hiCutCoefficients;
    HiCutState z = hiCutState;
    for (int k = 0; k < count; ++k)
        samples[k] = applyHiCut (samples[k], h, z);
    hiCutState = z;
    silenceIfSettled (samples, count);
}

inline void ShifterModule::applyHiCutInPlace (ShifterModule& first, float* firstSamples, ShifterModule& second,
                                              float* secondSamples, int count)
{
    const HiCutCoefficients h1 = first.hiCutCoefficients, h2 = second.hiCutCoefficients;
    HiCutState z1 = first.hiCutState, z2 = second.hiCutState;
    for (int k = 0; k < count; ++k)
    {
        const float a = applyHiCut (firstSamples[k], h1, z1);
        const float b = applyHiCut (secondSamples[k], h2, z2);
        firstSamples[k] = a;
        secondSamples[k] = b;
    }
    first.hiCutState = z1;
    second.hiCutState = z2;
    first.silenceIfSettled (firstSamples, count);
    second.silenceIfSettled (secondSamples, count);
}

inline void ShifterModule::endBlock (int numSamples)
{
    // Hosts keep the block length the same from block to block: the block's duration is divided
    // out once for each new length.
    if (numSamples != lastBlockLength)
    {
        lastBlockLength = numSamples;
        lastBlockSeconds = static_cast<double> (numSamples) / sampleRate;
    }
    elapsedSeconds += lastBlockSeconds;
    elapsedSamples += numSamples;

    // Once a block, not per sample, so that the filter's recursion stays as it was. Clearing a
    // state this small moves the next samples by less than the silence level.
    hiCutSettled = std::abs (hiCutState.z1) < hiCutSettleLevel && std::abs (hiCutState.z2) < hiCutSettleLevel;
    if (hiCutSettled)
        hiCutState = {};
}

inline ShifterModule::RunKind ShifterModule::getRunKind() const
{
    if (delayGlides)
        return RunKind::general;
    return flangeReader.value ? RunKind::flange : RunKind::steady;
}

forcedinline void ShifterModule::ringIndices (int writePosition, int sampleIndex, int delaySamples, int& input,
                                              int& writeIndex) const
{
    // The newest input sample; the position is less than two ring lengths unless a block is
    // longer than the ring.
    input = writePosition + sampleIndex;
    if (input >= bufferLength)
        input = input - bufferLength < bufferLength ? input - bufferLength : input % bufferLength;

    // The delay is shorter than the ring, so one correction brings the index into it.
    writeIndex = input - delaySamples;
    if (writeIndex < 0)
        writeIndex += bufferLength;
}

//==============================================================================
template <ShifterModule::RunKind kind, typename Interpolator>
forcedinline float ShifterModule::readUnfiltered (int writePosition, int sampleIndex, int numSamples,
                                                  const Interpolator& interpolator, float rate)
{
    constexpr bool general = kind == RunKind::general;
    const int delaySamples = general && delayGlides ? glidingDelaySamples (sampleIndex, numSamples) : steadyDelaySamples;
    int input = 0, writeIndex = 0;
    ringIndices (writePosition, sampleIndex, delaySamples, input, writeIndex);

    if (readHeads[0].getState() == ReadHead::Idle && readHeads[1].getState() == ReadHead::Idle)
        startFirstReadHead (writeIndex);
    stepSplice (writeIndex, input, delaySamples, elapsedSamples + sampleIndex);

    readHeads[0].setNewestIndex (input);
    readHeads[1].setNewestIndex (input);

    const float y0 = readHeads[0].readSample (rate, interpolator);
    float y = 0.0f;

    if (general ? flangeReader.value : kind == RunKind::flange)
    {
        int dryIndex = writeIndex - flangeDryDelaySamples;
        if (dryIndex < 0)
            dryIndex += bufferLength;
        y = 0.5f * buffer[dryIndex] + 0.5f * y0;
    }
    else
    {
        y = y0 + readHeads[1].readSample (rate, interpolator);
    }

    return y;
}

template <typename Interpolator, bool advanceClock>
forcedinline float ShifterModule::processSampleWith (int writePosition, int sampleIndex, int numSamples,
                                                     const Interpolator& interpolator, HiCutState& filterState)
{
    // The general path: runs read through readRun and filter afterwards.
    float out = 0.0f;

    if (! offReader.value)
    {
        const float rate = lfoRateReader.value > 0.0f ? getModulatedPitchRatio (sampleIndex) : pitchRatio;
        out = silenceIfSettled (applyHiCut (readUnfiltered<RunKind::general> (writePosition, sampleIndex, numSamples,
                                                                              interpolator, rate),
                                            filterState));
    }

    if (advanceClock && sampleIndex + 1 == numSamples)
        endBlock (numSamples);

    return out;
}

//==============================================================================
template <typename Interpolator>
inline float ShifterModule::processSample (int writePosition, int sampleIndex, int numSamples,
                                           const Interpolator& interpolator)
{
    static_assert (std::is_base_of_v<Utils::AbstractInterpolator, Interpolator>, "an interpolator of the ring");
    return processSampleWith<Interpolator, true> (writePosition, sampleIndex, numSamples, interpolator, hiCutState);
}

template <ShifterModule::RunKind kind, typename Interpolator>
inline void ShifterModule::readRun (int writePosition, int firstSample, int count, int numSamples,
                                    const Interpolator& interpolator, const float* rates, float* output)
{
    if constexpr (kind == RunKind::steady && std::is_same_v<Interpolator, Utils::LagrangeInterpolator>)
    {
        readSteadyRun (writePosition, firstSample, count, numSamples, interpolator, rates, output);
    }
    else
    {
        for (int k = 0; k < count; ++k)
            output[k] = readUnfiltered<kind> (writePosition, firstSample + k, numSamples, interpolator, rates[k]);
    }
}

inline void ShifterModule::readSteadyRun (int writePosition, int firstSample, int count, int numSamples,
                                          const Utils::LagrangeInterpolator& interpolator, const float* rates,
                                          float* output)
{
    const float lookAhead = interpolator.getLookAhead();
    for (int k = 0; k < count;)
    {
        int input = 0, writeIndex = 0;
        ringIndices (writePosition, firstSample + k, steadyDelaySamples, input, writeIndex);
        k += readPlainStretch (input, writeIndex, rates + k, count - k, lookAhead, output + k);
        if (k < count)
        {
            output[k] = readUnfiltered<RunKind::steady> (writePosition, firstSample + k, numSamples, interpolator,
                                                         rates[k]);
            ++k;
        }
    }
}

template <typename Interpolator>
inline void ShifterModule::processRun (int writePosition, int firstSample, int count, int numSamples,
                                       const Interpolator& interpolator, float* output)
{
    // The run's rates first (the LFO's in a loop of their own), then its reads, then the high-cut
    // over the whole run: the filter's recursion then runs in a short loop of its own with its
    // state in registers (a read head's rare calls would otherwise keep it in memory), instead of
    // in series with the reads.
    float rates[maximumRunLength];
    computeRates (firstSample, count, rates);

    if (getRunKind() == RunKind::flange)
        readRun<RunKind::flange> (writePosition, firstSample, count, numSamples, interpolator, rates, output);
    else
        readRun<RunKind::steady> (writePosition, firstSample, count, numSamples, interpolator, rates, output);

    applyHiCutInPlace (output, count);
}

template <typename Interpolator>
inline void ShifterModule::processSamples (int writePosition, int firstSample, int count, int numSamples,
                                           const Interpolator& interpolator, float* output)
{
    static_assert (std::is_base_of_v<Utils::AbstractInterpolator, Interpolator>, "an interpolator of the ring");

    // A module that is off gives silence and leaves everything as it is. One that glides goes
    // sample by sample, with the filter state in a local for the run (the output stores cannot
    // touch it); any other reads in runs. The clock moves on after the block's last sample, which
    // can only be the last one given.
    if (offReader.value)
    {
        std::fill (output, output + count, 0.0f);
    }
    else if (getRunKind() == RunKind::general)
    {
        HiCutState filterState = hiCutState;
        for (int k = 0; k < count; ++k)
            output[k] = processSampleWith<Interpolator, false> (writePosition, firstSample + k, numSamples,
                                                                interpolator, filterState);
        hiCutState = filterState;
    }
    else
    {
        for (int done = 0; done < count; done += maximumRunLength)
            processRun (writePosition, firstSample + done, std::min (maximumRunLength, count - done), numSamples,
                        interpolator, output + done);
    }

    if (count > 0 && firstSample + count == numSamples)
        endBlock (numSamples);
}

template <ShifterModule::RunKind firstKind, ShifterModule::RunKind secondKind, typename Interpolator>
inline void ShifterModule::readRunTogether (ShifterModule& first, ShifterModule& second, int writePosition,
                                            int firstSample, int count, int numSamples,
                                            const Interpolator& interpolator, const float* firstRates,
                                            const float* secondRates, float* firstOutput, float* secondOutput)
{
    // Through the Lagrange interpolator's own type a steady module reads its run in stretches,
    // each module on its own.
    if constexpr (std::is_same_v<Interpolator, Utils::LagrangeInterpolator>
                  && (firstKind == RunKind::steady || secondKind == RunKind::steady))
    {
        first.readRun<firstKind> (writePosition, firstSample, count, numSamples, interpolator, firstRates, firstOutput);
        second.readRun<secondKind> (writePosition, firstSample, count, numSamples, interpolator, secondRates,
                                    secondOutput);
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            firstOutput[k] = first.readUnfiltered<firstKind> (writePosition, firstSample + k, numSamples, interpolator,
                                                              firstRates[k]);
            secondOutput[k] = second.readUnfiltered<secondKind> (writePosition, firstSample + k, numSamples,
                                                                 interpolator, secondRates[k]);
        }
    }
}

template <typename Interpolator>
inline void ShifterModule::processRunTogether (ShifterModule& first, ShifterModule& second, int writePosition,
                                               int firstSample, int count, int numSamples,
                                               const Interpolator& interpolator, float* firstOutput,
                                               float* secondOutput)
{
    float firstRates[maximumRunLength], secondRates[maximumRunLength];
    first.computeRates (firstSample, count, firstRates);
    second.computeRates (firstSample, count, secondRates);

    const auto read = [&] (auto firstKind, auto secondKind) {
        readRunTogether<decltype (firstKind)::value, decltype (secondKind)::value> (
            first, second, writePosition, firstSample, count, numSamples, interpolator, firstRates, secondRates,
            firstOutput, secondOutput);
    };
    using Steady = std::integral_constant<RunKind, RunKind::steady>;
    using Flange = std::integral_constant<RunKind, RunKind::flange>;
    const bool firstFlanges = first.getRunKind() == RunKind::flange;
    const bool secondFlanges = second.getRunKind() == RunKind::flange;
    if (firstFlanges)
        secondFlanges ? read (Flange {}, Flange {}) : read (Flange {}, Steady {});
    else
        secondFlanges ? read (Steady {}, Flange {}) : read (Steady {}, Steady {});

    applyHiCutInPlace (first, firstOutput, second, secondOutput, count);
}

template <typename Interpolator>
inline void ShifterModule::processSamplesTogether (ShifterModule& first, ShifterModule& second, int writePosition,
                                                   int firstSample, int count, int numSamples,
                                                   const Interpolator& interpolator, float* firstOutput,
                                                   float* secondOutput)
{
    static_assert (std::is_base_of_v<Utils::AbstractInterpolator, Interpolator>, "an interpolator of the ring");

    // The two modules read their runs (in stretches, or side by side a sample of each per step),
    // each exactly as in its own run, and the two filter recursions then run side by side. The
    // modules share nothing but the ring, which neither writes. A module that is off or glides
    // (rare) runs on its own.
    const auto runsInRuns = [] (const ShifterModule& m) { return ! m.offReader.value && m.getRunKind() != RunKind::general; };
    if (! (runsInRuns (first) && runsInRuns (second)))
    {
        first.processSamples (writePosition, firstSample, count, numSamples, interpolator, firstOutput);
        second.processSamples (writePosition, firstSample, count, numSamples, interpolator, secondOutput);
        return;
    }

    for (int done = 0; done < count; done += maximumRunLength)
        processRunTogether (first, second, writePosition, firstSample + done, std::min (maximumRunLength, count - done),
                            numSamples, interpolator, firstOutput + done, secondOutput + done);

    if (count > 0 && firstSample + count == numSamples)
    {
        first.endBlock (numSamples);
        second.endBlock (numSamples);
    }
}

// The abstract interpolator's instances are compiled once, in ShifterModule.cpp.
extern template float ShifterModule::processSample (int, int, int, const Utils::AbstractInterpolator&);
extern template void ShifterModule::processSamples (int, int, int, int, const Utils::AbstractInterpolator&, float*);
extern template void ShifterModule::processSamplesTogether (ShifterModule&, ShifterModule&, int, int, int, int,
                                                            const Utils::AbstractInterpolator&, float*, float*);
