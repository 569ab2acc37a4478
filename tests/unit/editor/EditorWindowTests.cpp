/*
 * Opens real editor windows on a fresh processor and checks their layout, scale, meters, update
 * notices, message boxes and About window. The fixture points the update service at a closed local
 * port and records launches before any editor exists, because an editor's constructor starts an
 * automatic update check. Tests that need an answer set a local server's address first and then
 * make the editor. Clicks and network answers arrive through the message loop, so a test pumps
 * messages between causing something and checking it. The service addresses, the launcher, the
 * desktop scale and the default look-and-feel are shared by the whole process, so they have to be
 * put back after each test.
 */
#include "editor/PresetButton.h"
#include "editor/VellumarkAudioProcessorEditor.h"
#include "online/OnlineServices.h"
#include "platform/ExternalOpener.h"
#include "processor/VellumarkAudioProcessor.h"
#include "settings/SettingsKeys.h"
#include "unit/helpers/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// Test bodies run on the message thread, so posted clicks and callbacks wait until this runs the
// dispatch loop. It keeps dispatching for the given time, even when there is nothing to do.
void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The tool bar's update notice: its one plain text button (the preset field is a text button too).
juce::TextButton* findVisibleTextButton (juce::Component& parent)
{
    // Looks at direct children only and returns the first match, or null when no notice is
    // showing; the tests use the null to check that it is hidden.
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->isVisible() && dynamic_cast<PresetButton*> (button) == nullptr)
                return button;
    return nullptr;
}

