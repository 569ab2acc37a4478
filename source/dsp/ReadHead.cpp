/*
 * Moves a read head through a circular buffer and shapes its gain as it goes. A splice head runs
 * Idle, FadingIn, Playing, FadePending, FadingOut and back to Idle, while a sweeping head
 * alternates between its two sweep states until it is reset or restarted. For single samples,
 * readSample reads the value and hands it to advance, which applies the gain and changes the
 * state. For blocks, planPlainReads works out a stretch without touching the head and
 * takePlainReads then commits it; the sample that ends the stretch needs readSample. Both paths
 * must use the same arithmetic and limits, so a change in one belongs in the other.
 */
#include "dsp/ReadHead.h"

#include "dsp/ReadKernels.h"

#include <algorithm>
#include <cmath>

void ReadHead::reserveWindow (int maximumFadeLength)
{
    // Only ever grows: a resize may move the storage, which would invalidate a pointer handed out
    // by getFadeWindow.
    if (maximumFadeLength > static_cast<int> (windowCopy.size()))
        windowCopy.resize (static_cast<size_t> (maximumFadeLength));
}

void ReadHead::startFadeIn (const float* newBuffer, int newBufferLength, int newStartIndex, int spliceLength, int newFadeLength)
{
    buffer = newBuffer;
    bufferLength = newBufferLength;
    startIndex = newStartIndex;
    readPosition = newStartIndex;
    // With a splice length of 500 the fade-out starts at a distance of 1000 or more; with a fade
    // length of 64 it also starts at 32 or less.
    maxDistance = 2 * spliceLength;
    fadeLength = newFadeLength;
    state = FadingIn;
    // Must follow the assignments above, because the cached doubles derive from fadeLength,
    // maxDistance and bufferLength.
    updateDistances();
}

void ReadHead::startSweep (const float* newBuffer, int newBufferLength, int newStartIndex, int nearLimit, int farLimit)
{
    buffer = newBuffer;
    bufferLength = newBufferLength;
    startIndex = newStartIndex;
    readPosition = newStartIndex;
    // A sweep has no fade, so the two fields serve as its turning points: fadeLength is the near
    // limit, maxDistance the far one.
    fadeLength = nearLimit;
    maxDistance = farLimit;
    state = SweepingAway;
    updateDistances();
}

bool ReadHead::beginFadeOut()
{
    if (state != Playing)
        return false;

    // The start keeps its fraction while the end index is whole. From position 100.5 with a fade
    // of 64, the fade starts at 102.5, the end index is 166 and the window begins at 102.
    fadeStartPosition = wrapOnce (readPosition + 2.0);
    fadeEndIndex = wrapOnce (static_cast<int> (readPosition + 2.0) + fadeLength);
    state = FadePending;
    return true;
}

int ReadHead::getFadeWindowStart() const
{
    return wrapOnce (fadeEndIndex - fadeLength);
}

const float* ReadHead::getFadeWindow()
{
    const int first = getFadeWindowStart();

    if (first + fadeLength <= bufferLength)
        return buffer + first;

    // The window crosses the buffer's end: the part up to the end, then the part from index 0.
    reserveWindow (fadeLength); // sized beforehand by the module; a no-op here
    // With a ring of 1000, a fade of 64 and an end index of 20, the window starts at 956: 44
    // samples come from the end and 20 from index 0.
    const int head = bufferLength - first;
    std::copy (buffer + first, buffer + bufferLength, windowCopy.begin());
    std::copy (buffer, buffer + (fadeLength - head), windowCopy.begin() + head);
    return windowCopy.data();
}

void ReadHead::reset()
{
    state = Idle;
    writeIndex = 0;
    readPosition = 0.0;
    maxDistance = 0;
    fadeLength = 0;
    startIndex = 0;
    fadeEndIndex = 0;
    fadeStartPosition = 0.0;
    updateDistances();
}

void ReadHead::updateDistances()
{
    // Integer division comes first, so a fade length of 65 gives 32.0.
    nearFadeDistance = static_cast<double> (fadeLength / 2);
    farFadeDistance = static_cast<double> (maxDistance);
    bufferSpan = static_cast<double> (bufferLength);
    halfBufferLength = bufferLength / 2;
}

