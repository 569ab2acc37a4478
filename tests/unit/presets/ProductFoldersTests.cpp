#include "presets/ProductFolders.h"

#include <gtest/gtest.h>

TEST (ProductFolders, PresetsFolderIsCreatedUnderDocuments)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto presets = Utils::getPresetsFolder();

    EXPECT_EQ (presets, documents.getChildFile ("Mervo engineering").getChildFile ("Korvendel").getChildFile ("Presets"));
    EXPECT_TRUE (presets.isDirectory());
    EXPECT_EQ (Utils::getDocumentsProductFolder(), presets.getParentDirectory());
}

TEST (ProductFolders, AnEmptyBaseGivesNoFolder)
{
    EXPECT_EQ (Utils::getProductFolder (juce::File()), juce::File());
}

TEST (ProductFolders, ModuleSearchStopsAtTheRootWithoutAProductFolder)
{
    // The test program itself lives in a build folder without the product name in any parent
    // (or with it, inside a checkout called so): either way the result is an ancestor.
    const auto found = Utils::findProductFolderFromModule();
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_TRUE (exe.isAChildOf (found));
    EXPECT_TRUE (found.isRoot() || found.getFileName().contains ("Korvendel"));
}
