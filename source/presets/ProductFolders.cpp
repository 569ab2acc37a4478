/*
 * Builds the product's folder paths one level at a time from a base folder, and separately
 * searches upwards from the running module.
 */
#include "presets/ProductFolders.h"

#include "platform/SystemFolders.h"
#include "utilities/SharedConstants.h"

namespace Utils
{
namespace
{
juce::File createdChild (const juce::File& parent, const char* name)
{
    auto child = parent.getChildFile (name);
    // A plain file of this name also counts as existing, and the path is returned even when
    // creation fails.
    if (! child.exists())
        child.createDirectory();
    return child;
}
} // namespace

juce::File getProductFolder (const juce::File& base)
{
    if (base == juce::File())
        return {};

    return createdChild (createdChild (base, makerName), productName);
}

juce::File getDocumentsProductFolder()
{
    return getProductFolder (SystemFolders::getDocumentsFolder());
}

juce::File getPresetsFolder()
{
    const auto product = getDocumentsProductFolder();
    if (product == juce::File())
        return {};

    return createdChild (product, "Presets");
}

juce::File findProductFolderFromModule()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    // The root is its own parent, so without the isRoot test a path lacking the name would loop
    // forever.
    while (! folder.isRoot() && ! folder.getFileName().contains (productName))
        folder = folder.getParentDirectory();

    return folder;
}
} // namespace Utils