float ReadHead::advance (float sample, float step, double w)
{
    double newPosition = readPosition;

    switch (state)
    {
        case SweepingCloser:
            // The larger of step and 1 / step is at least 1, so the head gains on a write index
            // that moves one per sample. A step of 0.5 advances it by 2; a step of 1 keeps the
            // distance as it is.
            newPosition = readPosition + static_cast<double> (step > 1.0f ? step : 1.0f / step);
            if (static_cast<double> (fadeLength) > w - newPosition)
                state = SweepingAway;
            break;

        case SweepingAway:
            newPosition = readPosition + static_cast<double> (step > 1.0f ? 1.0f / step : step);
            if (w - newPosition > static_cast<double> (maxDistance))
                state = SweepingCloser;
            break;

        case FadingIn:
        {
            newPosition = readPosition + static_cast<double> (step);
            // Distance travelled since the start, unwrapped if the head has crossed the ring's
            // end. The gain is 0 on the first sample and 0.25 after 16 of 64 positions; a fade
            // length of 0 goes straight to Playing without dividing.
            const double d = wrapOnce (readPosition - startIndex);
            if (d < fadeLength)
                sample *= static_cast<float> (d / fadeLength);
            else
                state = Playing;
            break;
        }

        case Playing:
        case FadePending:
        case FadingOut:
        {
            newPosition = readPosition + static_cast<double> (step);

            // These checks run in sequence rather than as alternatives, so one sample can pass
            // through more than one state.
            if (state == Playing)
            {
                const double distance = w - newPosition;
                if (distance <= nearFadeDistance || distance >= farFadeDistance)
                {
                    fadeEndIndex = wrapOnce (static_cast<int> (newPosition) + fadeLength);
                    fadeStartPosition = wrapOnce (newPosition);
                    state = FadePending;
                }
            }

            if (state == FadePending)
            {
                double start = fadeStartPosition;
                // The start may lie beyond the ring's end. With a ring of 1000, a maxDistance of
                // 200, the head at 999.5 and a start of 0.5, the start counts as 1000.5, so the
                // fade does not begin a sample early.
                if (readPosition - maxDistance > start)
                    start += bufferLength;
                if (readPosition >= start)
                    state = FadingOut;
            }

            if (state == FadingOut)
            {
                const double p = fadeStartPosition > readPosition ? readPosition + bufferLength : readPosition;
                sample *= static_cast<float> (1.0 - (p - fadeStartPosition) / fadeLength);
                // The fade ends on the sample whose next position would reach its end, and that
                // sample is output as 0. Returning here also keeps the assignment below from
                // overwriting the position that reset has cleared.
                if (p + static_cast<double> (step) >= fadeStartPosition + fadeLength)
                {
                    reset();
                    return 0.0f;
                }
            }
            break;
        }

        case Idle:
            break;
    }

    readPosition = wrapOnce (newPosition);
    return sample;
}

