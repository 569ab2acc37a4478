#pragma once

#include "parameters/ParameterChangeFlags.h"
#include "parameters/ParameterReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

/** The parameter readers of one owner (the processor, a shifter module) in one list, each with
    the id of its parameter and what its link-group registration needs, in the order in which the
    owner updates them. Binding and updating both walk the list, so that a new parameter needs one
    entry here besides its layout entry.

    A flagged parameter raises its bit in the table's change flags whenever it is set, and the
    update polls only those readers, the ones that changed in the last update (so that they report
    no change again) and the readers of any other parameter, which are polled every time. Each
    reader sees exactly what polling it would show. The parameters and readers must outlive the
    table, which detaches from the parameters when it goes. */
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
    ~ParameterReaderTable();

    /** Binds every reader, in table order, to the parameter whose id is its entry's id followed by
        the suffix, and attaches the table to the flagged parameters. Once, on the message thread. */
    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& idSuffix = {});

    /** Updates the readers, in table order, as updating every one would. Once per block, on the
        audio thread. */
    void update()
    {
        auto pending = changeFlags.take() | pollEveryTime | changedLastTime;
        changedLastTime = 0;
        while (pending != 0)
        {
            const int index = lowestBit (pending);
            pending &= pending - 1;
            auto* reader = entries[static_cast<size_t> (index)].reader;
            reader->update();
            if (reader->changed)
                pending = takeChangeOf (index, pending);
        }
    }

    const Entry* begin() const { return entries.data(); }
    const Entry* end() const { return entries.data() + entries.size(); }
    int size() const { return static_cast<int> (entries.size()); }

private:
    std::vector<Entry> entries;

    // Raised by the flagged parameters; the readers of the others are polled every time.
    ParameterChangeFlags changeFlags;
    std::uint32_t pollEveryTime = 0;
    std::uint32_t changedLastTime = 0;

    // The links the table attached, detached when it goes.
    std::vector<ParameterChangeFlags::Link*> attachedLinks;

    // The index of the lowest raised bit (bits is not 0); C++17 has no standard spelling of it.
    static int lowestBit (std::uint32_t bits) { return __builtin_ctz (bits); }

    /** After reader `index` changed: it is polled again next time, and a parameter that its change
        callback set is seen now when its reader comes later in the table, next time otherwise. */
    std::uint32_t takeChangeOf (int index, std::uint32_t pending);

    JUCE_DECLARE_NON_COPYABLE (ParameterReaderTable)
};