// Returns the labels in child order, and the tests compare the whole list, so the order of the
// buttons and the case of their letters (\"OK\" against \"Ok\") both count.
juce::StringArray buttonTexts (juce::AlertWindow& window)
{
    juce::StringArray texts;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

/** A processor whose update checks go to a closed local port (they fail at once), with the
    opener replaced so that nothing is ever launched. */
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OnlineServices::setServiceBaseURL ("http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()));
        OnlineServices::setMajorWebsites ({ "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()) });
        ExternalOpener::setLauncher ([this] (const juce::StringArray& arguments) {
            launched.add (arguments.joinIntoString (" "));
            return true;
        });
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        processor = std::make_unique<VellumarkAudioProcessor>();
    }

    void TearDown() override
    {
        // The processor goes while the replacements are still in place. Editors are locals of the
        // test bodies, so they are already gone. The launcher is cleared afterwards because its
        // lambda holds a pointer to this fixture.
        processor.reset();
        ExternalOpener::setLauncher ({});
        OnlineServices::setServiceBaseURL ({});
        OnlineServices::setMajorWebsites ({});
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    // Takes ownership of the raw pointer from createEditor. The caller must let the editor go
    // before TearDown destroys the processor. The result is null if the processor returns another
    // editor type.
    std::unique_ptr<VellumarkAudioProcessorEditor> makeEditor()
    {
        return std::unique_ptr<VellumarkAudioProcessorEditor> (
            dynamic_cast<VellumarkAudioProcessorEditor*> (processor->createEditor()));
    }

    std::unique_ptr<VellumarkAudioProcessor> processor;
    // One entry per launch. Tests that loop over cases clear it after checking, so that counts do
    // not carry over.
    juce::StringArray launched;
};
} // namespace

TEST_F (EditorWindow, StacksTheToolBarOverTheMainPanelAtTwoThirds)
{
    ASSERT_TRUE (processor->hasEditor());
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 1050);
    EXPECT_EQ (editor->getHeight(), 242);
    EXPECT_EQ (editor->getToolBar().getBounds(), juce::Rectangle<int> (0, 0, 1050, 24));
    // getBoundsInParent includes the panel's transform, which getBounds would leave out. The
    // heights add up: 24 for the tool bar and 218 for the panel make the window's 242.
    EXPECT_EQ (editor->getMainComponent().getBoundsInParent(), juce::Rectangle<int> (0, 24, 1050, 218));
    ASSERT_NE (editor->getResizer(), nullptr);
    // The corner sits flush with the bottom right: 1050 - 20 = 1030 and 242 - 20 = 222.
    EXPECT_EQ (editor->getResizer()->getBounds(), juce::Rectangle<int> (1030, 222, 20, 20));
    EXPECT_TRUE (editor->getResizer()->isAlwaysOnTop());
    EXPECT_FALSE (editor->isResizable());

    // While the editor exists its look-and-feel is everyone's default.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->getLookAndFeel());
    editor.reset();
    // The default look-and-feel is a reference and so always exists; the cast to null shows that
    // it is no longer the editor's kind once the editor is gone.
    EXPECT_EQ (dynamic_cast<MainLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (EditorWindow, OpensAtTheStoredScaleAndStoresNewScales)
{
    struct Case { const char* stored; float expected; };
    // A null entry means that no scale is stored. Text that is no number, zero, negative values
    // and infinity open at 1.0, the same as a missing value.
    const Case cases[] = { { nullptr, 1.0f }, { "1.25", 1.25f }, { "not a number", 1.0f }, { "0", 1.0f },
                           { "-1", 1.0f }, { "inf", 1.0f }, { "0.75", 0.75f } };

    for (const auto& c : cases)
    {
        auto& settings = processor->getSettingsFile();
        if (c.stored == nullptr)
            settings.removeValue (SettingsKeys::scale);
        else
            settings.setValue (SettingsKeys::scale, juce::String (c.stored));

        EXPECT_FLOAT_EQ (static_cast<float> (SettingsKeys::readScale (settings)), c.expected) << c.stored;

        // Making the editor is what applies the stored scale to the desktop. It is destroyed at
        // the end of each pass, so the next case starts with a new one.
        auto editor = makeEditor();
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.expected) << c.stored;
        EXPECT_EQ (editor->getWidth(), 1050);
        EXPECT_EQ (editor->getHeight(), 242);
    }

    auto editor = makeEditor();
    // The last case left the scale at 0.75, so 1.5 is a real change. setUiScale has to do both
    // things: change the desktop scale and store the value.
    editor->setUiScale (1.5f);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    EXPECT_DOUBLE_EQ (processor->getSettingsFile().getDoubleValue (SettingsKeys::scale), 1.5);

    // The corner sets the desktop scale itself; the editor only stores it.
    juce::Desktop::getInstance().setGlobalScaleFactor (0.8f);
    editor->saveScale (0.8f);
    // 0.8 has no exact float form: widened to double it is about 0.80000001, hence the tolerance.
    // 1.5 above is exact and can be compared directly.
    EXPECT_NEAR (processor->getSettingsFile().getDoubleValue (SettingsKeys::scale), 0.8, 1.0e-6);
    // A new layout at another scale keeps the width of 1050, because the scale belongs to the
    // desktop and not to the editor's own size.
    editor->resized();
    EXPECT_EQ (editor->getWidth(), 1050);
}

TEST_F (EditorWindow, AStoredScaleOutsideTheCornersRangeOpensWithinItAndStaysAsStored)
{
    struct Case { const char* stored; float applied; };
    // Positive values are held between 0.75 and 1.5: \"7\" gives 1.5 and \"0.1\" gives 0.75. Zero
    // and negative values are not raised to 0.75 but count as unusable and give 1.0. \"1e300\"
    // fits a double but not a float, and must still end at 1.5.
    const Case cases[] = { { "7", 1.5f },   { "10", 1.5f },  { "1e9", 1.5f }, { "1e300", 1.5f }, { "1.5", 1.5f },
                           { "1.2", 1.2f }, { "0.5", 0.75f }, { "0.1", 0.75f }, { "0.75", 0.75f },
                           { "0", 1.0f },   { "-1", 1.0f },  { "abc", 1.0f }, { "nan", 1.0f } };

    auto& settings = processor->getSettingsFile();
    // Reads and parses the file again on each call, so it shows what is on disk and not what the
    // settings object holds in memory.
    const auto storedOnDisk = [&settings] {
        return juce::JSON::parse (settings.getFile().loadFileAsString())[SettingsKeys::scale.toRawUTF8()].toString();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        settings.setValue (SettingsKeys::scale, juce::String (c.stored));
        ASSERT_TRUE (settings.save());
        // Starts from a clear flag, so that a set flag further down can only come from opening or
        // closing the editor.
        settings.setNeedsToBeSaved (false);

        {
            auto editor = makeEditor();
            EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.applied);
            EXPECT_EQ (editor->getWidth(), 1050);
            EXPECT_EQ (editor->getHeight(), 242);

            // Opening applies the scale without writing it back.
            EXPECT_EQ (settings.getValue (SettingsKeys::scale), c.stored);
            EXPECT_FALSE (settings.needsToBeSaved());
        }

        // The editor was destroyed at the end of the block above, so these checks cover closing as
        // well as opening.
        EXPECT_EQ (settings.getValue (SettingsKeys::scale), c.stored);
        EXPECT_FALSE (settings.needsToBeSaved());
        EXPECT_EQ (storedOnDisk(), c.stored);
    }
}

TEST_F (EditorWindow, MetersFollowTheProcessorsLevels)
{
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        // The buffer is processed in place, so it is filled again for each block. Counting from
        // block * 512 keeps the sine's phase continuous; restarting at 0 would put a jump at each
        // block's start.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.01f * (float) (block * 512 + i)));
        // The right input stays silent, so the two channels carry different signals and swapped
        // input meters would be noticed.
        buffer.clear (1, 0, buffer.getNumSamples());
        processor->processBlock (buffer, midi);
    }

    auto editor = makeEditor();
    pumpMessages (150);

    auto& main = editor->getMainComponent();
    EXPECT_FLOAT_EQ (main.inputMeter.getLeftLevel(), processor->getInputLevelLeft());
    EXPECT_FLOAT_EQ (main.inputMeter.getRightLevel(), processor->getInputLevelRight());
    EXPECT_FLOAT_EQ (main.outputMeter.getLeftLevel(), processor->getOutputLevelLeft());
    EXPECT_FLOAT_EQ (main.outputMeter.getRightLevel(), processor->getOutputLevelRight());
    // The comparisons above would also hold if both sides stood at silence. A sine of amplitude
    // 0.5 peaks near -6 dB, well above this limit.
    EXPECT_GT (main.inputMeter.getLeftLevel(), -20.0f);
}

