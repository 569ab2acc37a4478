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
    object in its order, except "presetName". A value that is not a finite number is left out, so
    that child has no "value" and its parameter takes its default, as for a missing one. A null
    object does nothing. */
void jsonToValueTree (juce::ValueTree& tree, const juce::DynamicObject* object);

/** Whether a stored value reads as a finite number the way the parameter state reads it (a text
    as a decimal number, so "NaN", "inf" and "-inf" do not; a boolean as 0 or 1; anything else that
    is no number, JSON null included, as 0). A finite value out of a parameter's range is still
    finite: the parameter clamps it. */
bool isFiniteValue (const juce::var& value);

/** Removes the "value" of every "PARAM" child of tree whose value is not a finite number, so that
    applying the tree gives those parameters their defaults instead of a value that is no number. */
void removeNonFiniteValues (juce::ValueTree& tree);
} // namespace Utils
