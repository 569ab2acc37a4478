/*
 * Changes presets from a second thread while the tool bar lives on the message thread. Refreshes
 * wait for the message loop, so each test decides by when it pumps whether one is shown, still
 * pending or outlived by its tool bar.
 */
#include "unit/helpers/ToolBarTestFixture.h"
#include "presets/FactoryPresets.h"

#include <atomic>
#include <thread>

TEST_F (ToolBarTest, AChangeFromAHostThreadIsShownLaterOnTheMessageThread)
{
    const auto name = presets.getFactoryPresets()[5].name;
    std::thread host ([this] { presets.selectPreset (5, true); });
    // Joined without pumping, so the change is complete but its refresh is still waiting.
    host.join();

    EXPECT_EQ (presetText(), "default") << "the host thread must not touch the components";
    EXPECT_TRUE (pumpUntil ([&] { return presetText() == name; }));
}

TEST_F (ToolBarTest, APendingRefreshDiesWithTheToolBar)
{
    std::thread host ([this] { presets.selectPreset (9, true); });
    host.join();

    // Destroyed before the pump, so the waiting refresh is delivered with its tool bar gone.
    toolBar.reset();
    pump (50);

    // A program change with the editor closed changes the preset and reaches no tool bar.
    presets.selectPreset (3, true);
    EXPECT_EQ (presets.getCurrentPresetId(), 3);
}

TEST_F (ToolBarTest, ToolBarsComeAndGoWhileAHostThreadChangesPresets)
{
    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };

    std::thread host ([&]
                      {
                          for (int i = 0; ! stop.load(); ++i)
                          {
                              // Steps through every id from 0 to numFactoryPresets and passes
                              // false on each third change.
                              presets.selectPreset (i % (numFactoryPresets + 1), (i % 3) != 0);
                              presets.setModified ((i % 2) == 0);
                              ++changes;
                          }
                      });

    for (int round = 0; round < 300; ++round)
    {
        toolBar = makeToolBar();
        if (round % 3 == 0)
            pump (1);
        toolBar.reset();
    }

    // Set before the join, or the host loop would never end.
    stop = true;
    host.join();
    pump (20);
    EXPECT_GT (changes.load(), 0);

    // The last tool bar left the library without a callback: a change now reaches nobody.
    presets.selectPreset (1, true);
    toolBar = makeToolBar();
    EXPECT_EQ (presetText(), presets.getFactoryPresets()[1].name);
}
