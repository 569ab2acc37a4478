#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The handle in the editor's bottom-right corner. Dragging it changes the process-wide desktop
    scale factor (0.75 to 1.5) instead of the window's logical size; mouse-up reports the scale. */
class CustomResizer : public juce::Component
{
public:
    CustomResizer (juce::Component* targetComponent, std::function<void (float)> onScaleChangedCallback);
    ~CustomResizer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    static constexpr float minimumScale = 0.75f;
    static constexpr float maximumScale = 1.5f;

    /** The scale a drag asks for: the offset (dx, dy), converted to screen pixels by the current
        scale, added to the size on screen at mouse-down and divided by the logical size; the
        smaller ratio wins, limited to 0.75..1.5. */
    static float scaleForDrag (juce::Point<int> offset, float currentScale, float startScale,
                               juce::Rectangle<int> startBounds);

    std::function<void (float)> onScaleChanged;

private:
    juce::Component::SafePointer<juce::Component> target;
    juce::Rectangle<int> startBounds;
    float startScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomResizer)
};
