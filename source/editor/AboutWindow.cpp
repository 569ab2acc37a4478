/*
 * Builds a fixed-size window that ends its own life. The constructor places the children from the
 * edges inwards: the Ok button at the bottom and the product logo at the top come first, because
 * the maker's logo, its line and the info text are positioned from their sizes. Ok and a close
 * request both lead to closeSoon(), which posts the deletion to the message loop, and the
 * destructor then calls onClosed. The window is destroyed with delete, so it has to be created
 * with new.
 */
#include "editor/AboutWindow.h"

#include "online/OnlineServices.h"
#include "platform/ExternalOpener.h"
#include "utilities/SharedConstants.h"

#include <BinaryData.h>

namespace
{
constexpr int releaseYear = 2026;

juce::Image imageFromResource (const char* data, int size)
{
    // The cache finds an image by its data address, so opening the window again can reuse the
    // decoded picture.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

juce::String AboutWindow::infoText()
{
    return juce::String (productName) + " v" + versionString + "\n\n";
}

juce::String AboutWindow::makerLineText()
{
    // The sign is spelled as UTF-8 bytes and needs CharPointer_UTF8, since juce::String expects
    // plain ASCII from an ordinary char pointer.
    return "\n" + juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (releaseYear) + " " + makerName;
}

AboutWindow::AboutWindow (std::function<void()> onClosedCallback)
    : juce::TopLevelWindow ("About", true),
      productLogo (juce::String()),
      onClosed (std::move (onClosedCallback))
{
    constexpr int W = windowWidth;
    constexpr int H = windowHeight;

    setSize (W, H);
    setAlwaysOnTop (true);
    // Read once, so getDesktopScaleFactor() keeps giving this value if the global scale changes
    // while the window is open.
    desktopScale = juce::Desktop::getInstance().getGlobalScaleFactor();

    // The Ok button, set up like the framework's alert-window buttons.
    okButton.setButtonText ("Ok");
    okButton.setWantsKeyboardFocus (true);
    okButton.setExplicitFocusOrder (1);
    okButton.setMouseClickGrabsKeyboardFocus (false);
    okButton.setCommandToTrigger (nullptr, 1, false);
    okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    okButton.onClick = [this] { onOkClicked(); };

    auto& windowLookAndFeel = getLookAndFeel();
    const int bh = windowLookAndFeel.getAlertWindowButtonHeight();
    const int bw = windowLookAndFeel.getTextButtonWidthToFitText (okButton, bh);
    // With a button height of 30 the top lies at 340 - 45 = 295, which leaves half a button
    // height, 15 pixels, below it.
    okButton.setBounds (W / 2 - bw / 2, H - 3 * bh / 2, bw, bh);
    addAndMakeVisible (okButton);

    const auto logo = imageFromResource (BinaryData::korvendel_logo_png, BinaryData::korvendel_logo_pngSize);
    const int lw = 2 * logo.getWidth() / 3;
    const int lh = 2 * logo.getHeight() / 3;
    productLogo.setImage (logo, juce::RectanglePlacement::centred);
    productLogo.setBounds (W / 2 - lw / 2, 20, lw, lh);
    addAndMakeVisible (productLogo);

    const auto makerLogo = imageFromResource (BinaryData::logo192_png, BinaryData::logo192_pngSize);
    // One image serves the normal, hovered and pressed states; only the overlay colour tells them
    // apart.
    makerLogoButton.setImages (false, true, true, makerLogo, 1.0f, juce::Colour (0xffffffff), makerLogo, 1.0f,
                               juce::Colour (0xff0882d0), makerLogo, 1.0f, juce::Colour (0xffffa500), 0.0f);
    const int mw = makerLogo.getWidth() / 2;
    const int mh = makerLogo.getHeight() / 2;
    const int makerY = okButton.getY() - (2 * (mh / 2) + 20);
    makerLogoButton.setBounds (W / 2 - mw / 2, makerY, mw, mh);
    makerLogoButton.onClick = [this] { onLogoClicked(); };
    addAndMakeVisible (makerLogoButton);

    makerLineLabel.setText (makerLineText(), juce::dontSendNotification);
    const int ch = juce::roundToInt (1.2f * makerLineLabel.getFont().getHeight());
    makerLineLabel.setBounds (W / 2 - (W - 20) / 2, makerLogoButton.getY() - 2 * (ch / 2) - 4, W - 20, ch);
    makerLineLabel.setJustificationType (juce::Justification::centredBottom);
    // Clicks fall through the label to the window, so a drag can also start on the text.
    makerLineLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (makerLineLabel);

    infoLabel.setText (infoText(), juce::dontSendNotification);
    juce::Rectangle<int> area (20, 20, W - 40, H - 40);
    area.removeFromTop (lh);
    // With a 30-pixel Ok button this band ends at y = 270 - mh. The limit keeps the cut from
    // exceeding the height left over.
    area.removeFromBottom (juce::jmin (area.getHeight(), okButton.getHeight() + mh + 20));
    infoLabel.setBounds (area);
    infoLabel.setJustificationType (juce::Justification::centred);
    infoLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (infoLabel);
}

AboutWindow::~AboutWindow()
{
    // Runs however the window gets deleted. The callback must not delete the window again.
    if (onClosed)
        onClosed();
}

void AboutWindow::mouseDown (const juce::MouseEvent& event)
{
    // Records the grab position that dragComponent() needs in mouseDrag(); the null constrainer
    // there leaves the position unrestricted.
    dragger.startDraggingComponent (this, event);
}

void AboutWindow::mouseDrag (const juce::MouseEvent& event)
{
    dragger.dragComponent (this, event, nullptr);
}

void AboutWindow::userTriedToCloseWindow()
{
    closeSoon();
}

float AboutWindow::getDesktopScaleFactor() const
{
    return desktopScale;
}

void AboutWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (frameColour));
    g.drawRoundedRectangle (juce::Rectangle<int> (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10))
                                .toFloat(),
                            12.0f, 1.0f);
}

int AboutWindow::getDesktopWindowStyleFlags() const
{
    // No title bar is requested, which is why the mouse handlers above move the window.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

void AboutWindow::onOkClicked()
{
    closeSoon();
}

void AboutWindow::onLogoClicked()
{
    // Always the maker's own site, whatever service address the settings name.
    ExternalOpener::openWebAddress (OnlineServices::defaultServiceURL);
}

void AboutWindow::closeSoon()
{
    // The window is deleted after the click or key event that closed it has run its course.
    juce::Component::SafePointer<AboutWindow> self (this);
    // If two close requests arrive before the message runs, the second finds a null pointer and
    // its delete does nothing.
    juce::MessageManager::callAsync ([self] { delete self.getComponent(); });
}
