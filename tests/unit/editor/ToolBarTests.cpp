/*
 * Checks the tool bar from the outside: its layout and look, then what its buttons do to the
 * preset library, the A/B slots and the shifters' parameters. The tests find the controls by
 * component ID, click them and compare the library, the parameters and the displayed text
 * afterwards. The fixture is built anew for each test, so state carries over only between the
 * steps within one test, where the order of the clicks matters.
 */
#include "editor/MainLookAndFeel.h"
#include "unit/helpers/ToolBarTestFixture.h"
#include "presets/FactoryPresets.h"

TEST_F (ToolBarTest, ControlsSitAtTheirPositionsAtTheEditorWidth)
{
    struct Case { const char* id; int x, width; };
    const Case cases[] = {
        { "previous", 1, 22 }, { "next", 23, 22 }, { "preset", 47, 400 }, { "save", 448, 22 },
        { "saveAs", 471, 22 }, { "delete", 494, 22 }, { "copy1To2", 560, 22 }, { "copy2To1", 583, 22 },
        { "stateA", 627, 22 }, { "copyState", 649, 22 }, { "stateB", 671, 22 }, { "menu", 1028, 22 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (control (c.id).getBounds(), juce::Rectangle<int> (c.x, 1, c.width, 22)) << c.id;
        EXPECT_TRUE (control (c.id).isVisible()) << c.id;
    }

    // The name field lies exactly over the preset button and stays hidden until a name is to be
    // typed.
    EXPECT_EQ (nameEditor().getBounds(), control ("preset").getBounds());
    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_FALSE (control ("update").isVisible());

    // Only the menu button follows the right edge; below 715 pixels it overlaps state B.
    toolBar->setBounds (0, 0, 700, 24);
    // The button is 22 wide, so it starts at 700 - 22 = 678, inside state B's span of 671 to 693.
    EXPECT_EQ (control ("menu").getX(), 678);
    EXPECT_EQ (control ("stateB").getX(), 671);
}

TEST_F (ToolBarTest, ChildrenAreStackedInTheirOrderWithTheUpdateNoticeOnTop)
{
    // Listed from back to front, as JUCE numbers children: the name field comes after the preset
    // button and so covers it when shown.
    const char* order[] = { "menu", "preset", "presetName", "previous", "next", "save", "saveAs", "delete",
                            "copy1To2", "copy2To1", "stateA", "stateB", "copyState", "update" };
    // Fatal, because getChildComponent returns null past the last child and the loop would
    // dereference it.
    ASSERT_EQ (toolBar->getNumChildComponents(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (toolBar->getChildComponent (i)->getComponentID(), order[i]);
}

TEST_F (ToolBarTest, IconsAndTooltipsOfTheButtons)
{
    struct Case { const char* id; int icon; const char* tooltip; };
    // The icon and tooltip of copyState are those for slot A being current; they change with the
    // slot.
    const Case cases[] = {
        { "menu", 14, "" }, { "previous", 3, "" }, { "next", 4, "" }, { "save", 5, "Save preset" },
        { "saveAs", 6, "Save preset as..." }, { "delete", 7, "Delete preset" },
        { "copy1To2", 8, "Copy shifter 1 to shifter 2" }, { "copy2To1", 9, "Copy shifter 2 to shifter 1" },
        { "stateA", 10, "Switch to state A" }, { "stateB", 11, "Switch to state B" },
        { "copyState", 12, "Copy A to B" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (iconButton (c.id).getIconIndex(), c.icon) << c.id;
        EXPECT_EQ (iconButton (c.id).getTooltip(), c.tooltip) << c.id;
    }

    EXPECT_EQ (button ("preset").getTooltip(), "");
}

TEST_F (ToolBarTest, TheNameFieldIsBoldWithSideBordersOnly)
{
    // BorderSize takes top, left, bottom, right: 4 pixels at each side, none above or below.
    EXPECT_EQ (nameEditor().getBorder(), juce::BorderSize<int> (0, 4, 0, 4));
    EXPECT_TRUE (nameEditor().getFont().isBold());
    EXPECT_FALSE (nameEditor().getFont().isItalic());
    EXPECT_FALSE (nameEditor().isMultiLine());
}

TEST_F (ToolBarTest, PaintsTheBarNearBlack)
{
    // The image starts out transparent, so an opaque pixel must come from paint(). Calling paint()
    // directly leaves the child controls out.
    juce::Image image (juce::Image::ARGB, editorWidth, 24, true);
    juce::Graphics g (image);
    toolBar->paint (g);
    // x = 530 lies in the gap between the delete button, which ends at 516, and the first copy
    // button at 560.
    EXPECT_EQ (image.getPixelAt (530, 12).getARGB(), 0xff080808u);
    EXPECT_EQ (image.getPixelAt (0, 23).getARGB(), 0xff080808u);
}

TEST_F (ToolBarTest, DisplayShowsThePresetAndEnablesSaveAndDeleteForUserPresets)
{
    const auto builtInName = presets.getFactoryPresets()[5].name;

    // The arrangement and the expected text are functions so that they run when their case's turn
    // comes, not while the table is built. The default case arranges nothing and therefore has to
    // stay first.
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::function<juce::String()> expectedText;
        bool userCommands;
    };

    const Case cases[] = {
        { "default", [] {}, [] { return juce::String ("default"); }, false },
        { "built-in", [this] { presets.selectPreset (5, true); }, [&] { return builtInName; }, false },
        { "user", [this] { presets.selectPreset (addUserPreset ("Mine"), true); }, [] { return juce::String ("Mine"); }, true },
        { "user modified",
          [this]
          {
              // Select first, then modify: selecting a preset clears the modified mark.
              presets.selectPreset (addUserPreset ("Tweaked"), true);
              modifyParameters();
          },
          [] { return juce::String ("Tweaked *"); },
          true },
        { "built-in modified",
          [this]
          {
              presets.selectPreset (5, true);
              modifyParameters();
          },
          [&] { return builtInName + " *"; },
          false },
    };

    for (const auto& c : cases)
    {
        c.arrange();
        EXPECT_EQ (presetText(), c.expectedText()) << c.what;
        // Save and delete depend on the kind of preset, not on the mark: a modified built-in still
        // has both disabled.
        EXPECT_EQ (button ("save").isEnabled(), c.userCommands) << c.what;
        EXPECT_EQ (button ("delete").isEnabled(), c.userCommands) << c.what;
        EXPECT_TRUE (button ("saveAs").isEnabled()) << c.what;
    }

    // Selecting the preset again takes the mark away.
    presets.selectPreset (5, true);
    EXPECT_EQ (presetText(), builtInName);
}

TEST_F (ToolBarTest, PreviousAndNextStepThroughTheRing)
{
    // The ring runs from 0, the default, to numFactoryPresets, so one step back from 0 lands on
    // the last built-in.
    click ("previous");
    EXPECT_EQ (presets.getCurrentPresetId(), numFactoryPresets);
    EXPECT_EQ (presetText(), presets.getFactoryPresets()[numFactoryPresets].name);

    click ("next");
    EXPECT_EQ (presets.getCurrentPresetId(), 0);
    click ("next");
    EXPECT_EQ (presets.getCurrentPresetId(), 1);
    EXPECT_EQ (presetText(), presets.getFactoryPresets()[1].name);
}

TEST_F (ToolBarTest, StateButtonsSwitchSlotsAndShowTheCurrentOne)
{
    setParameter ("delay1", 0.25f);
    // Slot A is already current, so this click must neither reload the slot nor lose the 0.25.
    click ("stateA");
    EXPECT_EQ (presets.getCurrentSlot(), 0);
    EXPECT_TRUE (iconButton ("stateA").isActive());
    EXPECT_FLOAT_EQ (parameter ("delay1"), 0.25f) << "clicking the current state changes nothing";

    click ("stateB");
    EXPECT_EQ (presets.getCurrentSlot(), 1);
    EXPECT_FALSE (iconButton ("stateA").isActive());
    EXPECT_TRUE (iconButton ("stateB").isActive());
    EXPECT_EQ (iconButton ("copyState").getIconIndex(), 13);
    EXPECT_EQ (iconButton ("copyState").getTooltip(), "Copy B to A");
    EXPECT_NEAR (parameter ("delay1"), 0.25f, 1.0e-6f) << "an empty slot B loads nothing";

    // Changed while B is current, so the two slots now differ: A must come back with 0.25 and B,
    // on the next switch, with 0.75.
    setParameter ("delay1", 0.75f);
    click ("stateA");
    EXPECT_NEAR (parameter ("delay1"), 0.25f, 1.0e-6f);
    EXPECT_EQ (iconButton ("copyState").getIconIndex(), 12);
    EXPECT_EQ (iconButton ("copyState").getTooltip(), "Copy A to B");

    click ("stateB");
    EXPECT_NEAR (parameter ("delay1"), 0.75f, 1.0e-6f);

    // Closing and reopening the editor shows the slot the library holds.
    toolBar = makeToolBar();
    EXPECT_TRUE (iconButton ("stateB").isActive());
    EXPECT_FALSE (iconButton ("stateA").isActive());
    EXPECT_EQ (iconButton ("copyState").getIconIndex(), 13);
    EXPECT_EQ (iconButton ("copyState").getTooltip(), "Copy B to A");
}

TEST_F (ToolBarTest, CopyStateFillsTheOtherSlotWithoutLoading)
{
    setParameter ("delay1", 0.3f);
    // The modified mark arrives through the message loop. Without this wait it could appear after
    // shownBefore is taken and make the texts differ for a reason other than the copy.
    ASSERT_TRUE (pumpUntil ([this] { return presets.isModified(); }));
    const auto shownBefore = presetText();
    click ("copyState");
    EXPECT_EQ (presets.getCurrentSlot(), 0);
    EXPECT_EQ (presetText(), shownBefore);

    // Changes A after the copy. Had the copy left B empty, switching would load nothing and 0.9
    // would remain instead of 0.3.
    setParameter ("delay1", 0.9f);
    click ("stateB");
    EXPECT_NEAR (parameter ("delay1"), 0.3f, 1.0e-6f) << "B holds the copy";
}

TEST_F (ToolBarTest, CopyButtonsAskTheEditorToCopyTheirShifter)
{
    std::vector<unsigned char> requests;
    click ("copy1To2"); // no callback yet: nothing happens
    toolBar->onCopyShifter = [&requests] (unsigned char source) { requests.push_back (source); };
    click ("copy1To2");
    click ("copy2To1");
    // Exactly two entries, each the number of the source shifter; the click made before the
    // callback was set is not delivered later.
    EXPECT_EQ (requests, (std::vector<unsigned char> { 1, 2 }));
}

TEST_F (ToolBarTest, TheUpdateNoticeSitsLeftOfTheMenuButtonAndReplacesItsText)
{
    MainLookAndFeel lookAndFeel;
    toolBar->setLookAndFeel (&lookAndFeel);
    // Declared after lookAndFeel, so it runs before that object is destroyed and the tool bar
    // never keeps a pointer to a dead look-and-feel.
    const juce::ScopeGuard restore { [this] { if (toolBar != nullptr) toolBar->setLookAndFeel (nullptr); } };

    int firstClicks = 0, secondClicks = 0;
    toolBar->showUpdateButton ("Version 1.1 is available", [&firstClicks] { ++firstClicks; });

    auto& notice = control<juce::TextButton> ("update");
    const int width = toolBar->getLookAndFeel().getTextButtonWidthToFitText (notice, 24);
    EXPECT_TRUE (notice.isVisible());
    // The right edge stays at 1028, where the menu button begins, and the width follows the text:
    // a width of 150 would put the left edge at 878.
    EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> (1028 - width, 0, width, 24));
    // The keyboard can reach the notice, first in the focus order, and Return triggers it, while a
    // mouse click leaves the focus where it was.
    EXPECT_TRUE (notice.getWantsKeyboardFocus());
    EXPECT_EQ (notice.getExplicitFocusOrder(), 1);
    EXPECT_FALSE (notice.getMouseClickGrabsKeyboardFocus());
    EXPECT_EQ (notice.getCommandID(), 1);
    EXPECT_TRUE (notice.isEnabled());
    EXPECT_TRUE (notice.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    click ("update");
    EXPECT_EQ (firstClicks, 1);

    // A second call reuses the same button, so the reference stays valid; it replaces both the
    // text and the callback, and firstClicks stays at 1.
    toolBar->showUpdateButton ("A much longer notice about version 2.0", [&secondClicks] { ++secondClicks; });
    EXPECT_GT (notice.getWidth(), width);
    EXPECT_EQ (notice.getRight(), 1028);
    EXPECT_EQ (notice.getButtonText(), "A much longer notice about version 2.0");
    click ("update");
    EXPECT_EQ (firstClicks, 1);
    EXPECT_EQ (secondClicks, 1);

    toolBar->hideUpdateButton();
    EXPECT_FALSE (notice.isVisible());
}

TEST_F (ToolBarTest, CopyingAShifterCopiesEveryParameterUnmirroredInBothDirections)
{
    // What the editor assigns: a plain copy (the link bit), whatever the link switches say.
    toolBar->onCopyShifter = [this] (unsigned char source) { processor.applyLinkModes (source, 1); };
    // Both link switches are on, so a copy that followed them and mirrored a value would fail the
    // comparison below.
    setParameter ("revLink", 1.0f);
    setParameter ("panLink", 1.0f);

    const char* ids[] = { "delay", "pitch", "micropitch", "wetLvl", "wetPan", "feedback",
                          "vintage", "hicut", "lfo", "flange", "off" };

    struct Case { const char* button; int from, to; };
    const Case cases[] = { { "copy1To2", 1, 2 }, { "copy2To1", 2, 1 } };

    // Each pass writes both shifters afresh before its click, so the second direction does not
    // rest on the result of the first.
    for (const auto& c : cases)
    {
        for (size_t i = 0; i < std::size (ids); ++i)
        {
            // Switches get 0 or 1, opposite on the two sides: micropitch (i = 2) copied from 1 to
            // 2 starts as 1 and 0.
            const bool isSwitch = juce::String (ids[i]) == "micropitch" || juce::String (ids[i]) == "vintage"
                                  || juce::String (ids[i]) == "flange" || juce::String (ids[i]) == "off";
            // Named strings, because toRawUTF8 returns a pointer into them that must stay valid
            // during the call.
            const auto from = juce::String (ids[i]) + juce::String (c.from);
            const auto to = juce::String (ids[i]) + juce::String (c.to);
            // For pitch (i = 1) copied from 1 to 2, the source gets 0.1 + 0.07 + 0.05 = 0.22 and
            // the target 0.87.
            setParameter (from.toRawUTF8(), isSwitch ? (float) ((i + (size_t) c.from) % 2) : 0.1f + 0.07f * (float) i + 0.05f * (float) c.from);
            setParameter (to.toRawUTF8(), isSwitch ? (float) ((i + (size_t) c.to) % 2) : 0.9f - 0.03f * (float) i);
        }

        click (c.button);

        for (const auto* id : ids)
        {
            const auto from = juce::String (id) + juce::String (c.from);
            const auto to = juce::String (id) + juce::String (c.to);
            EXPECT_NEAR (parameter (to.toRawUTF8()), parameter (from.toRawUTF8()), 1.0e-6f) << c.button << " " << id;
        }
    }
}
