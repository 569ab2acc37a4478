#pragma once

#include "parameters/ParameterChangeFlags.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

/** Polls one parameter once per audio block and tells whether it changed since the last block.

    The audio side never reads parameters directly: it reads these records. The link groups hold
    both kinds (float and bool) through this common base. */
class ParameterReader
{
public:
    virtual ~ParameterReader() = default;

    /** Looks the parameter up by id and takes its current value. The first update after binding
        always reports a change. */
    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

    /** Polls the parameter; call once per block on the audio thread. A normalised value that is
        not a number (a misbehaving host) is read as 0, so it never reaches the signal path. */
    void update()
    {
        // The usual case, an unchanged value, is inline: the owners poll every reader per block.
        float polled;
        if (floatParameter != nullptr)
        {
            // A float parameter's normalised value is a pure function of the value it stores:
            // the same stored bits are the same normalised value, and only a new one is converted.
            // The conversion is the one the parameter's getValue makes, of the value loaded here.
            const float stored = floatParameter->get();
            const auto bits = bitsOf (stored);
            if (! forceUpdate && bits == storedBits)
            {
                changed = false;
                return;
            }
            storedBits = bits;
            polled = readableNormalised (floatParameter->convertTo0to1 (stored));
        }
        else
        {
            polled = readableNormalised (parameter->getValue());
        }

        if (! forceUpdate && polled == normalised)
        {
            changed = false;
            return;
        }

        takeChange (polled);
    }

    /** Recomputes the value in the parameter's units from the normalised value. */
    virtual void readValue() = 0;

    // What the poll of an unchanged value touches lies together, ahead of the rest.

    /** The polled parameter, not owned; set by bind. */
    juce::RangedAudioParameter* parameter = nullptr;

private:
    /** The parameter when it is the framework's plain float parameter (whose getValue converts
        the value it stores), else null: such a parameter is polled through its stored value. */
    const juce::AudioParameterFloat* floatParameter = nullptr;

    /** The bits of the stored value that the current normalised value was converted from. */
    std::uint32_t storedBits = 0;

    /** The next update reports a change whatever the value. */
    bool forceUpdate = true;

    ParameterChangeFlags::Link* changeLink = nullptr;

public:
    float normalised = 0.0f;

    /** The last update saw a new value. */
    bool changed = false;

    /** Makes the next update report a change whatever the value (on the audio thread). A table
        that polls the reader only when its parameter was set is told through the parameter's
        change link. */
    void forceNextUpdate();

    /** The change link of the bound parameter when it has one (a flagged parameter), else null. */
    ParameterChangeFlags::Link* getChangeLink() const { return changeLink; }

    /** Optional change callback, installed by the link groups only. */
    std::function<void()> onChange;

    /** When set, the next change runs no callback and clears the flag. Written by the audio thread
        and the message thread, hence atomic; the update consumes it with one exchange, so neither a
        set nor a clear made by the other thread is lost. */
    std::atomic<bool> suppressCallback { false };

    /** The normalised value that a suppression armed by the link groups is meant for: a change to
        any other value (a host or user move that raced with the link) still runs the callback. Not
        a number, as constructed, lets the flag suppress whatever change comes next. */
    std::atomic<float> suppressedNormalised { std::numeric_limits<float>::quiet_NaN() };

    /** Arms the suppression for the next change, to the given normalised value. Called by the link
        groups before they set the parameter, so the update cannot see the value first. */
    void suppressNextChangeTo (float expectedNormalised);

    /** The normalised value the parameter reports after being set to v: the float parameter snaps
        to its range, the switch keeps v as it is. */
    virtual float normalisedAfterSetting (float v) const = 0;

    float previousNormalised = 0.0f;

protected:
    ParameterReader() = default;

    /** Clamps the normalised value to 0..1, converts it to the parameter's units and snaps it. */
    float convertNormalised() const;

    /** Moves the current value into the previous one (called on a change, before readValue). */
    virtual void keepPreviousValue() = 0;

    /** The rest of update when the value changed (or an update is forced). */
    void takeChange (float v);

    static float readableNormalised (float v) { return std::isnan (v) ? 0.0f : v; }

    static std::uint32_t bitsOf (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

private:
    JUCE_DECLARE_NON_COPYABLE (ParameterReader)
};
