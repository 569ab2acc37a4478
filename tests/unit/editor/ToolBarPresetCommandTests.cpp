/*
 * Runs the tool bar's save, save as, delete and user guide commands from the click to the files on
 * disk. Saving under a new name goes through an inline text field that takes the place of the
 * preset display, and deleting goes through a modal dialog; both answer by messages, so the tests
 * pump the loop before they look at the result. The outcome is read from three sides: the preset
 * manager, the displayed text and the preset files. The guide tests swap the folder search, the
 * opener and the alert for recorders, and put the defaults back where those are the subject.
 */
#include "unit/helpers/ToolBarTestFixture.h"

#include "platform/ExternalOpener.h"
#include "presets/ProductFolders.h"

namespace
{
// Searches all subfolders, so a preset written to the wrong place below the given folder is found
// as well.
juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*.preset");
}

juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** A key press; the text editor answers Return and Escape with a message of its own. */
void pressKey (juce::Component& component, int keyCode)
{
    component.keyPressed (juce::KeyPress (keyCode));
    // Without this turn of the loop the field would still be open when the caller checks it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
} // namespace

TEST_F (ToolBarTest, SaveOverwritesTheCurrentUserPresetAndClearsTheMark)
{
    presets.selectPreset (addUserPreset ("Keeper"), true);
    const auto file = presets.getCurrentPreset().file;
    ASSERT_TRUE (file.existsAsFile());
    const auto before = file.loadFileAsString();

    modifyParameters();
    EXPECT_EQ (presetText(), "Keeper *");

    click ("save");
    EXPECT_EQ (presetText(), "Keeper");
    EXPECT_FALSE (presets.isModified());
    // Changed content together with an unchanged count of one preset proves an overwrite and not a
    // second file.
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_EQ (presets.getUserPresets().size(), 1u);
}

TEST_F (ToolBarTest, SaveWithABuiltInPresetAsksForANameInstead)
{
    showOnDesktop();
    presets.selectPreset (3, true);
    EXPECT_FALSE (button ("save").isEnabled());

    // The button is disabled for a built-in preset, so the command is called directly to reach its
    // own handling of that case.
    toolBar->savePreset();
    EXPECT_TRUE (nameEditor().isVisible());
    EXPECT_FALSE (control ("preset").isVisible());
    EXPECT_EQ (nameEditor().getText(), "New preset");
    // Opening the name field alone must not create anything; the file comes only with the
    // confirmed name.
    EXPECT_TRUE (presetFilesBelow (home()).isEmpty());
    EXPECT_TRUE (presets.getUserPresets().empty());
}

TEST_F (ToolBarTest, SaveAsTakesTheTypedNameOnReturn)
{
    // A component takes keyboard focus only while it is showing in a window, so the focus checks
    // depend on this.
    showOnDesktop();
    click ("saveAs");
    EXPECT_TRUE (nameEditor().isVisible());
    EXPECT_TRUE (nameEditor().hasKeyboardFocus (true));
    EXPECT_EQ (nameEditor().getText(), "New preset");

    nameEditor().setText ("Fresh");
    pressKey (nameEditor(), juce::KeyPress::returnKey);
    pump (10);

    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_TRUE (control ("preset").isVisible());
    ASSERT_EQ (presets.getUserPresets().size(), 1u);
    EXPECT_EQ (presets.getCurrentPreset().name, "Fresh");
    EXPECT_TRUE (presets.isUserPreset());
    EXPECT_EQ (presetText(), "Fresh");
    EXPECT_TRUE (button ("save").isEnabled());
    EXPECT_TRUE (button ("delete").isEnabled());
}

