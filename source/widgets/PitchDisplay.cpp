/*
 * Stacks two digit labels on a screen picture and takes its size from that picture. The
 * constructor fixes the layout once; afterwards setValue is what changes the text. The show flag
 * is read there, so switching it alone leaves the old text standing until the next setValue.
 */
#include "widgets/PitchDisplay.h"

#include "BinaryData.h"

PitchDisplay::PitchDisplay()
{
    const auto screen = juce::ImageCache::getFromMemory (BinaryData::displayBackground_png,
                                                         BinaryData::displayBackground_pngSize);
    background.setImage (screen, juce::RectanglePlacement::centred);
    background.setBounds (0, 0, screen.getWidth(), screen.getHeight());

    ratioLabel.setBorderSize ({ 0, 0, 0, 0 });
    centsLabel.setBorderSize ({ 0, 0, 0, 0 });
    ratioLabel.setDigitsImage (juce::ImageCache::getFromMemory (BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize));
    centsLabel.setDigitsImage (juce::ImageCache::getFromMemory (BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize));

    // The background goes in first so that the digits are drawn over it.
    addAndMakeVisible (background);
    addAndMakeVisible (centsLabel);
    addAndMakeVisible (ratioLabel);

    ratioLabel.setTemplate ("8.888");
    centsLabel.setTemplate ("88888");

    ratioLabel.setTopLeftPosition (ratioX, ratioY);
    // Aligns the right edges of the two lines. This reads both labels' sizes, so it must come
    // after their digit images and templates are set.
    centsLabel.setTopLeftPosition (ratioLabel.getRight() - centsLabel.getWidth(), ratioLabel.getBottom() + labelGap);

    setSize (screen.getWidth(), screen.getHeight());
}

PitchDisplay::~PitchDisplay() = default;

void PitchDisplay::setValue (float ratio, int cents)
{
    // A ratio of 1.5 with 702 cents shows as "1.500" and "702". No label listeners are told of the
    // change.
    ratioLabel.setText (showValues ? juce::String (ratio, 3) : juce::String(), juce::dontSendNotification);
    centsLabel.setText (showValues ? juce::String (cents) : juce::String(), juce::dontSendNotification);
}

void PitchDisplay::paint (juce::Graphics&)
{
}
