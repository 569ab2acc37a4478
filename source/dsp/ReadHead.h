#pragma once

#include "dsp/AbstractInterpolator.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

/** One read head of a shifter module: it reads the module's channel of the circular buffer at a
    fractional position that advances by the playback rate, fading in after a splice, playing, and
    fading out before it comes too near to or too far from the write index. In flange mode it sweeps
    between a near and a far distance instead.

    Positions are kept in double precision, so the playback rate is exact wherever the head is in
    the ring (a float would resolve only 1/128 sample near the end of a 1.6 s ring). */
class ReadHead
{
public:
    enum State
    {
        Idle = 0,
        FadingIn = 1,
        Playing = 2,
        FadePending = 3,
        FadingOut = 4,
        SweepingCloser = 5,
        SweepingAway = 6
    };

    ReadHead() = default;

    /** Reserves room for the copy of a fade-out window that wraps the buffer's end, so that no
        splice allocates. Call outside the audio thread. */
    void reserveWindow (int maximumFadeLength);

    /** Starts a splice head at startIndex: it fades in over fadeLength positions and fades out when
        it comes within fadeLength / 2 of the write index or 2 × spliceLength behind it. */
    void startFadeIn (const float* buffer, int bufferLength, int startIndex, int spliceLength, int fadeLength);

    /** Starts a flange head at startIndex, sweeping between nearLimit and farLimit behind the write
        index. */
    void startSweep (const float* buffer, int bufferLength, int startIndex, int nearLimit, int farLimit);

    /** The write index for this sample, wrapped once. */
    void setWriteIndex (int index);

    /** In Playing: schedules the fade-out to start 2 positions ahead and returns true. Otherwise
        changes nothing and returns false. */
    bool beginFadeOut();

    /** The fadeLength samples that the head plays while it fades out, contiguous: a pointer into
        the buffer, or into the head's own copy when they wrap the buffer's end. Valid until the head
        is reset or restarted. */
    const float* getFadeWindow();

    /** Buffer index of the first sample of the fade-out window. */
    int getFadeWindowStart() const;

    /** One output sample at the playback rate step. The interpolator is any type with the
        interface of Utils::AbstractInterpolator; given its final type, the read is inlined. */
    template <typename Interpolator>
    float readSample (float step, const Interpolator& interpolator);

    /** The ring index of the newest sample that is due (this sample's input). The head never
        reads past it. */
    void setNewestIndex (int index);

    /** Back to Idle with all positions 0; the buffer and the window room stay. */
    void reset();

    /** Where the samples of a stretch of plain reads (see planPlainReads) read, one entry per
        sample: the ring index of the interpolation's middle node, the fraction, the fade's gain
        (1 while playing), and the read position before the sample, with one more entry for the
        position after the stretch's last sample. */
    struct PlainReads
    {
        int* indices = nullptr;
        float* fractions = nullptr;
        float* gains = nullptr;
        double* positions = nullptr;
    };

    /** How many of the next count samples, from the first on, readSample would read in the plain
        way, with an interpolator that reads lookAhead samples to either side of its index: the
        head keeps its state (Idle, FadingIn, Playing or FadingOut) throughout, every read
        interpolates with all of its nodes between the ring's ends, none reaches past the newest
        sample, and none is the plain sample of a fading head near its write index. The first
        sample's write and newest indices (ring indices, as setWriteIndex and setNewestIndex would
        get them) move on by one a sample, round the ring; count is at most the ring's length;
        steps are the samples' steps. Fills the plan for those samples (an Idle head reads zero:
        nothing is filled) and changes nothing of the head. */
    int planPlainReads (int firstWriteIndex, int firstNewestIndex, const float* steps, int count, float lookAhead,
                        const PlainReads& plan) const;

    /** The head as the first count samples of a plan leave it (count >= 1), with the last of
        those samples' write and newest indices: as readSample would have left it. */
    void takePlainReads (int count, const PlainReads& plan, int lastWriteIndex, int lastNewestIndex);

    State getState() const { return state; }
    double getReadPosition() const { return readPosition; }
    int getWriteIndex() const { return writeIndex; }
    int getFadeLength() const { return fadeLength; }
    int getMaxDistance() const { return maxDistance; }
    int getStartIndex() const { return startIndex; }

private:
    bool isPastNewestSample (int index) const;
    bool isPastNewestSample (int index, int atWriteIndex, int atNewestIndex) const;
    /** planPlainReads in one state. */
    template <State fixedState>
    int planReadsIn (int firstWriteIndex, int firstNewestIndex, const float* steps, int count, float lookAhead,
                     const PlainReads& plan) const;
    double wrapOnce (double position) const;
    int wrapOnce (int index) const;