TEST_F (EditorWindow, UpdateResultsShowTheButtonOrTheRightBox)
{
    enum class Shows { nothing, updateButton, errorBox, infoBox, downloadBox };
    struct Case { bool automatic, success, latest; const char* address; Shows shows; };
    // An automatic check speaks up only for a newer version with a web address and is silent about
    // failures. A requested check answers with a box in each case here. Addresses starting with
    // ftp: or javascript: count as no address, so no download is offered.
    const Case cases[] = {
        { true, true, false, "https://example.com/get", Shows::updateButton },
        { true, true, false, "", Shows::nothing },
        { true, true, false, "ftp://example.com/get", Shows::nothing },
        { true, true, true, "", Shows::nothing },
        { true, false, false, "", Shows::nothing },
        { false, false, false, "", Shows::errorBox },
        { false, true, true, "", Shows::infoBox },
        { false, true, false, "", Shows::infoBox },
        { false, true, false, "https://example.com/get", Shows::downloadBox },
        { false, true, false, "javascript:alert(1)", Shows::infoBox },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.automatic ? "automatic " : "requested ") + (c.success ? "success " : "failure ")
                      + (c.latest ? "latest " : "") + c.address);
        auto editor = makeEditor();
        pumpMessages(); // the automatic check of the constructor fails against the closed port
        // Clears whatever the constructor's own check left behind, so that what is seen below
        // comes from the result handed in.
        editor->getMessageBox().dismiss();
        editor->getToolBar().hideUpdateButton();

        VersionChecking::VersionResult result;
        result.message = "New version available 2.0.0";
        result.success = c.success;
        result.isLatest = c.latest;
        result.downloadUrl = c.address;
        // Set by hand because no request is running; the handler has to end the checking state for
        // the check below to pass.
        editor->getToolBar().setCheckingForUpdates (true);
        editor->handleVersionResult (result, c.automatic);

        EXPECT_FALSE (editor->getToolBar().isCheckingForUpdates());
        auto* updateButton = findVisibleTextButton (editor->getToolBar());
        // Comparing two truth values checks both directions: a missing notice fails, and so does
        // one that should not be there.
        EXPECT_EQ (updateButton != nullptr, c.shows == Shows::updateButton);
        if (updateButton != nullptr)
        {
            EXPECT_EQ (updateButton->getButtonText(), result.message);
            // triggerClick only posts the click, so nothing has been launched until the messages
            // are pumped.
            updateButton->triggerClick();
            pumpMessages();
            EXPECT_EQ (launched, juce::StringArray ("xdg-open https://example.com/get"));
            EXPECT_EQ (findVisibleTextButton (editor->getToolBar()), nullptr);
            launched.clear();
        }

        auto* box = editor->getMessageBox().getAlertWindow();
        const bool boxShown = c.shows == Shows::errorBox || c.shows == Shows::infoBox || c.shows == Shows::downloadBox;
        EXPECT_EQ (box != nullptr, boxShown);
        if (box == nullptr)
            continue;

        if (c.shows == Shows::errorBox)
        {
            EXPECT_EQ (box->getName(), "Error");
            EXPECT_EQ (buttonTexts (*box), juce::StringArray ("OK"));
        }
        else if (c.shows == Shows::infoBox)
        {
            EXPECT_EQ (box->getName(), "Check for updates");
            EXPECT_EQ (buttonTexts (*box), juce::StringArray ("OK"));
        }
        else
        {
            EXPECT_EQ (box->getName(), "Check for updates");
            EXPECT_EQ (buttonTexts (*box), juce::StringArray ("Download", "Ok"));
        }
    }
}

