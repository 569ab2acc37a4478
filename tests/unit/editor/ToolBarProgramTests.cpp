// The host's program follows every preset change made in the editor.
#include "unit/helpers/ProgramChangeRecorder.h"
#include "unit/helpers/ToolBarTestFixture.h"
#include "presets/FactoryPresets.h"

#include <functional>

// Runs one list of preset changes in order on a single tool bar and, after each step, compares the
// processor's current program and the recorder's reports with the expected ones. Each step starts
// from the preset that the step before it left current, so moving, adding or removing a case can
// change the numbers expected after it. A built-in preset has its own id as its program, while a
// user preset has 0, the same as the default.
TEST_F (ToolBarTest, EveryPresetChangeInTheEditorReachesTheHostAsAProgramChange)
{
    showOnDesktop(); // the name field takes the keyboard focus
    ProgramChangeRecorder host (processor);
    int userPreset = 0;
    const auto chooseFromMenu = [this] (int builtInIndex) {
        const auto menu = toolBar->buildPresetsMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        // Items count from 0, so built-in 14 is item 16.
        for (int item = 0; it.next(); ++item)
            if (item == builtInIndex + 2) // after "User" and the separator
                it.getItem().action();
    };

    struct Case
    {
        const char* path;
        std::function<void()> change;
        bool reported;  // whether the current preset changed, so that the host is told
        int program;    // the host's program afterwards
    };
    const Case cases[] = {
        { "next arrow from default", [this] { click ("next"); }, true, 1 },
        { "previous arrow back to default", [this] { click ("previous"); }, true, 0 },
        { "previous arrow round to the last built-in", [this] { click ("previous"); }, true, numFactoryPresets },
        { "presets menu", [&] { chooseFromMenu (14); }, true, 14 },
        { "the same preset again from the menu", [&] { chooseFromMenu (14); }, true, 14 },
        { "switching to slot B keeps the preset", [this] { click ("stateB"); }, false, 14 },
        { "next arrow in slot B", [this] { click ("next"); }, true, 15 },
        { "back to slot A keeps the preset", [this] { click ("stateA"); }, false, 15 },
        { "copying the state keeps the preset", [this] { click ("copyState"); }, false, 15 },
        { "a changed knob keeps the preset", [this] { modifyParameters(); }, false, 15 },
        { "saved as a new user preset", [&] {
              toolBar->savePresetAs();
              nameEditor().setText ("Mine");
              toolBar->commitNewPresetName();
              // Read after the commit, when the new preset is the current one; the delete case
              // further down needs this id.
              userPreset = presets.getCurrentPresetId();
          }, true, 0 },
        { "a built-in preset after the user preset", [&] { chooseFromMenu (7); }, true, 7 },
        { "the user preset from its sub-menu", [&] {
              const auto menu = toolBar->buildPresetsMenu();
              juce::PopupMenu::MenuItemIterator it (menu);
              // The iterator stands before the first item until next() is called.
              it.next();
              juce::PopupMenu::MenuItemIterator user (*it.getItem().subMenu);
              user.next();
              user.getItem().action();
          }, true, 0 },
        { "saving the user preset keeps it", [this] { modifyParameters(); click ("save"); }, false, 0 },
        { "the user preset deleted", [&] { toolBar->deletePresetConfirmed (1, userPreset, "Mine"); }, true, 0 },
        { "next arrow after the delete", [this] { click ("next"); }, true, 1 },
    };

    for (const auto& c : cases)
    {
        // Emptied for each step, so that the size below counts this step's reports alone.
        host.programsReported.clear();
        c.change();
        EXPECT_EQ (processor.getCurrentProgram(), c.program) << c.path;
        if (c.reported)
        {
            // Fatal, so that back() is not reached with an empty list.
            ASSERT_EQ (host.programsReported.size(), 1u) << c.path;
            EXPECT_EQ (host.programsReported.back(), c.program) << c.path;
        }
        else
        {
            EXPECT_TRUE (host.programsReported.empty()) << c.path;
        }
    }
    // Shows that a user preset really was saved: program 0 alone could also mean the default.
    EXPECT_GT (userPreset, PresetsLibrary::firstUserId);
}
