#include "dsp/ReadHead.h"

#include <algorithm>
#include <cmath>

void ReadHead::reserveWindow (int maximumFadeLength)
{
    if (maximumFadeLength > static_cast<int> (windowCopy.size()))
        windowCopy.resize (static_cast<size_t> (maximumFadeLength));
}

void ReadHead::startFadeIn (const float* newBuffer, int newBufferLength, int newStartIndex, int spliceLength, int newFadeLength)
{
    buffer = newBuffer;
    bufferLength = newBufferLength;
    startIndex = newStartIndex;
    readPosition = newStartIndex;
    maxDistance = 2 * spliceLength;
    fadeLength = newFadeLength;
    state = FadingIn;
    updateDistances();
}

void ReadHead::startSweep (const float* newBuffer, int newBufferLength, int newStartIndex, int nearLimit, int farLimit)
{
    buffer = newBuffer;
    bufferLength = newBufferLength;
    startIndex = newStartIndex;
    readPosition = newStartIndex;
    fadeLength = nearLimit;
    maxDistance = farLimit;
    state = SweepingAway;
    updateDistances();
}

bool ReadHead::beginFadeOut()
{
    if (state != Playing)
        return false;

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
                if (readPosition - maxDistance > start)
                    start += bufferLength;
                if (readPosition >= start)
                    state = FadingOut;
            }

            if (state == FadingOut)
            {
                const double p = fadeStartPosition > readPosition ? readPosition + bufferLength : readPosition;
                sample *= static_cast<float> (1.0 - (p - fadeStartPosition) / fadeLength);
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
