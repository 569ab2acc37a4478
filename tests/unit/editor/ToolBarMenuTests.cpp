/*
 * Checks the tool bar's two popup menus, mostly as data: a menu is built, flattened into a list of
 * entries, and its items are compared or their actions called directly without opening anything.
 * The actions lead either to callbacks assigned on the tool bar or to the preset manager, whose
 * current id and modified flag show the effect. Menus are snapshots, so a test that changes the
 * scale, the presets or the update state builds a new one. The last test opens the menus on
 * screen, which needs the message loop.
 */
#include "unit/helpers/ToolBarTestFixture.h"
#include "presets/FactoryPresets.h"

namespace
{
/** One menu entry as data. */
struct Entry
{
    juce::String text;
    bool separator = false, header = false, enabled = false, ticked = false;
    std::function<void()> action;
    // Points into the menu that was read, so that menu must outlive the entry wherever this is
    // followed.
    const juce::PopupMenu* subMenu = nullptr;
};

std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    // The iterator stays on the top level here; a submenu arrives as a single item and is read by
    // a second call on its subMenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.isSeparator, item.isSectionHeader, item.isEnabled, item.isTicked,
                             item.action, item.subMenu.get() });
    }
    return entries;
}
} // namespace

TEST_F (ToolBarTest, OptionsMenuListsResizeUpdateCheckGuideAndAbout)
{
    const auto entries = entriesOf (toolBar->buildOptionsMenu());
    // The positions matter to the other tests as well: 1 to 4 are the scales, 6 is the update
    // check, 8 the guide and 9 About. An inserted item shifts them all.
    ASSERT_EQ (entries.size(), 10u);

    struct Expected { const char* text; bool separator, header, enabled; };
    const Expected expected[] = {
        { "Resize", false, true, false }, { "75%", false, false, true }, { "100%", false, false, true },
        { "125%", false, false, true }, { "150%", false, false, true }, { "", true, false, true },
        { "Check for updates...", false, false, true }, { "", true, false, true },
        { "User guide", false, false, true }, { "About", false, false, true },
    };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].text, expected[i].text) << i;
        EXPECT_EQ (entries[i].separator, expected[i].separator) << i;
        EXPECT_EQ (entries[i].header, expected[i].header) << i;
        // The enabled flag is compared only for items that can be chosen; its value in the header
        // and separator rows is not used.
        if (! entries[i].separator && ! entries[i].header)
        {
            EXPECT_EQ (entries[i].enabled, expected[i].enabled) << i;
        }
    }
}

TEST_F (ToolBarTest, ResizeItemIsTickedOnlyAtExactlyTheCurrentScale)
{
    struct Case { float scale; int tickedIndex; };
    // An index of -1 matches none of the items 1 to 4, so a scale of 1.1 expects no tick at all,
    // not one at the nearest step.
    const Case cases[] = { { 1.0f, 2 }, { 0.75f, 1 }, { 1.25f, 3 }, { 1.5f, 4 }, { 1.1f, -1 } };

    for (const auto& c : cases)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (c.scale);
        const auto entries = entriesOf (toolBar->buildOptionsMenu());
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ (entries[(size_t) i].ticked, i == c.tickedIndex) << c.scale << " item " << i;
        EXPECT_FALSE (entries[6].ticked);
    }
}

TEST_F (ToolBarTest, OptionsMenuActionsReachTheEditorCallbacks)
{
    std::vector<float> scales;
    int checks = 0, abouts = 0;

    // Unassigned callbacks: the items do nothing.
    for (auto& entry : entriesOf (toolBar->buildOptionsMenu()))
        if (entry.action && entry.text != "User guide")
            entry.action();

    // Calling an empty std::function throws, so the pass above also shows that the actions test
    // their callback first. The user guide is left out there because its default handlers would
    // act for real.
    toolBar->onScaleChange = [&scales] (float scale) { scales.push_back (scale); };
    toolBar->onCheckForUpdates = [&checks] { ++checks; };
    toolBar->onAbout = [&abouts] { ++abouts; };

    const auto entries = entriesOf (toolBar->buildOptionsMenu());
    for (int i = 1; i <= 4; ++i)
        entries[(size_t) i].action();
    EXPECT_EQ (scales, (std::vector<float> { 0.75f, 1.0f, 1.25f, 1.5f }));

    entries[6].action();
    entries[9].action();
    EXPECT_EQ (checks, 1);
    EXPECT_EQ (abouts, 1);

    int guideRequests = 0;
    // The alert is counted instead of shown. The temporary folder is expected to hold no
    // userguide.pdf; if it did, the guide would be opened and the count would stay at 0.
    toolBar->userGuide.showAlert = [&guideRequests] (const juce::MessageBoxOptions&) { ++guideRequests; };
    toolBar->userGuide.findFolder = [] { return juce::File::getSpecialLocation (juce::File::tempDirectory); };
    entries[8].action();
    EXPECT_EQ (guideRequests, 1);
}

TEST_F (ToolBarTest, CheckForUpdatesIsDisabledWhileACheckRuns)
{
    toolBar->setCheckingForUpdates (true);
    EXPECT_FALSE (entriesOf (toolBar->buildOptionsMenu())[6].enabled);
    toolBar->setCheckingForUpdates (false);
    EXPECT_TRUE (entriesOf (toolBar->buildOptionsMenu())[6].enabled);
}

