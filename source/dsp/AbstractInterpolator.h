#pragma once

namespace Utils
{
/** Reads a ring of samples at a fractional position. The read heads of the shifter modules read
    the circular buffer through one such object; it holds no state, so one instance serves every
    head of both modules. */
class AbstractInterpolator
{
public:
    virtual ~AbstractInterpolator();

    /** The value of the sampled signal at index + fraction. index lies in [0, length), fraction
        in [0, 1); the ring is only read, wrapping at its ends. */
    virtual float interpolate (const float* ring, int length, float fraction, int index) const = 0;

    /** How many samples past the index the interpolator reads. */
    virtual float getLookAhead() const = 0;
};
} // namespace Utils
