#include "parameters/StateConversion.h"

#include "utilities/SharedConstants.h"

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
        child.setProperty (StateIds::value, properties.getValueAt (i).clone(), nullptr);
        tree.appendChild (child, nullptr);
    }
}
} // namespace Utils