// Returns the number of samples planned. Each break leaves its sample unplanned, so readSample can
// handle it from the same position.
template <ReadHead::State fixedState>
int ReadHead::planReadsIn (int firstWriteIndex, int firstNewestIndex, const float* steps, int count,
                           float lookAhead, const PlainReads& plan) const
{
    // readSample's steps for each sample, without the read itself; the first sample that would
    // go another way ends the stretch. The head's fields are copied first: the plan's stores
    // could otherwise alias them.
    const int reach = static_cast<int> (std::ceil (lookAhead));
    const double plainReach = static_cast<double> (lookAhead);
    const int length = bufferLength;
    const double span = bufferSpan;
    const double nearDistance = nearFadeDistance, farDistance = farFadeDistance;
    const double start = static_cast<double> (startIndex);
    const double fadeStart = fadeStartPosition;
    const int fade = fadeLength;
    const double fadeEnd = fadeStartPosition + fadeLength;
    int* const indices = plan.indices;
    float* const fractions = plan.fractions;
    float* const gains = plan.gains;
    double* const positions = plan.positions;

    const auto wrap = [span] (double p) { return p < 0.0 ? p + span : (p >= span ? p - span : p); };

    // Whole fours first, side by side where the processor can; the rest one by one.
    Utils::ReadKernels::HeadSnapshot snapshot;
    snapshot.state = fixedState;
    snapshot.position = readPosition;
    snapshot.ringLength = length;
    snapshot.halfRingLength = halfBufferLength;
    snapshot.ringSpan = span;
    snapshot.nearFadeDistance = nearDistance;
    snapshot.farFadeDistance = farDistance;
    snapshot.startIndex = start;
    snapshot.fadeLength = fade;
    snapshot.fadeStartPosition = fadeStart;
    snapshot.reach = reach;
    snapshot.plainReach = plainReach;
    bool stopped = false;
    int k = Utils::ReadKernels::planFours (snapshot, firstWriteIndex, firstNewestIndex, steps, count, indices, fractions,
                                           gains, positions, stopped);
    if (stopped)
        return k;

    // For k above 0 the scalar loop resumes from the position planFours left in entry k.
    double position = k == 0 ? readPosition : positions[k];

    for (; k < count; ++k)
    {
        positions[k] = position;

        int atWriteIndex = firstWriteIndex + k;
        if (atWriteIndex >= length)
            atWriteIndex -= length;
        int atNewestIndex = firstNewestIndex + k;
        if (atNewestIndex >= length)
            atNewestIndex -= length;

        const double w = position > atWriteIndex ? static_cast<double> (atWriteIndex) + span
                                                 : static_cast<double> (atWriteIndex);
        const int index = static_cast<int> (position);

        // All nodes from index - reach to index + reach must lie inside the ring. A look-ahead of
        // 1.5 gives a reach of 2, so a ring of 1000 allows indices 2 to 997.
        if (index < reach || index >= length - reach)
            break;
        // Here readSample would take the plain sample instead of interpolating; of the states
        // planned, only FadingOut does that.
        if (fixedState == FadingOut && plainReach >= w - position)
            break;
        if (isPastNewestSample (index + reach, atWriteIndex, atNewestIndex))
            break;

        const double step = static_cast<double> (steps[k]);
        const double newPosition = position + step;
        float gain = 1.0f;

        if constexpr (fixedState == Playing)
        {
            const double distance = w - newPosition;
            // The same strict limits as in readSample: at either limit, advance has to schedule
            // the fade-out. Written as a negation, it also stops on a NaN.
            if (! (distance > nearDistance && distance < farDistance))
                break;
        }
        else if constexpr (fixedState == FadingIn)
        {
            const double d = wrap (position - start);
            if (! (d < fade))
                break;
            gain = static_cast<float> (d / fade);
        }
        else
        {
            const double p = fadeStart > position ? position + length : position;
            // On this sample advance would reset the head and return 0, which a plan cannot
            // express.
            if (p + step >= fadeEnd)
                break;
            gain = static_cast<float> (1.0 - (p - fadeStart) / fade);
        }

        indices[k] = index;
        fractions[k] = static_cast<float> (position - index);
        gains[k] = gain;
        position = wrap (newPosition);
    }

    // The entry after the last planned sample, which is why positions needs room for count + 1
    // values.
    positions[k] = position;
    return k;
}

int ReadHead::planPlainReads (int firstWriteIndex, int firstNewestIndex, const float* steps, int count,
                              float lookAhead, const PlainReads& plan) const
{
    switch (state)
    {
        case Idle: return count;
        case FadingIn: return planReadsIn<FadingIn> (firstWriteIndex, firstNewestIndex, steps, count, lookAhead, plan);
        case Playing: return planReadsIn<Playing> (firstWriteIndex, firstNewestIndex, steps, count, lookAhead, plan);
        case FadingOut: return planReadsIn<FadingOut> (firstWriteIndex, firstNewestIndex, steps, count, lookAhead, plan);
        // A pending fade may begin at any sample and a sweep may turn round, so these states go
        // through readSample one sample at a time.
        case FadePending:
        case SweepingCloser:
        case SweepingAway:
        default: return 0;
    }
}

void ReadHead::takePlainReads (int count, const PlainReads& plan, int lastWriteIndex, int lastNewestIndex)
{
    jassert (count >= 1);
    setWriteIndex (lastWriteIndex);
    setNewestIndex (lastNewestIndex);
    // Entry count is the position before sample count, so taking fewer samples than were planned
    // also works. An Idle head's plan was not filled and must not be read.
    if (state != Idle)
        readPosition = plan.positions[count];
}
