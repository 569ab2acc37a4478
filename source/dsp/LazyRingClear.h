#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Restarts a circular buffer from silence without clearing all of it at once.

    After a restart, every sample behind the write position counts as silent, whatever the ring
    still holds there. The ring is only made silent where it is about to be read: what lies a
    given distance behind the write position is cleared when a reader asks for it, or ahead of
    time, a stretch at a time, while nothing reads. The samples written after the restart are
    never touched.

    Distances count back from the write position: distance 1 is the newest sample written, the
    ring's length the oldest. Two stretches are known to hold what a ring cleared at the restart
    would hold: the one right behind the write position (what was written or cleared since), and
    at most one further back (what a reader far behind the write position asked for). Whatever is
    not tracked is cleared again when asked for. */
class LazyRingClear
{
public:
    LazyRingClear() = default;

    /** A ring of this length that is silent or fully valid: nothing to clear. */
    void reset (int ringLength);

    /** From now on everything behind the write position counts as silent. */
    void restart();

    /** True when the whole ring holds what a ring cleared at the last restart would hold. */
    bool isComplete() const { return nearValid >= length; }

    /** Clears count more samples behind the stretch that is valid right behind the write
        position (no further than the whole ring). */
    void clearBehind (juce::AudioBuffer<float>& ring, int writePosition, int count);

    /** Before a block of numSamples samples is written at the write position and read: makes
        what readers can reach valid, when every read of sample i of the block lies between
        nearest and farthest samples behind that sample's own newest input (writePosition + i). */
    void prepareReads (juce::AudioBuffer<float>& ring, int writePosition, int numSamples, int nearest, int farthest);

    /** After a block of numSamples samples was written at the write position (which then moves
        on by numSamples): those samples are valid. */
    void advance (int numSamples);

    /** The valid stretch right behind the write position, and the one further back (empty when
        farEnd is not above farStart), in distances. For tests. */
    int getNearValid() const { return nearValid; }
    int getFarStart() const { return farStart; }
    int getFarEnd() const { return farEnd; }

private:
    /** Clears distances [from, to] (from ≤ to, both within 1 and the ring's length). */
    void clearDistances (juce::AudioBuffer<float>& ring, int writePosition, int from, int to) const;

    /** Joins the far stretch to the near one when they meet. */
    void mergeStretches();

    int length = 0;

    // Distances [1, nearValid] are valid; so are [farStart, farEnd] when farEnd ≥ farStart.
    int nearValid = 0;
    int farStart = 1;
    int farEnd = 0;
};