TEST_F (EditorWindow, DownloadOpensThePageOnceAndOkOpensNothing)
{
    // A new editor and box are made for each choice, since pressing a button uses up the box.
    for (const char* choice : { "Download", "Ok" })
    {
        auto editor = makeEditor();
        pumpMessages();

        VersionChecking::VersionResult result;
        result.message = "New version available 2.0.0";
        result.success = true;
        result.downloadUrl = "https://example.com/get";
        editor->handleVersionResult (result, false);

        auto* box = editor->getMessageBox().getAlertWindow();
        ASSERT_NE (box, nullptr);
        // Finds the button by its label. The posted click runs after the loop, so the list of
        // children does not change while it is being walked.
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == choice)
                    button->triggerClick();
        pumpMessages();

        EXPECT_EQ (launched.size(), juce::String (choice) == "Download" ? 1 : 0) << choice;
        launched.clear();
    }
}

TEST_F (EditorWindow, ARequestedCheckAgainstALocalServiceShowsItsAnswer)
{
    LocalHttpServer server (LocalHttpServer::reply (
        200, "{\"isLatest\":false,\"version\":\"2.0.0\",\"message\":\"Korvendel 2.0.0 is out\",\"downloadUrl\":\"https://example.com/get\"}"));
    // Replaces the closed port from SetUp and must come before makeEditor, whose constructor sends
    // the first request.
    OnlineServices::setServiceBaseURL (server.address());

    auto editor = makeEditor();
    // Waits for at most 100 pumps of 50 ms, about 5 s, and stops as soon as the check has ended.
    for (int i = 0; i < 100 && editor->getToolBar().isCheckingForUpdates(); ++i)
        pumpMessages();

    // The automatic check of the constructor found the newer version: the button shows it.
    auto* updateButton = findVisibleTextButton (editor->getToolBar());
    ASSERT_NE (updateButton, nullptr);
    EXPECT_EQ (updateButton->getButtonText(), "Korvendel 2.0.0 is out");

    // A requested check starts right after an automatic one, so the limit on automatic checks does
    // not hold it back.
    editor->checkForUpdates (false);
    EXPECT_TRUE (editor->getToolBar().isCheckingForUpdates());
    for (int i = 0; i < 100 && editor->getToolBar().isCheckingForUpdates(); ++i)
        pumpMessages();

    auto* box = editor->getMessageBox().getAlertWindow();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (buttonTexts (*box), juce::StringArray ("Download", "Ok"));

    // A second check replaces the first box; the first one never calls back.
    juce::Component::SafePointer<juce::AlertWindow> first (box);
    editor->checkForUpdates (false);
    for (int i = 0; i < 100 && editor->getToolBar().isCheckingForUpdates(); ++i)
        pumpMessages();
    // The safe pointer turns null when its component is deleted, which proves that the old box is
    // gone and not merely hidden.
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_NE (editor->getMessageBox().getAlertWindow(), nullptr);
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (EditorWindow, AnAutomaticCheckRunsOnceInSixHoursAcrossEditors)
{
    LocalHttpServer server (LocalHttpServer::reply (200, "{\"isLatest\":true}"));
    OnlineServices::setServiceBaseURL (server.address());

    auto first = makeEditor();
    EXPECT_TRUE (first->getToolBar().isCheckingForUpdates());
    // Both editors share one processor and no messages are pumped in between, so the second must
    // hold back although the first check has just been started.
    auto second = makeEditor();
    EXPECT_FALSE (second->getToolBar().isCheckingForUpdates());
}

TEST_F (EditorWindow, AboutOpensOnceClosesWithOkAndGoesWithTheEditor)
{
    auto editor = makeEditor();
    editor->showAboutWindow();
    auto* about = editor->getAboutWindow();
    ASSERT_NE (about, nullptr);
    // A second call while the window is open must keep the same window and not build another.
    editor->showAboutWindow();
    EXPECT_EQ (editor->getAboutWindow(), about);

    // The click is posted, so the window closes later; the loop gives it up to about half a
    // second.
    about->okButton.triggerClick();
    for (int i = 0; i < 10 && editor->getAboutWindow() != nullptr; ++i)
        pumpMessages();
    EXPECT_EQ (editor->getAboutWindow(), nullptr);

    editor->showAboutWindow();
    juce::Component::SafePointer<AboutWindow> reopened (editor->getAboutWindow());
    ASSERT_NE (reopened.getComponent(), nullptr);
    // The About window is still open here, and destroying the editor has to delete it too.
    editor.reset();
    EXPECT_EQ (reopened.getComponent(), nullptr);
}

TEST_F (EditorWindow, ClosingDuringARunningRequestReturnsPromptlyAndDeliversNothing)
{
    auto stall = LocalHttpServer::reply (200, "");
    stall.stall = true;
    LocalHttpServer server (stall);
    OnlineServices::setServiceBaseURL (server.address());

    auto editor = makeEditor();
    EXPECT_TRUE (editor->getToolBar().isCheckingForUpdates());
    // Gives the request time to reach the server and wait there, so that the editor is closed in
    // the middle of it.
    pumpMessages (200);

    const auto start = std::chrono::steady_clock::now();
    editor.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT (elapsed, std::chrono::seconds (5)); // not the request thread's 10 s limit
    // Anything still queued for the destroyed editor would be delivered now, while the test is
    // running to notice it.
    pumpMessages (200);
}

TEST_F (EditorWindow, CopyShifterCopiesEveryParameterUnmirrored)
{
    auto& state = processor->getValueTreeState();
    auto set = [&state] (const char* id, float value) {
        // Parameters take values from 0 to 1, so the real value is converted first; reading below
        // converts back the other way.
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("revLink", 1.0f);
    set ("pitch2", 0.5f);
    set ("wetPan2", -0.75f);
    set ("delay2", 300.0f);

    auto editor = makeEditor();
    // The argument is the source: shifter 2 is copied onto shifter 1. With revLink on, the pan
    // must still arrive as -0.75 and not as 0.75.
    editor->copyShifter (2);

    auto value = [&state] (const char* id) { return state.getParameter (id)->convertFrom0to1 (state.getParameter (id)->getValue()); };
    EXPECT_NEAR (value ("pitch1"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (value ("wetPan1"), -0.75f, 1.0e-5f);
    // The delay is a much larger number than the others, so rounding on the way through 0 to 1
    // costs more and the tolerance is wider.
    EXPECT_NEAR (value ("delay1"), 300.0f, 1.0e-3f);
}
