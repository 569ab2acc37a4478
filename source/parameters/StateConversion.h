#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Conversions between a parameter-state tree ("STATE" with "PARAM" children carrying "id" and
    "value") and the JSON object form of the plug-in state and the user preset files. */
namespace Utils
{
/** For every "PARAM" child of tree, sets the property named by the child's "id" to its "value" (a
    void value, written as null, when the child has none). Other children are skipped; properties
    already in the object keep their places, new ones are appended. Children whose id is not a
    usable property name are skipped. */
void valueTreeToJSON (juce::DynamicObject& object, const juce::ValueTree& tree);

/** Appends to tree one "PARAM" child {id = name, value = copy of the value} for each property of
    object in its order, except "presetName". A null object does nothing. */
void jsonToValueTree (juce::ValueTree& tree, const juce::DynamicObject* object);
} // namespace Utils
