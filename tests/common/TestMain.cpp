// The main function of every test program: scratch folders first, then JUCE, then the tests.
#include "common/ChildRoles.h"
#include "common/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // A child run of one of our own tests works in the scratch folders it inherits.
    if (const auto childResult = ChildRoles::runIfRequested (argc, argv))
        return *childResult;

    TestEnvironment::setUpScratchFolders();
    TestEnvironment::installTolerantXErrorHandler();
    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    TestEnvironment::removeScratchFolders();
    return result;
}