    /** The gain steps of readSample after the sample was read: moves the head and changes its
        state. Returns the (faded) sample, or 0 when the fade-out ended and the head was reset. */
    float advance (float sample, float step, double w);

    int maxDistance = 0;
    int fadeLength = 0;
    const float* buffer = nullptr;
    int bufferLength = 0;
    int startIndex = 0;
    int writeIndex = 0;
    int newestIndex = 0;
    double readPosition = 0.0;
    int fadeEndIndex = 0;
    double fadeStartPosition = 0.0;
    std::vector<float> windowCopy;
    State state = Idle;

    // The distances at which a playing head starts to fade (fadeLength / 2 and maxDistance) and
    // the buffer's length, as doubles, and half the buffer's length, kept with the integers they
    // come from.
    double nearFadeDistance = 0.0;
    double farFadeDistance = 0.0;
    double bufferSpan = 0.0;
    int halfBufferLength = 0;

    void updateDistances();
};

//==============================================================================
inline double ReadHead::wrapOnce (double position) const
{
    if (position < 0.0)
        return position + bufferSpan;
    if (position >= bufferSpan)
        return position - bufferSpan;
    return position;
}

inline int ReadHead::wrapOnce (int index) const
{
    if (index < 0)
        return index + bufferLength;
    if (index >= bufferLength)
        return index - bufferLength;
    return index;
}

inline void ReadHead::setWriteIndex (int index)
{
    writeIndex = wrapOnce (index);
}

inline void ReadHead::setNewestIndex (int index)
{
    newestIndex = index;
}

inline bool ReadHead::isPastNewestSample (int index) const
{
    return isPastNewestSample (index, writeIndex, newestIndex);
}

inline bool ReadHead::isPastNewestSample (int index, int atWriteIndex, int atNewestIndex) const
{
    // A head stays within a few splice lengths of its write index, so the short way round the
    // ring tells how far it is ahead of that index. The write index itself lies the delay behind
    // the newest sample, and the delay may be most of the ring: it is measured on its own.
    int ahead = index - atWriteIndex;

    // Behind the write index, the short way round: never past the newest sample (the usual case).
    if (ahead <= 0 && ahead >= -halfBufferLength)
        return false;

    if (ahead > halfBufferLength)
        ahead -= bufferLength;
    else if (ahead < -halfBufferLength)
        ahead += bufferLength;

    int delay = atNewestIndex - atWriteIndex;
    if (delay < 0)
        delay += bufferLength;

    return ahead > delay;
}

template <typename Interpolator>
forcedinline float ReadHead::readSample (float step, const Interpolator& interpolator)
{
    if (state == Idle)
        return 0.0f;

    const double w = readPosition > writeIndex ? static_cast<double> (writeIndex) + bufferSpan
                                               : static_cast<double> (writeIndex);
    const int index = static_cast<int> (readPosition);

    // Near the write index a fading or sweeping head reads the plain sample, so the interpolator
    // never reaches samples that are not written yet.
    const bool mayReadPlain = state == FadingOut || state == SweepingCloser || state == SweepingAway;
    const float lookAhead = interpolator.getLookAhead();
    float sample = 0.0f;

    const bool plain = mayReadPlain && static_cast<double> (lookAhead) >= w - readPosition;
    const int lastRead = plain ? index : index + static_cast<int> (std::ceil (lookAhead));

    if (isPastNewestSample (lastRead))
        // A fast head can pass the write index in the last samples of its fade-out. It never
        // reads samples that are not due yet: it holds at the newest one it may read.
        sample = buffer[isPastNewestSample (index) ? newestIndex : index];
    else if (plain)
        sample = buffer[index];
    else
        sample = interpolator.interpolate (buffer, bufferLength, static_cast<float> (readPosition - index), index);

    // A playing head that keeps its state only moves on.
    if (state == Playing)
    {
        const double newPosition = readPosition + static_cast<double> (step);
        const double distance = w - newPosition;
        if (distance > nearFadeDistance && distance < farFadeDistance)
        {
            readPosition = wrapOnce (newPosition);
            return sample;
        }
    }

    return advance (sample, step, w);
}
