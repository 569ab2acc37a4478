/*
 * Draws a button as a rounded box with text at the left and a triangle at the right. paintButton()
 * paints the box, has drawButtonText() add the text and puts the triangle on top. Font, text area
 * and triangle come from static functions of the size alone, so a field's geometry can be computed
 * without a button.
 */
#include "editor/PresetButton.h"

#include "editor/FontHelper.h"

PresetButton::PresetButton()
{
    // A focused field would open the presets menu on Return and Space, keys that the host needs.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

PresetButton::~PresetButton() = default;

juce::Font PresetButton::getTextFont (int height)
{
    return FontHelper::makeFont (juce::jmin ((float) height * 0.8f, 16.0f), juce::Font::bold);
}

// A 400 x 22 field with a 16-pixel font has indents of min (10, 2 + 11 / 2) = 7 on both sides and
// 4 above and below, giving the area (7, 4, 386, 14). A connected side would be indented by 2 + 11
// / 4 = 4.
juce::Rectangle<int> PresetButton::getTextArea (int w, int h, float fontHeight, bool connectedLeft, bool connectedRight)
{
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    const int cornerSize = juce::jmin (w, h) / 2;
    const int fontPart = juce::roundToInt (fontHeight * 0.6f);
    const int leftIndent = juce::jmin (fontPart, 2 + cornerSize / (connectedLeft ? 4 : 2));
    const int rightIndent = juce::jmin (fontPart, 2 + cornerSize / (connectedRight ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;

    if (textWidth <= 0)
        return {};

    return { leftIndent, yIndent, textWidth, h - yIndent * 2 };
}

// In a 400 x 22 field the centre is (389, 11) and the size 11, so the corners are (383.5, 8.25),
// (389, 14.85) and (394.5, 8.25).
juce::Path PresetButton::getTriangle (int w, int h)
{
    const int s = juce::jmin (w, h);
    const int x0 = w - s + 2;
    const int areaWidth = juce::jmax (0, s - 4);
    const int areaHeight = juce::jmax (0, h - 4);
    const auto cx = (float) (x0 + areaWidth / 2);
    const auto cy = (float) (2 + areaHeight / 2);

    const float size = (float) h * 0.5f;
    const float top = cy - size * 0.25f;

    juce::Path triangle;
    triangle.addTriangle (cx - size * 0.5f, top, cx, top + size * 0.6f, cx + size * 0.5f, top);
    return triangle;
}

void PresetButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (juce::Colour (highlighted ? highlightedBackgroundColour : backgroundColour));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2), 4.0f);

    drawButtonText (g, highlighted, down);

    // Drawn after the text, because the text area reaches beneath the triangle.
    g.setColour (juce::Colour (highlighted ? highlightedTriangleColour : triangleColour));
    g.fillPath (getTriangle (w, h));
}

void PresetButton::drawButtonText (juce::Graphics& g, bool highlighted, bool down)
{
    const auto font = getTextFont (getHeight());
    g.setFont (font);

    // Highlighting wins over the disabled state: the half alpha applies only to the normal colour.
    if (highlighted || down)
        g.setColour (juce::Colour (highlightedTextColour));
    else
        g.setColour (juce::Colour (textColour).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));

    const auto area = getTextArea (getWidth(), getHeight(), font.getHeight(),
                                   isConnectedOnLeft(), isConnectedOnRight());

    if (! area.isEmpty())
        g.drawFittedText (getButtonText(), area, juce::Justification::left, 2);
}
