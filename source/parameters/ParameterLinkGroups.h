#pragma once

#include "parameters/ParameterReader.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <list>
#include <unordered_map>

/** Pairs each shifter parameter with its counterpart in the other shifter and pushes values
    between them, copied or mirrored, through the host-notifying setter.

    The groups are built once while the processor is constructed and are read-only afterwards.
    Propagation runs on the audio thread (the readers' change callbacks, the realignment when a
    link switch changes) and on the message thread (the editor's copy-shifter command). */
class ParameterLinkGroups
{
public:
    /** Bits of the link modes. */
    enum LinkMode : juce::uint8
    {
        link = 1,
        reverseLink = 4,
        panLink = 8
    };

    /** The two readers, one per module, of the same parameter. */
    struct LinkGroup
    {
        /** Module 1's reader first, then module 2's. */
        std::list<ParameterReader*> readers;

        /** The link-mode bits under which this group mirrors (1 - v) instead of copying. */
        juce::uint8 mirrorMask = 0;

        void add (ParameterReader* reader, juce::uint8 mask);
        bool contains (const ParameterReader* reader) const;

        /** Sets every other reader's parameter to the source parameter's current value (mirrored
            when the modes hit the mirror mask); under pan link alone, unmirrored groups stay. */
        void propagate (ParameterReader& source, juce::uint8 modes);
    };

    ParameterLinkGroups() = default;

    /** Appends the reader to the group under the key (created when absent), sets the group's mask
        and installs the link callback as the reader's change callback. */
    void addReader (int key, ParameterReader* reader, juce::uint8 mask);

    /** The link callback: propagates the reader's change under the current link modes. */
    void onReaderChanged (LinkGroup& group, ParameterReader& reader);

    /** Propagates from the group that holds the reader; nothing when no group holds it. */
    void propagateFrom (ParameterReader* reader, juce::uint8 modes);

    /** The first group, in the map's iteration order, that holds the reader, or null. */
    LinkGroup* findGroup (const ParameterReader* reader);

    void setLinkModes (juce::uint8 modes) { linkModes.store (modes); }
    juce::uint8 getLinkModes() const { return linkModes.load(); }

    /** Key = a reader's registration position within its module (0 to 10). */
    std::unordered_map<int, LinkGroup> groups;

    /** Written by the audio thread once per block in which a link switch changed; read by the
        callbacks. Atomic, as the message thread may read it too. */
    std::atomic<juce::uint8> linkModes { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE (ParameterLinkGroups)
};