TEST_F (ToolBarTest, MenuActionsAfterTheToolBarIsGoneDoNothing)
{
    // One flag serves all five callbacks, since a single call to any of them is already a failure.
    bool editorReached = false;
    toolBar->onScaleChange = [&editorReached] (float) { editorReached = true; };
    toolBar->onCheckForUpdates = [&editorReached] { editorReached = true; };
    toolBar->onAbout = [&editorReached] { editorReached = true; };
    toolBar->userGuide.showAlert = [&editorReached] (const juce::MessageBoxOptions&) { editorReached = true; };
    toolBar->userGuide.openFile = [&editorReached] (const juce::File&) { return editorReached = true; };

    addUserPreset ("Left behind");
    // Both menus are built while the tool bar exists and kept past its reset, as happens when a
    // menu is still open while the editor closes. Their actions must notice that the tool bar is
    // gone.
    const auto options = toolBar->buildOptionsMenu();
    const auto presetMenu = toolBar->buildPresetsMenu();
    toolBar.reset();

    for (auto& entry : entriesOf (options))
        if (entry.action)
            entry.action();

    // The true makes the iterator enter submenus, so the action of the user preset "Left behind"
    // is called too.
    for (juce::PopupMenu::MenuItemIterator it (presetMenu, true); it.next();)
        if (it.getItem().action)
            it.getItem().action();

    EXPECT_FALSE (editorReached);
    EXPECT_EQ (presets.getCurrentPresetId(), 0);
}

TEST_F (ToolBarTest, PresetsMenuHasTheUserSubMenuThenTheBuiltInList)
{
    // Kept in a variable because the entries point to its submenu, which is read further down.
    const auto emptyMenu = toolBar->buildPresetsMenu();
    const auto emptyUser = entriesOf (emptyMenu);
    // One submenu, one separator and 41 built-in presets make 43, so built-in preset i sits at
    // index i + 2.
    ASSERT_EQ (emptyUser.size(), 43u);
    EXPECT_EQ (emptyUser[0].text, "User");
    EXPECT_TRUE (emptyUser[0].enabled);
    ASSERT_NE (emptyUser[0].subMenu, nullptr);
    EXPECT_EQ (emptyUser[0].subMenu->getNumItems(), 0);
    EXPECT_TRUE (emptyUser[1].separator);

    const auto& builtIn = presets.getFactoryPresets();
    ASSERT_EQ (builtIn.size(), static_cast<size_t> (numFactoryPresets + 1));
    EXPECT_EQ (emptyUser[2].text, "default");
    for (size_t i = 0; i < builtIn.size(); ++i)
    {
        EXPECT_EQ (emptyUser[i + 2].text, builtIn[i].name) << i;
        EXPECT_TRUE (emptyUser[i + 2].enabled);
        EXPECT_FALSE (emptyUser[i + 2].ticked) << "not even the current preset is marked";
    }

    const int first = addUserPreset ("First");
    const int second = addUserPreset ("Second");
    presets.selectPreset (second, true);

    const auto menu = toolBar->buildPresetsMenu();
    const auto entries = entriesOf (menu);
    const auto userEntries = entriesOf (*entries[0].subMenu);
    ASSERT_EQ (userEntries.size(), 2u);
    EXPECT_EQ (userEntries[0].text, "First");
    EXPECT_EQ (userEntries[1].text, "Second");
    EXPECT_FALSE (userEntries[1].ticked);

    // Items select their preset with its state applied.
    modifyParameters();
    // The parameters were changed just before, so a cleared modified flag shows that the preset
    // was really loaded again and not merely selected.
    userEntries[0].action();
    EXPECT_EQ (presets.getCurrentPresetId(), first);
    EXPECT_FALSE (presets.isModified());
    EXPECT_EQ (presetText(), "First");

    // The 2 skips the submenu and the separator: index 9 is built-in preset 7, whose id is 7 as
    // well.
    entries[2 + 7].action();
    EXPECT_EQ (presets.getCurrentPresetId(), 7);
    EXPECT_EQ (presetText(), builtIn[7].name);
}

TEST_F (ToolBarTest, MenusOpenOnScreenFromTheirButtons)
{
    showOnDesktop();

    // The open menu is the modal component. Look right after the click: other test programs on
    // the same X server may take the focus, and a menu closes itself once its process lost it
    // (checked 50 ms after it opened at the earliest).
    const auto openMenu = []() -> juce::Component*
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        // Index 0 is the modal component in front, the most recently opened one.
        return manager->getNumModalComponents() > 0 ? manager->getModalComponent (0) : nullptr;
    };

    struct Case { const char* button; int minimumWidth; };
    // The preset menu has to be at least 400 wide; for the other one a width of 1 only asks that
    // it is not empty.
    const Case cases[] = { { "preset", 400 }, { "menu", 1 } };

    for (const auto& c : cases)
    {
        button (c.button).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return openMenu() != nullptr; })) << c.button;
        EXPECT_TRUE (openMenu()->isOnDesktop()) << c.button;
        EXPECT_GE (openMenu()->getWidth(), c.minimumWidth) << c.button;
        // A dialog would be modal too, so this makes sure that the click opened a menu.
        EXPECT_EQ (dynamic_cast<juce::AlertWindow*> (openMenu()), nullptr);
        // The menu has to be gone before the next round, or openMenu() would report the old one as
        // the new.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([&] { return openMenu() == nullptr; })) << c.button;
    }

    // A menu still open when the tool bar goes away closes without reaching it.
    button ("preset").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return openMenu() != nullptr; }));
    toolBar.reset();
    pump (20);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([&] { return openMenu() == nullptr; }));
    EXPECT_EQ (presets.getCurrentPresetId(), 0);
}
