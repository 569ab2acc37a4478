#pragma once

namespace Utils
{
/** Playback rate for a pitch in octaves: 2 to the pitch, or with micro-pitch to pitch × 50 / 1200
    (the full range then spans ±50 cents). Single precision. */
float pitchToRatio (float pitch, bool microPitch);

/** index + size when index is negative, else index modulo size. */
int wrapIndex (int index, int size);

/** A time in milliseconds as whole samples: sampleRate × ms × 0.001 in double precision (0.001 as
    the single-precision constant), rounded to the nearest integer, halves away from zero. */
int millisecondsToSamples (double sampleRate, double milliseconds);
} // namespace Utils
