#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace WidgetTestHelpers
{
/** Number of pixels whose channels differ by more than the tolerance (images of equal size). */
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 1)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return a.getWidth() * a.getHeight() + 1;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int different = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y).getARGB();
            const auto pb = db.getPixelColour (x, y).getARGB();

            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs ((int) ((pa >> shift) & 0xff) - (int) ((pb >> shift) & 0xff)) > tolerance)
                {
                    ++different;
                    break;
                }
        }

    return different;
}

/** Paints a component (and its children) into a fresh transparent ARGB image of its size. */
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

/** A copy of part of an image as a standalone ARGB image. */
inline juce::Image crop (const juce::Image& source, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    g.drawImageAt (source.getClippedImage (area), 0, 0);
    return image;
}

/** A mouse event of the main mouse source at a position in the component. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position, bool buttonDown)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                        : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, position, now, 1, false);
}
} // namespace WidgetTestHelpers
