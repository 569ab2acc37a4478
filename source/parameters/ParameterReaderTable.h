#pragma once

#include "parameters/ParameterReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <vector>

/** The parameter readers of one owner (the processor, a shifter module) in one list, each with
    the id of its parameter and what its link-group registration needs, in the order in which the
    owner updates them. Binding and updating both walk the list, so that a new parameter needs one
    entry here besides its layout entry. */
class ParameterReaderTable
{
public:
    struct Entry
    {
        /** The parameter's id, or the prefix to which the owner appends its suffix. */
        const char* id;

        ParameterReader* reader;

        /** The link modes under which the reader's link group mirrors the value (shifter modules). */
        juce::uint8 mirrorMask = 0;
    };

    ParameterReaderTable (std::initializer_list<Entry> entries);

    /** Binds every reader, in table order, to the parameter whose id is its entry's id followed by
        the suffix. */
    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& idSuffix = {}) const;

    /** Updates every reader, in table order. Once per block, on the audio thread. */
    void update() const
    {
        for (const auto* entry = begin(), *last = end(); entry != last; ++entry)
            entry->reader->update();
    }

    const Entry* begin() const { return entries.data(); }
    const Entry* end() const { return entries.data() + entries.size(); }
    int size() const { return static_cast<int> (entries.size()); }

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (ParameterReaderTable)
};
