/*
 * Turns a mouse drag into a global scale factor. mouseDown() stores the starting scale and the
 * target's bounds, mouseDrag() works out the scale from the total offset since then, and mouseUp()
 * reports the result. The target is held weakly, so a drag does nothing once it has been deleted.
 */
#include "editor/CustomResizer.h"

CustomResizer::CustomResizer (juce::Component* targetComponent, std::function<void (float)> onScaleChangedCallback)
    : onScaleChanged (std::move (onScaleChangedCallback)), target (targetComponent)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
}

CustomResizer::~CustomResizer() = default;

float CustomResizer::scaleForDrag (juce::Point<int> offset, float currentScale, float startScale,
                                   juce::Rectangle<int> bounds)
{
    const auto w = static_cast<float> (bounds.getWidth());
    const auto h = static_cast<float> (bounds.getHeight());
    // Empty bounds would mean dividing by zero.
    if (w <= 0.0f || h <= 0.0f)
        return currentScale;

    // Example: an 800 x 600 target at scale 1 dragged by (80, 30) gives 880 / 800 = 1.1 and 630 /
    // 600 = 1.05, so 1.05 is used.
    const float sx = (static_cast<float> (offset.x) * currentScale + w * startScale) / w;
    const float sy = (static_cast<float> (offset.y) * currentScale + h * startScale) / h;
    return juce::jlimit (minimumScale, maximumScale, juce::jmin (sy, sx));
}

void CustomResizer::mouseDown (const juce::MouseEvent&)
{
    if (target == nullptr)
        return;

    startScale = juce::Desktop::getInstance().getGlobalScaleFactor();
    startBounds = target->getBoundsInParent();
}

void CustomResizer::mouseDrag (const juce::MouseEvent& event)
{
    if (target == nullptr)
        return;

    auto& desktop = juce::Desktop::getInstance();
    desktop.setGlobalScaleFactor (
        scaleForDrag (event.getOffsetFromDragStart(), desktop.getGlobalScaleFactor(), startScale, startBounds));
}

void CustomResizer::mouseUp (const juce::MouseEvent&)
{
    if (onScaleChanged)
        onScaleChanged (juce::Desktop::getInstance().getGlobalScaleFactor());
}

void CustomResizer::paint (juce::Graphics& g)
{
    getLookAndFeel().drawCornerResizer (g, getWidth(), getHeight(), isMouseOverOrDragging(), isMouseButtonDown());
}
