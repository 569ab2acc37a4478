#include "parameters/ParameterLinkGroups.h"

#include <algorithm>

void ParameterLinkGroups::LinkGroup::add (ParameterReader* reader, juce::uint8 mask)
{
    readers.push_back (reader);
    mirrorMask = mask;
}

bool ParameterLinkGroups::LinkGroup::contains (const ParameterReader* reader) const
{
    return std::find (readers.begin(), readers.end(), reader) != readers.end();
}

void ParameterLinkGroups::LinkGroup::propagate (ParameterReader& source, juce::uint8 modes)
{
    const bool mirrored = (modes & mirrorMask) != 0;
    const bool copied = (modes & (link | reverseLink)) != 0;

    if (! mirrored && ! copied)
        return;

    for (auto* target : readers)
    {
        if (target == &source)
            continue;

        // Read at the moment of propagation, not the source reader's value of its last update.
        const float v = source.parameter->getValue();
        const float newValue = mirrored ? 0.5f - (v - 0.5f) : v;

        // Only a set that really moves the target may suppress the target's next change: a set
        // to the value it already holds produces no change, and a flag left standing would
        // swallow the target's next change of its own.
        const float expected = target->normalisedAfterSetting (newValue);
        if (expected != target->parameter->getValue())
            target->suppressNextChangeTo (expected);

        target->parameter->setValueNotifyingHost (newValue);
    }
}

void ParameterLinkGroups::addReader (int key, ParameterReader* reader, juce::uint8 mask)
{
    auto& group = groups[key]; // map nodes stay where they are, so the callback may keep a reference
    group.add (reader, mask);
    reader->onChange = [this, &group, reader] { onReaderChanged (group, *reader); };
}

void ParameterLinkGroups::onReaderChanged (LinkGroup& group, ParameterReader& reader)
{
    const auto modes = getLinkModes();
    if (modes != 0)
        group.propagate (reader, modes);
}

ParameterLinkGroups::LinkGroup* ParameterLinkGroups::findGroup (const ParameterReader* reader)
{
    for (auto& [key, group] : groups)
        if (group.contains (reader))
            return &group;

    return nullptr;
}

void ParameterLinkGroups::propagateFrom (ParameterReader* reader, juce::uint8 modes)
{
    if (auto* group = findGroup (reader))
        group->propagate (*reader, modes);
}
