#pragma once

#include "dsp/AbstractInterpolator.h"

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

    /** One output sample at the playback rate step. */
    float readSample (float step, const Utils::AbstractInterpolator& interpolator);

    /** The ring index of the newest sample that is due (this sample's input). The head never
        reads past it. */
    void setNewestIndex (int index);

    /** Back to Idle with all positions 0; the buffer and the window room stay. */
    void reset();

    State getState() const { return state; }
    double getReadPosition() const { return readPosition; }
    int getWriteIndex() const { return writeIndex; }
    int getFadeLength() const { return fadeLength; }
    int getMaxDistance() const { return maxDistance; }
    int getStartIndex() const { return startIndex; }

private:
    bool isPastNewestSample (int index) const;
    double wrapOnce (double position) const;
    int wrapOnce (int index) const;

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
};
