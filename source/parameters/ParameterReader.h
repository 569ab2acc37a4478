#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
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
        const auto v = parameter->getValue();
        const auto polled = std::isnan (v) ? 0.0f : v;

        if (! forceUpdate && polled == normalised)
        {
            changed = false;
            return;
        }

        takeChange (polled);
    }

    /** Recomputes the value in the parameter's units from the normalised value. */
    virtual void readValue() = 0;

    /** The last update saw a new value. */
    bool changed = false;

    /** The polled parameter, not owned; set by bind. */
    juce::RangedAudioParameter* parameter = nullptr;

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

    float normalised = 0.0f;
    float previousNormalised = 0.0f;

    /** The next update reports a change whatever the value. */
    bool forceUpdate = true;

protected:
    ParameterReader() = default;

    /** Clamps the normalised value to 0..1, converts it to the parameter's units and snaps it. */
    float convertNormalised() const;

    /** Moves the current value into the previous one (called on a change, before readValue). */
    virtual void keepPreviousValue() = 0;

    /** The rest of update when the value changed (or an update is forced). */
    void takeChange (float v);

private:
    JUCE_DECLARE_NON_COPYABLE (ParameterReader)
};
