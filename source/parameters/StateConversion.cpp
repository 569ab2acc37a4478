#include "parameters/StateConversion.h"

#include "utilities/SharedConstants.h"

#include <cmath>

namespace Utils
{
void valueTreeToJSON (juce::DynamicObject& object, const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        if (! child.hasType (StateIds::PARAM))
            continue;

        const auto id = child.getProperty (StateIds::id).toString();
        if (id.isEmpty())
            continue;

        object.setProperty (juce::Identifier (id), child.getProperty (StateIds::value));
    }
}

void jsonToValueTree (juce::ValueTree& tree, const juce::DynamicObject* object)
{
    if (object == nullptr)
        return;

    const auto& properties = const_cast<juce::DynamicObject*> (object)->getProperties();

    for (int i = 0; i < properties.size(); ++i)
    {
        const auto name = properties.getName (i);
        if (name == StateIds::presetName)
            continue;

        juce::ValueTree child (StateIds::PARAM);
        child.setProperty (StateIds::id, name.toString(), nullptr);
        if (const auto& value = properties.getValueAt (i); isFiniteValue (value))
            child.setProperty (StateIds::value, value.clone(), nullptr);
        tree.appendChild (child, nullptr);
    }
}

bool isFiniteValue (const juce::var& value)
{
    // The parameter state converts a stored value with var's conversion to float, which goes
    // through double; a finite double beyond float's range becomes an infinity there, which the
    // parameter's range still clamps to its end.
    return std::isfinite (static_cast<double> (value));
}

void removeNonFiniteValues (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasType (StateIds::PARAM) && child.hasProperty (StateIds::value)
            && ! isFiniteValue (child.getProperty (StateIds::value)))
            child.removeProperty (StateIds::value, nullptr);
}
} // namespace Utils
