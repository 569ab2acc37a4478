#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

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
    void update();

    /** Recomputes the value in the parameter's units from the normalised value. */
    virtual void readValue() = 0;

    /** The last update saw a new value. */
    bool changed = false;

    /** The polled parameter, not owned; set by bind. */
    juce::RangedAudioParameter* parameter = nullptr;

    /** Optional change callback, installed by the link groups only. */
    std::function<void()> onChange;

    /** When set, the next change runs no callback and clears the flag. Written by the audio thread
        and the message thread, hence atomic. */
    std::atomic<bool> suppressCallback { false };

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

private:
    JUCE_DECLARE_NON_COPYABLE (ParameterReader)
};
