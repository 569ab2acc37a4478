/*
 * Stateless conversions for pitch, wrapped indices and time.
 */
#include "dsp/ShifterUtils.h"

#include <cmath>

float Utils::pitchToRatio (float pitch, bool microPitch)
{
    const float octaves = microPitch ? pitch * 50.0f / 1200.0f : pitch;
    return std::pow (2.0f, octaves);
}

int Utils::wrapIndex (int index, int size)
{
    // Size is added only once, so index must be at least -size: with size 8, -3 gives 5.
    return index < 0 ? index + size : index % size;
}

int Utils::millisecondsToSamples (double sampleRate, double milliseconds)
{
    // 12.5 ms at 44100 Hz is about 551.25, giving 551.
    return static_cast<int> (std::round (sampleRate * milliseconds * static_cast<double> (0.001f)));
}