TEST_F (ToolBarTest, TheOfferedNameIsSelectedSoThatTypingReplacesIt)
{
    showOnDesktop();

    struct Case { const char* way; std::function<void()> open; };
    // The cases share one tool bar, and each leaves a saved "Lead" as the current preset. The
    // second therefore selects built-in preset 3 first; otherwise savePreset() would overwrite
    // "Lead" without asking. The third leaves other text and a moved caret behind, which reopening
    // has to reset.
    const Case cases[] = {
        { "save as", [this] { click ("saveAs"); } },
        { "save with a built-in preset", [this] { presets.selectPreset (3, true); toolBar->savePreset(); } },
        { "save as again after a cancel", [this] {
              click ("saveAs");
              nameEditor().setText ("half typed");
              nameEditor().moveCaretToEnd();
              pressKey (nameEditor(), juce::KeyPress::escapeKey);
              click ("saveAs");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        c.open();
        pump (10); // the field's own messages about its new text arrive before the first key
        ASSERT_TRUE (nameEditor().isVisible());
        EXPECT_TRUE (nameEditor().hasKeyboardFocus (true));
        EXPECT_EQ (nameEditor().getText(), juce::String ("New preset"));
        EXPECT_EQ (nameEditor().getHighlightedRegion().getStart(), 0);
        // "New preset" has 10 characters, so 0 to 10 is the whole text.
        EXPECT_EQ (nameEditor().getHighlightedRegion().getEnd(), 10);
        EXPECT_EQ (nameEditor().getHighlightedText(), juce::String ("New preset"));

        // Typed through the window, as the keyboard's keys arrive.
        auto* peer = toolBar->getPeer();
        ASSERT_NE (peer, nullptr);
        // The L replaces the ten selected characters and the rest is appended. With a lost
        // selection the field would keep the offered name and add "Lead" to it.
        for (const auto character : juce::String ("Lead"))
            peer->handleKeyPress (juce::KeyPress ((int) character, {}, character));
        EXPECT_EQ (nameEditor().getText(), juce::String ("Lead"));

        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        pump (10);
        EXPECT_FALSE (nameEditor().isVisible());
        EXPECT_EQ (presets.getCurrentPreset().name, juce::String ("Lead"));
    }
}

TEST_F (ToolBarTest, SaveAsUnderAnExistingNameAddsASecondPreset)
{
    showOnDesktop();
    presets.selectPreset (addUserPreset ("Twin"), true);

    toolBar->savePresetAs();
    nameEditor().setText ("Twin");
    pressKey (nameEditor(), juce::KeyPress::returnKey);

    const auto users = presets.getUserPresets();
    ASSERT_EQ (users.size(), 2u);
    EXPECT_EQ (users[0].name, "Twin");
    EXPECT_EQ (users[1].name, "Twin");
    // The list holds the older preset first, so the new one is users[1], and it has become the
    // current one.
    EXPECT_EQ (presets.getCurrentPresetId(), users[1].id);
    // Names may repeat; the id and the file are what tell two presets apart.
    EXPECT_NE (users[0].file, users[1].file);
    EXPECT_TRUE (users[0].file.existsAsFile());
    EXPECT_TRUE (users[1].file.existsAsFile());
}

TEST_F (ToolBarTest, HostileNamesAreKeptAsNamesAndTheirFilesStayInThePresetsFolder)
{
    showOnDesktop();
    // Path parts, reserved and empty names, control characters and excessive length each have to
    // end up as an ordinary file in the presets folder. One literal is split after \x01 because
    // the c that follows would otherwise be read as another hex digit.
    const juce::String names[] = {
        "../../escaped", "/etc/passwd", "..", ".", "", "~", "~root", "a/b\\c", ".hidden",
        "tab\tand\"quote\"", "nul\x01" "char", "CON", juce::String::repeatedString ("long", 200),
        juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x99\xaa"),
    };

    const auto folder = presets.getPresetsFolder();

    for (const auto& name : names)
    {
        toolBar->savePresetAs();
        nameEditor().setText (name);
        pressKey (nameEditor(), juce::KeyPress::returnKey);

        const auto current = presets.getCurrentPreset();
        EXPECT_TRUE (presets.isUserPreset()) << name;
        // Compared with the field's content and not with the raw input, because the text field may
        // alter what it is given.
        EXPECT_EQ (current.name, nameEditor().getText()) << name;
        EXPECT_EQ (current.file.getParentDirectory(), folder) << name;
        EXPECT_TRUE (current.file.existsAsFile()) << name;
    }

    // A full count means that no two names ended up sharing, and so overwriting, one preset.
    EXPECT_EQ (presets.getUserPresets().size(), std::size (names));
    for (const auto& file : presetFilesBelow (home()))
        EXPECT_EQ (file.getParentDirectory(), folder) << file.getFullPathName();
    // This is where the file would land if "/etc/passwd" were taken as an absolute path.
    EXPECT_FALSE (juce::File ("/etc/passwd.preset").exists());
}

TEST_F (ToolBarTest, EscapeFocusLossOrAPressOnTheBarSavesNothing)
{
    showOnDesktop();

    struct Case { const char* what; std::function<void()> cancel; };
    const Case cases[] = {
        { "escape", [this] { pressKey (nameEditor(), juce::KeyPress::escapeKey); } },
        { "focus loss", [this] { nameEditor().giveAwayKeyboardFocus(); } },
        { "press on the bar",
          [this]
          {
              auto source = juce::Desktop::getInstance().getMainMouseSource();
              const auto now = juce::Time::getCurrentTime();
              const juce::Point<float> where (530.0f, 12.0f);
              // The handler is called with a hand-made event, so the case needs no real pointer
              // over the window.
              toolBar->mouseDown (juce::MouseEvent (source, where, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f,
                                                    0.0f, 0.0f, 0.0f, toolBar.get(), toolBar.get(), now, where, now, 1, false));
          } },
    };

    for (const auto& c : cases)
    {
        toolBar->savePresetAs();
        ASSERT_TRUE (nameEditor().isVisible()) << c.what;
        c.cancel();
        pump (10);
        EXPECT_FALSE (nameEditor().isVisible()) << c.what;
        EXPECT_TRUE (control ("preset").isVisible()) << c.what;
    }

    // Checked once after the loop, as a preset saved by any of the three ways would still be
    // there.
    EXPECT_TRUE (presets.getUserPresets().empty());
    EXPECT_TRUE (presetFilesBelow (home()).isEmpty());
}

//==============================================================================
TEST_F (ToolBarTest, DeleteAsksByNameAndCancelKeepsThePreset)
{
    showOnDesktop();
    presets.selectPreset (addUserPreset ("Precious"), true);
    const auto file = presets.getCurrentPreset().file;

    struct Case { const char* what; std::function<void (juce::AlertWindow&)> answer; };
    // All three rounds use the same preset, so each also relies on the one before having kept it.
    // The -1 ends the dialog without a button, and that has to count as a refusal.
    const Case cases[] = {
        { "cancel button", [] (juce::AlertWindow& dialog) { dialog.triggerButtonClick ("Cancel"); } },
        { "escape", [] (juce::AlertWindow& dialog) { pressKey (dialog, juce::KeyPress::escapeKey); } },
        { "closed otherwise", [] (juce::AlertWindow& dialog) { dialog.exitModalState (-1); } },
    };

    for (const auto& c : cases)
    {
        click ("delete");
        auto* dialog = modalAlert();
        ASSERT_NE (dialog, nullptr) << c.what;
        EXPECT_EQ (dialog->getName(), "Warning");
        EXPECT_EQ (dialog->getDescription(), "Permanently delete preset\nPrecious ?");
        EXPECT_EQ (dialog->getNumButtons(), 2);

        c.answer (*dialog);
        // The dialog closes through the message loop, and its pointer must not be used afterwards;
        // the next round fetches a new one.
        ASSERT_TRUE (pumpUntil ([this] { return modalAlert() == nullptr; })) << c.what;

        EXPECT_TRUE (file.existsAsFile()) << c.what;
        EXPECT_EQ (presets.getUserPresets().size(), 1u) << c.what;
        EXPECT_EQ (presetText(), "Precious") << c.what;
    }
}

TEST_F (ToolBarTest, ConfirmedDeleteRemovesThePresetAndBlanksTheField)
{
    showOnDesktop();
    const int earlier = addUserPreset ("Earlier");
    presets.selectPreset (addUserPreset ("Doomed"), true);
    const auto doomedFile = presets.getCurrentPreset().file;
    // File and content are noted before the deletion, to prove later that the remaining preset was
    // not written to.
    const auto earlierFile = presets.findPreset (earlier).file;
    const auto earlierContent = earlierFile.loadFileAsString();

    // With "Doomed" modified, the empty text expected below also shows that the * mark went away
    // with the name.
    modifyParameters();
    click ("delete");
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    // Return answers the dialog with its confirming button, the counterpart to Escape in the
    // cancel test.
    pressKey (*dialog, juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpUntil ([this] { return modalAlert() == nullptr; }));

    EXPECT_FALSE (doomedFile.exists());
    ASSERT_EQ (presets.getUserPresets().size(), 1u);
    // The manager's current id moves on to "Earlier" although its settings were not loaded, which
    // is why the display stays blank instead of naming it.
    EXPECT_EQ (presets.getCurrentPresetId(), earlier);
    EXPECT_EQ (presetText(), "");
    EXPECT_TRUE (button ("save").isEnabled()) << "save and delete keep their state";
    EXPECT_TRUE (button ("delete").isEnabled());

    // The deleted preset's settings are still loaded: Save must not write them into "Earlier".
    click ("save");
    // Save falls back to asking for a name here, as it does with a built-in preset.
    EXPECT_TRUE (nameEditor().isVisible());
    pressKey (nameEditor(), juce::KeyPress::escapeKey);
    EXPECT_EQ (earlierFile.loadFileAsString(), earlierContent);

    // Loading a preset brings the display back.
    presets.selectPreset (earlier, true);
    EXPECT_EQ (presetText(), "Earlier");
}

TEST_F (ToolBarTest, DeleteConfirmedAfterThePresetChangedDeletesNothing)
{
    showOnDesktop();
    const int other = addUserPreset ("Other");
    const int named = addUserPreset ("Named");
    presets.selectPreset (named, true);

    click ("delete");
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);

    // A program change or state restore while the dialog is open.
    presets.selectPreset (other, true);
    // The dialog asked about "Named" but the current preset is now "Other", so the confirmation
    // fits neither and both have to survive.
    dialog->triggerButtonClick ("Delete");
    ASSERT_TRUE (pumpUntil ([this] { return modalAlert() == nullptr; }));

    EXPECT_EQ (presets.getUserPresets().size(), 2u);
    EXPECT_EQ (presets.getCurrentPresetId(), other);
    EXPECT_EQ (presetText(), "Other");
    EXPECT_TRUE (presets.findPreset (named).file.existsAsFile());
    EXPECT_TRUE (presets.findPreset (other).file.existsAsFile());

    // The same id under a new preset is not the preset that was named either.
    toolBar->deletePresetConfirmed (1, other, "Not the other one");
    // The call above passes a confirming result of 1 and the id of the current preset, but another
    // name. The id alone must not be enough to delete.
    EXPECT_EQ (presets.getUserPresets().size(), 2u);
}

TEST_F (ToolBarTest, AnOpenDeleteDialogGoesAwayWithTheToolBar)
{
    showOnDesktop();
    presets.selectPreset (addUserPreset ("Survivor"), true);
    click ("delete");
    ASSERT_NE (modalAlert(), nullptr);

    // The dialog is still unanswered at this point; destroying the tool bar has to close it
    // without that counting as a confirmation.
    toolBar.reset();
    pump (50);
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_EQ (presets.getUserPresets().size(), 1u);
}

TEST_F (ToolBarTest, DeleteIsNotOfferedForBuiltInPresets)
{
    presets.selectPreset (2, true);
    // Called directly, so that the command itself has to refuse and not just its button.
    toolBar->askDeletePreset();
    EXPECT_EQ (modalAlert(), nullptr);
}

//==============================================================================
class UserGuideTest : public ToolBarTest
{
protected:
    // Relies on the base class having created the tool bar in its own constructor; in SetUp() it
    // would come too late for these assignments.
    UserGuideTest()
    {
        toolBar->userGuide.findFolder = [this] { return folder; };
        // Returning true reports a successful launch while nothing is started.
        toolBar->userGuide.openFile = [this] (const juce::File& file) { opened.add (file); return true; };
        toolBar->userGuide.showAlert = [this] (const juce::MessageBoxOptions& options) { alerts.push_back (options); };
        // Removes what an earlier test may have left, so that each test starts with an existing
        // but empty folder.
        folder.deleteRecursively();
        folder.createDirectory();
    }

    juce::File folder = home().getChildFile ("Plug-ins").getChildFile ("Korvendel.vst3");
    juce::Array<juce::File> opened;
    std::vector<juce::MessageBoxOptions> alerts;
};

TEST_F (UserGuideTest, AnExistingGuideIsOpened)
{
    const auto guide = folder.getChildFile ("userguide.pdf");
    ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4"));
    toolBar->openUserGuide();
    EXPECT_EQ (opened, juce::Array<juce::File> { guide });
    EXPECT_TRUE (alerts.empty());
}

TEST_F (UserGuideTest, AMissingGuideNamesTheSearchedFolder)
{
    struct Case { const char* what; std::function<void()> arrange; };
    // The order matters because the folder is shared: the first case needs it empty, the second
    // adds a directory called userguide.pdf. That path exists but is no file, so it must count as
    // missing.
    const Case cases[] = {
        { "no file", [] {} },
        { "a folder of that name", [this] { folder.getChildFile ("userguide.pdf").createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        // Only the alerts are cleared; opened has to stay empty through both cases.
        alerts.clear();
        c.arrange();
        toolBar->openUserGuide();
        EXPECT_TRUE (opened.isEmpty()) << c.what;
        ASSERT_EQ (alerts.size(), 1u) << c.what;
        EXPECT_EQ (alerts[0].getTitle(), "User Guide");
        EXPECT_EQ (alerts[0].getMessage(), "Can't find " + folder.getFullPathName());
        EXPECT_EQ (alerts[0].getIconType(), juce::MessageBoxIconType::WarningIcon);
        ASSERT_EQ (alerts[0].getNumButtons(), 1);
        EXPECT_EQ (alerts[0].getButtonText (0), "OK");
    }
}

TEST_F (UserGuideTest, AnExecutableGuideIsHandedToTheOpenerAndNeverRun)
{
    const auto guide = folder.getChildFile ("userguide.pdf");
    const auto marker = home().getChildFile ("guide-was-run");
    // The script would create the marker file if it were executed, which makes a wrong launch
    // visible.
    ASSERT_TRUE (guide.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n"));
    ASSERT_TRUE (guide.setExecutePermission (true));

    juce::StringArray launched;
    // The launcher is shared by the whole program and refers to a local variable, so it is reset
    // below before the test ends.
    ExternalOpener::setLauncher ([&launched] (const juce::StringArray& arguments) { launched = arguments; return true; });
    // The fixture has replaced the opener, so the handlers are copied from a fresh tool bar. That
    // overwrites findFolder as well, which is why it is set again.
    toolBar->userGuide = makeToolBar()->userGuide; // the default opener
    toolBar->userGuide.findFolder = [this] { return folder; };
    toolBar->openUserGuide();
    ExternalOpener::setLauncher ({});

    // The guide's path is an argument to xdg-open, never the program to start.
    EXPECT_EQ (launched, (juce::StringArray { "xdg-open", guide.getFullPathName() }));
    // Gives a script started by mistake the time to leave its marker.
    pump (50);
    EXPECT_FALSE (marker.exists());
}

TEST_F (UserGuideTest, TheDefaultSearchStartsAtThePlugInModule)
{
    // A new tool bar is needed, as the fixture's own one has its folder search replaced.
    const auto defaults = makeToolBar();
    EXPECT_EQ (defaults->userGuide.findFolder(), Utils::findProductFolderFromModule());
}

TEST_F (UserGuideTest, TheMissingGuideAlertAppearsOnScreen)
{
    toolBar->userGuide = makeToolBar()->userGuide;
    // Points to the empty test folder, so that the search fails and the default alert is shown.
    toolBar->userGuide.findFolder = [this] { return folder; };
    toolBar->openUserGuide();
    pump (20);

    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "User Guide");
    // Closes the box by hand, so that no modal window stays open after the test.
    alert->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([this] { return modalAlert() == nullptr; }));
}
