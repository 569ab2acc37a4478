#include "editor/VellumarkAudioProcessorEditor.h"

#include "editor/FontHelper.h"
#include "platform/ExternalOpener.h"
#include "processor/VellumarkAudioProcessor.h"
#include "settings/SettingsKeys.h"

namespace
{
/** Moves the keyboard focus between the editor's focusable parts (the name field while a new
    preset's name is typed, the update notice) as the framework does, but never picks one by
    itself. The framework otherwise hands the focus to the first part that wants it whenever
    a click lands on something that takes none, which the plug-in's window does on every click:
    the window would then keep Return and Space from the host. */
class ExplicitFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
};
} // namespace

VellumarkAudioProcessorEditor::VellumarkAudioProcessorEditor (VellumarkAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      toolBar (p.getValueTreeState(), p.getPresetsLibrary()),
      mainComponent (p.getValueTreeState())
{
    // Nothing in the window takes the keyboard focus unless it is given it; see
    // createKeyboardFocusTraverser.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    setLookAndFeel (&lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    lookAndFeel.setDefaultSansSerifTypefaceName (FontHelper::preferredSansSerif);

    addAndMakeVisible (toolBar);
    addAndMakeVisible (mainComponent);

    mainComponent.setTransform (juce::AffineTransform::scale (mainPanelScale));
    mainComponent.setBounds (0, mainPanelY, mainComponent.getWidth(), mainComponent.getHeight());

    const auto panel = mainComponent.getBoundsInParent();
    setSize (panel.getWidth(), panel.getHeight() + toolBarHeight);
    setResizable (false, false);
    toolBar.setBounds (0, 0, mainComponent.getBoundsInParent().getWidth(), toolBarHeight);

    startTimer (meterIntervalMs);

    juce::Component::SafePointer<VellumarkAudioProcessorEditor> safe (this);
    toolBar.onAbout = [safe] { if (safe != nullptr) safe->showAboutWindow(); };
    toolBar.onCheckForUpdates = [safe] { if (safe != nullptr) safe->checkForUpdates (false); };
    toolBar.onScaleChange = [safe] (float scale) { if (safe != nullptr) safe->setUiScale (scale); };
    toolBar.onCopyShifter = [safe] (unsigned char source) { if (safe != nullptr) safe->copyShifter (source); };

    const auto scale = scaleForStoredValue (SettingsKeys::readScale (audioProcessor.getSettingsFile()));
    juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    lastScale = scale;

    resizer = std::make_unique<CustomResizer> (this, [safe] (float s) { if (safe != nullptr) safe->saveScale (s); });
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);

    addAndMakeVisible (*resizer);
    resizer->setAlwaysOnTop (true);
    resizer->setBounds (getWidth() - resizerSize, getHeight() - resizerSize, resizerSize, resizerSize);

    checkForUpdates (true);
}

VellumarkAudioProcessorEditor::~VellumarkAudioProcessorEditor()
{
    // Cancelled first, before the parts that a result would be shown in are taken down.
    versionChecking.cancel();
    resizer.reset();

    // Both references are dropped while lookAndFeel still exists, since JUCE does not own the
    // object it is given.
    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    stopTimer();

    if (aboutWindow != nullptr)
        delete aboutWindow; // its destructor clears the pointer through onAboutWindowClosed
    aboutWindow = nullptr;

    messageBox.dismiss();
    tooltipWindow.reset();
}

float VellumarkAudioProcessorEditor::scaleForStoredValue (double stored) noexcept
{
    // The window's pixels grow with the square of the scale: a hand-edited or damaged setting of
    // a few times the largest size would ask the renderer for an image it cannot allocate.
    // Limited as a double: a stored value beyond the range of float has no float to convert to.
    return static_cast<float> (juce::jlimit (static_cast<double> (CustomResizer::minimumScale),
                                             static_cast<double> (CustomResizer::maximumScale), stored));
}

std::unique_ptr<juce::ComponentTraverser> VellumarkAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<ExplicitFocusTraverser>();
}

void VellumarkAudioProcessorEditor::paint (juce::Graphics&)
{
}

void VellumarkAudioProcessorEditor::resized()
{
    // A resize without a scale change needs no work, because the children's bounds are fixed in
    // the constructor.
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    if (scale == lastScale)
        return;

    // Stored before setSize, which can call resized() again; the nested call then finds equal
    // scales and returns.
    lastScale = scale;
    const auto panel = mainComponent.getBoundsInParent();
    setSize (panel.getWidth(), panel.getHeight() + toolBarHeight);
}

