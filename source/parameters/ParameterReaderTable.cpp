#include "parameters/ParameterReaderTable.h"

ParameterReaderTable::ParameterReaderTable (std::initializer_list<Entry> list) : entries (list)
{
}

void ParameterReaderTable::bind (juce::AudioProcessorValueTreeState& state, const juce::String& idSuffix) const
{
    for (const auto& entry : entries)
        entry.reader->bind (state, juce::String (entry.id) + idSuffix);
}
