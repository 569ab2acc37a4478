#pragma once

#include "common/TestEnvironment.h"
#include "platform/SystemFolders.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

/** A test with a private folder of its own, named after the test, inside the process's scratch
    folder: for tests of files and locks that must not meet another test's. */
class ScratchFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File (juce::String (TestEnvironment::scratchRoot()))
                     .getChildFile (::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE (SystemFolders::createPrivateFolder (folder));
    }

    juce::File folder;
};
