/*
 * Computes where a switch and its label picture go and applies the result to the two child
 * components. arrange() is pure arithmetic on sizes, and setLabelImage() feeds it the picture's
 * and the button's current sizes. The container has no useful size until setLabelImage() has run,
 * so a panel must call that before placing it.
 */
#include "widgets/ToggleSwitchButtonContainer.h"

namespace
{
// Halves of odd sizes round up.
int half (int n) noexcept { return (n + 1) / 2; }

// The bounds of a component of the given size centred at (x, y), with integer halves.
juce::Rectangle<int> centredAt (int x, int y, juce::Point<int> size) noexcept
{
    // These halves round down while half() rounds up, so an odd size starts one pixel in: a height
    // of 21 centred at half(21) = 11 starts at 1.
    return { x - size.x / 2, y - size.y / 2, size.x, size.y };
}
} // namespace

ToggleSwitchButtonContainer::Arrangement ToggleSwitchButtonContainer::arrange (juce::Point<int> labelSize,
                                                                               juce::Point<int> switchSize,
                                                                               int placement) noexcept
{
    const auto lw = labelSize.x, lh = labelSize.y, bw = switchSize.x, bh = switchSize.y;
    const auto w = juce::jmax (lw, bw), h = juce::jmax (lh, bh);
    Arrangement a;

    switch (placement)
    {
        case labelAbove:
            a.switchBounds = centredAt (half (w), lh + half (bh), switchSize);
            a.labelBounds = centredAt (half (w), half (lh), labelSize);
            a.size = { w, a.switchBounds.getBottom() };
            break;

        case labelRight:
            a.switchBounds = centredAt (half (bw), half (h), switchSize);
            a.labelBounds = { a.switchBounds.getRight(), (bh - lh) / 2, lw, lh };
            a.size = { a.labelBounds.getRight(), h };
            break;

        case labelLeft:
            a.switchBounds = centredAt (lw + half (bw), half (h), switchSize);
            a.labelBounds = { a.switchBounds.getX() - lw, (bh - lh) / 2, lw, lh };
            a.size = { a.switchBounds.getRight(), h };
            break;

        case labelBelow:
        // For a 30x21 switch and a 40x11 label, the switch lies at (5, 1) and ends at 22, the
        // label lies at (0, 23), and the container becomes 40x34.
        default:
            a.switchBounds = centredAt (half (w), half (bh), switchSize);
            a.labelBounds = centredAt (half (w), a.switchBounds.getBottom() + half (lh), labelSize);
            a.size = { w, a.labelBounds.getBottom() };
            break;
    }

    return a;
}

ToggleSwitchButtonContainer::ToggleSwitchButtonContainer()
{
    label.setImagePlacement (juce::RectanglePlacement::centred);
    addAndMakeVisible (button);
    addAndMakeVisible (label);
}

ToggleSwitchButtonContainer::~ToggleSwitchButtonContainer() = default;

void ToggleSwitchButtonContainer::setLabelImage (const juce::Image& labelImage, int placement)
{
    label.setImage (labelImage, juce::RectanglePlacement::centred);

    // The switch keeps its own size and is only moved, so calling this again with another label
    // starts from the same switch size.
    const auto a = arrange ({ labelImage.getWidth(), labelImage.getHeight() },
                            { button.getWidth(), button.getHeight() }, placement);
    button.setBounds (a.switchBounds);
    label.setBounds (a.labelBounds);
    setSize (a.size.x, a.size.y);
}

void ToggleSwitchButtonContainer::paint (juce::Graphics&)
{
}
