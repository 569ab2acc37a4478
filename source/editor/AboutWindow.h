#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small borderless, always-on-top window with the product logo, name and version, the maker's
    line, the maker's logo (a link to the maker's site) and an "Ok" button. It deletes itself when
    closed and tells its owner through onClosed, from its destructor. */
class AboutWindow : public juce::TopLevelWindow
{
public:
    explicit AboutWindow (std::function<void()> onClosedCallback);
    ~AboutWindow() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void userTriedToCloseWindow() override;
    float getDesktopScaleFactor() const override;
    void paint (juce::Graphics& g) override;
    int getDesktopWindowStyleFlags() const override;

    static constexpr int windowWidth = 440;
    static constexpr int windowHeight = 340;
    static constexpr juce::uint32 backgroundColour = 0xff121212;
    static constexpr juce::uint32 frameColour = 0xffe3e3cf;

    /** The texts the window shows. */
    static juce::String infoText();
    static juce::String makerLineText();

    // Parts a test or the owner may look at.
    juce::Label infoLabel;
    juce::Label makerLineLabel;
    juce::ImageComponent productLogo;
    juce::ImageButton makerLogoButton;
    juce::TextButton okButton;

private:
    void onOkClicked();
    void onLogoClicked();

    /** Deletes the window once the current event has been handled. */
    void closeSoon();

    juce::ComponentDragger dragger;
    std::function<void()> onClosed;
    float desktopScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
