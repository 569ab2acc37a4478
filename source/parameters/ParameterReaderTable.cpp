/*
 * Gives entry i bit i of the change flags when binding, and sorts bits raised while an update is
 * walking the table.
 */
#include "parameters/ParameterReaderTable.h"

ParameterReaderTable::ParameterReaderTable (std::initializer_list<Entry> list) : entries (list)
{
    jassert (entries.size() <= static_cast<size_t> (ParameterChangeFlags::maximumFlags));
}

ParameterReaderTable::~ParameterReaderTable()
{
    for (auto* link : attachedLinks)
        link->detach();
}

void ParameterReaderTable::bind (juce::AudioProcessorValueTreeState& state, const juce::String& idSuffix)
{
    std::uint32_t all = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto* reader = entries[i].reader;
        reader->bind (state, juce::String (entries[i].id) + idSuffix);

        const auto bit = std::uint32_t { 1 } << i;
        all |= bit;
        auto* link = reader->getChangeLink();
        // A link that is missing or already attached elsewhere cannot raise this table's bit, so
        // its reader is polled every time.
        if (link != nullptr && link->attach (changeFlags, static_cast<int> (i)))
            attachedLinks.push_back (link);
        else
            pollEveryTime |= bit;
    }

    // The first update polls every reader.
    changeFlags.raise (all);
}

std::uint32_t ParameterReaderTable::takeChangeOf (int index, std::uint32_t pending)
{
    const auto bit = std::uint32_t { 1 } << index;
    changedLastTime |= bit;

    // Bits above index: for 2, bit is 4 and later is ~7. For 31 the shift wraps to 0, leaving
    // none.
    const auto later = ~((bit << 1) - 1);
    const auto raised = changeFlags.take();
    // Put back for the next update, since the walk only moves forward.
    if ((raised & ~later) != 0)
        changeFlags.raise (raised & ~later);
    return pending | (raised & later);
}
