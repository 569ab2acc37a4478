#pragma once

#include "editor/AboutWindow.h"
#include "editor/CustomResizer.h"
#include "editor/HostFocusKeeper.h"
#include "editor/MainLookAndFeel.h"
#include "editor/ScopedAlert.h"
#include "editor/ToolBar.h"
#include "online/VersionChecking.h"
#include "widgets/MainComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VellumarkAudioProcessor;

/** The plug-in's window: the 24-pixel tool bar over the main panel, which is drawn at two thirds
    of its design size. It refreshes the meters every 33 ms, applies and stores the window scale
    (the process-wide desktop scale factor), and runs the update check. Inside a host the keys stay
    the host's: no click gives a part the keyboard focus that it did not ask for, and the window
    gives the X keyboard focus back after a click (HostFocusKeeper). */
class VellumarkAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::Timer
{
public:
    explicit VellumarkAudioProcessorEditor (VellumarkAudioProcessor& processor);
    ~VellumarkAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Tab moves the focus on from a focused part as usual, but a click never gives the focus to
        a part that did not ask for it: the host keeps its keys. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    static constexpr int toolBarHeight = 24;
    static constexpr float mainPanelScale = 0.6666667f;
    static constexpr int mainPanelY = 36;
    static constexpr int resizerSize = 20;
    static constexpr int meterIntervalMs = 33;
    static constexpr int tooltipDelayMs = 1200;

    /** Starts an update check: automatic checks run at most once in 6 hours across instances and
        only ever show the update button; requested checks answer with a message box. */
    void checkForUpdates (bool automatic);

    /** What the editor does with the result of a check (also called by tests). */
    void handleVersionResult (const VersionChecking::VersionResult& result, bool automatic);

    /** The scale a window opens at for the stored "Scale" setting (already read as a finite
        number above 0): the same range as the resize corner's, 0.75 to 1.5. The setting itself
        is left as it is. */
    static float scaleForStoredValue (double stored) noexcept;

    void showAboutWindow();
    void setUiScale (float scale);
    void saveScale (float scale);
    void copyShifter (unsigned char sourceShifter);

    ToolBar& getToolBar() noexcept { return toolBar; }
    MainComponent& getMainComponent() noexcept { return mainComponent; }
    CustomResizer* getResizer() noexcept { return resizer.get(); }
    AboutWindow* getAboutWindow() noexcept { return aboutWindow; }
    ScopedAlert& getMessageBox() noexcept { return messageBox; }
    VersionChecking& getVersionChecking() noexcept { return versionChecking; }
    HostFocusKeeper& getHostFocusKeeper() noexcept { return hostFocusKeeper; }

private:
    void timerCallback() override;
    void onAboutWindowClosed();
    void onUpdateNotificationClicked (const juce::String& address);
    void onUpdateBoxClosed (int result, const VersionChecking::VersionResult& versionResult);

    VellumarkAudioProcessor& audioProcessor;

    // The look-and-feel comes first so that it is destroyed last: nothing drawn with it (panels,
    // value bubbles, tooltips, message boxes) may outlive it.
    MainLookAndFeel lookAndFeel;

    ToolBar toolBar;
    MainComponent mainComponent;
    std::unique_ptr<CustomResizer> resizer;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // Not owned: the About window deletes itself and clears this pointer from its destructor.
    AboutWindow* aboutWindow = nullptr;

    VersionChecking versionChecking;
    ScopedAlert messageBox;
    float lastScale = 1.0f;

    // Last, so that it stops watching the window's parts before any of them goes.
    HostFocusKeeper hostFocusKeeper { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumarkAudioProcessorEditor)
};
