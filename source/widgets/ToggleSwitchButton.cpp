#include "widgets/ToggleSwitchButton.h"

#include "BinaryData.h"

ToggleSwitchButton::ToggleSwitchButton()
    : frameStrip (juce::ImageCache::getFromMemory (BinaryData::rect_togglebutton_png,
                                                   BinaryData::rect_togglebutton_pngSize))
{
    setSize (frameStrip.getWidth() / numFrames, frameStrip.getHeight());

    // A focused switch would toggle on Return and Space, keys that the host needs: clicking it
    // leaves the keyboard focus where it was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

ToggleSwitchButton::~ToggleSwitchButton() = default;

void ToggleSwitchButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (! frameStrip.isValid())
        return;

    const auto frameWidth = frameStrip.getWidth() / numFrames;
    const auto frame = frameForState (shouldDrawButtonAsDown, getToggleState());

    // Scales the chosen frame to the button's bounds; in a strip 90 pixels wide, the pressed frame
    // is read from x = 60.
    g.drawImage (frameStrip, 0, 0, getWidth(), getHeight(),
                 frame * frameWidth, 0, frameWidth, frameStrip.getHeight(), false);
}
