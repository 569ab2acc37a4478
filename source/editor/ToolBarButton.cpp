/*
 * Draws one cell of a vertical icon strip as a tinted mask. The setters store state and ask for a
 * repaint; paintButton then works out cell and colour afresh from that state and the mouse flags.
 */
#include "editor/ToolBarButton.h"

#include "BinaryData.h"

ToolBarButton::ToolBarButton()
    : juce::Button ({})
{
    icons = juce::ImageCache::getFromMemory (BinaryData::toolbar_png, BinaryData::toolbar_pngSize);

    // A focused button would click again on Return and Space, keys that the host needs.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

ToolBarButton::~ToolBarButton() = default;

void ToolBarButton::setIconIndex (int index)
{
    if (index == iconIndex)
        return;

    iconIndex = index;
    repaint();
}

void ToolBarButton::setActive (bool isActive)
{
    if (isActive == active)
        return;

    active = isActive;
    repaint();
}

void ToolBarButton::setIconStrip (const juce::Image& strip)
{
    icons = strip;
    repaint();
}

juce::Colour ToolBarButton::getIconColour (bool highlighted, bool down) const
{
    if (! isEnabled())
        return juce::Colour (normalColour).withAlpha (disabledAlpha);

    if (down)
        return juce::Colour (downColour);

    if (highlighted)
        return juce::Colour (highlightedColour);

    return juce::Colour (active ? activeColour : normalColour);
}

void ToolBarButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! icons.isValid())
        return;

    const int s = icons.getWidth();
    g.setColour (getIconColour (highlighted, down));
    // The strip's width is also the cell height, so index 2 in a 30-pixel-wide strip reads rows 60
    // to 89. The final true fills the cell's alpha with the colour set above, ignoring the
    // picture's own colours.
    g.drawImage (icons, 1, 1, getWidth() - 2, getHeight() - 2, 0, s * iconIndex, s, s, true);
}
