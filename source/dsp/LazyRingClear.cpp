#include "dsp/LazyRingClear.h"

#include <algorithm>

void LazyRingClear::reset (int ringLength)
{
    length = std::max (0, ringLength);
    nearValid = length;
    farStart = 1;
    farEnd = 0;
}

void LazyRingClear::restart()
{
    nearValid = 0;
    farStart = 1;
    farEnd = 0;
}

void LazyRingClear::clearDistances (juce::AudioBuffer<float>& ring, int writePosition, int from, int to) const
{
    // Ring positions writePosition - to ... writePosition - from, wrapping at the ring's start.
    const int count = to - from + 1;
    int start = writePosition - to;
    while (start < 0)
        start += length;
    const int first = std::min (count, length - start);

    for (int c = 0; c < ring.getNumChannels(); ++c)
    {
        float* data = ring.getWritePointer (c);
        juce::FloatVectorOperations::clear (data + start, first);
        juce::FloatVectorOperations::clear (data, count - first);
    }
}

void LazyRingClear::mergeStretches()
{
    if (farEnd >= farStart && farStart <= nearValid + 1)
    {
        nearValid = std::max (nearValid, farEnd);
        farStart = 1;
        farEnd = 0;
    }
}

void LazyRingClear::clearBehind (juce::AudioBuffer<float>& ring, int writePosition, int count)
{
    count = std::min (count, length - nearValid);
    if (count <= 0)
        return;

    clearDistances (ring, writePosition, nearValid + 1, nearValid + count);
    nearValid += count;
    mergeStretches();
}

void LazyRingClear::prepareReads (juce::AudioBuffer<float>& ring, int writePosition, int numSamples, int nearest,
                                  int farthest)
{
    if (isComplete())
        return;

    // Sample i reads from writePosition + i - farthest to writePosition + i - nearest: over the
    // block, distances from nearest - (numSamples - 1) to farthest behind the write position.
    // Distances of 0 and less are the block's own samples, written before they are read.
    int from = std::max ({ 1, nearest - (numSamples - 1), nearValid + 1 });
    const int to = std::min (farthest, length);
    if (to < from)
        return;

    const bool hasFar = farEnd >= farStart;
    if (from == nearValid + 1)
    {
        // Up to the near stretch: it grows (over the far one too, if they meet).
        clearDistances (ring, writePosition, from, to);
        nearValid = to;
        if (hasFar && farEnd <= nearValid)
        {
            farStart = 1;
            farEnd = 0;
        }
        mergeStretches();
        return;
    }

    if (hasFar && from <= farEnd + 1 && to >= farStart - 1)
    {
        // Meets the far stretch: clear what it does not cover yet, and join them.
        if (from < farStart)
            clearDistances (ring, writePosition, from, farStart - 1);
        if (to > farEnd)
            clearDistances (ring, writePosition, farEnd + 1, to);
        farStart = std::min (farStart, from);
        farEnd = std::max (farEnd, to);
    }
    else
    {
        // Apart from both: this becomes the far stretch (a far stretch no longer tracked stays
        // silent, and is cleared again should a reader come back to it).
        clearDistances (ring, writePosition, from, to);
        farStart = from;
        farEnd = to;
    }
    mergeStretches();
}

void LazyRingClear::advance (int numSamples)
{
    if (isComplete() || numSamples <= 0)
        return;

    // The samples written are the newest; everything else lies numSamples further back, and what
    // moves past the ring's length is written over.
    nearValid = static_cast<int> (std::min<juce::int64> (length, static_cast<juce::int64> (nearValid) + numSamples));
    if (farEnd >= farStart)
    {
        farStart = static_cast<int> (std::min<juce::int64> (static_cast<juce::int64> (farStart) + numSamples, length + 1));
        farEnd = static_cast<int> (std::min<juce::int64> (static_cast<juce::int64> (farEnd) + numSamples, length));
        if (farEnd < farStart)
        {
            farStart = 1;
            farEnd = 0;
        }
    }
    mergeStretches();
}