void VellumarkAudioProcessorEditor::timerCallback()
{
    mainComponent.setLevels (audioProcessor.getInputLevelLeft(), audioProcessor.getInputLevelRight(),
                             audioProcessor.getOutputLevelLeft(), audioProcessor.getOutputLevelRight());
}

void VellumarkAudioProcessorEditor::setUiScale (float scale)
{
    // Applies to every JUCE window in the process; the stored value is what the next editor's
    // constructor reads back.
    juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    saveScale (scale);
}

void VellumarkAudioProcessorEditor::saveScale (float scale)
{
    audioProcessor.getSettingsFile().setValue (SettingsKeys::scale, static_cast<double> (scale));
}

void VellumarkAudioProcessorEditor::copyShifter (unsigned char sourceShifter)
{
    audioProcessor.applyLinkModes (sourceShifter, 1);
}

void VellumarkAudioProcessorEditor::showAboutWindow()
{
    // One About window at a time: a further request leaves the open one as it is.
    if (aboutWindow != nullptr)
        return;

    juce::Component::SafePointer<VellumarkAudioProcessorEditor> safe (this);
    aboutWindow = new AboutWindow ([safe] { if (safe != nullptr) safe->onAboutWindowClosed(); });
    aboutWindow->addToDesktop (aboutWindow->getDesktopWindowStyleFlags());
    aboutWindow->centreAroundComponent (this, aboutWindow->getWidth(), aboutWindow->getHeight());
    aboutWindow->setVisible (true);
}

void VellumarkAudioProcessorEditor::onAboutWindowClosed()
{
    aboutWindow = nullptr;
}

void VellumarkAudioProcessorEditor::checkForUpdates (bool automatic)
{
    // An automatic check runs at most once in six hours among all running instances.
    if (automatic && ! audioProcessor.getSharedInstanceData().tryStartInterval())
        return;

    // Set only once a check really starts, as the early return above never reaches the code that
    // clears it.
    toolBar.setCheckingForUpdates (true);
    versionChecking.check ([this, automatic] (VersionChecking::VersionResult result) {
        handleVersionResult (result, automatic);
    });
}

void VellumarkAudioProcessorEditor::handleVersionResult (const VersionChecking::VersionResult& result, bool automatic)
{
    // A download is offered only if the result has an address and ExternalOpener accepts it;
    // otherwise the user gets the message alone, or nothing after an automatic check.
    const bool offersDownload = result.downloadUrl.isNotEmpty() && ExternalOpener::isSafeWebAddress (result.downloadUrl);

    if (automatic)
    {
        // Failures and results without a usable download stay silent here, since the user did not
        // ask for this check.
        if (result.success && offersDownload)
        {
            juce::Component::SafePointer<VellumarkAudioProcessorEditor> safe (this);
            // Copied because the click comes long after the result reference has ended.
            const auto address = result.downloadUrl;
            toolBar.showUpdateButton (result.message, [safe, address] {
                if (safe != nullptr)
                    safe->onUpdateNotificationClicked (address);
            });
        }
    }
    else if (! result.success)
    {
        messageBox.show (ScopedAlert::makeOptionsOk (juce::MessageBoxIconType::WarningIcon, TRANS ("Error"),
                                                     result.message, {}, this));
    }
    else if (result.isLatest || ! offersDownload)
    {
        messageBox.show (ScopedAlert::makeOptionsOk (juce::MessageBoxIconType::InfoIcon, TRANS ("Check for updates"),
                                                     result.message, {}, this));
    }
    else
    {
        juce::Component::SafePointer<VellumarkAudioProcessorEditor> safe (this);
        messageBox.show (ScopedAlert::makeOptionsOkCancel (juce::MessageBoxIconType::InfoIcon,
                                                           TRANS ("Check for updates"), result.message, "Download",
                                                           "Ok", this),
                         [safe, result] (int choice) {
                             if (safe != nullptr)
                                 safe->onUpdateBoxClosed (choice, result);
                         });
    }

    // Reached on every path, so the menu item is enabled again whatever the outcome, even while a
    // message box is still open.
    toolBar.setCheckingForUpdates (false);
}

void VellumarkAudioProcessorEditor::onUpdateNotificationClicked (const juce::String& address)
{
    ExternalOpener::openWebAddress (address);
    toolBar.hideUpdateButton();
}

void VellumarkAudioProcessorEditor::onUpdateBoxClosed (int result, const VersionChecking::VersionResult& versionResult)
{
    // 1 is the first button, "Download"; any other way of closing the box opens nothing.
    if (result == 1)
        ExternalOpener::openWebAddress (versionResult.downloadUrl);
}
