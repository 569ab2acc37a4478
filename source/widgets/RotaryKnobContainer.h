#pragma once

#include "widgets/DelayKnobSlider.h"
#include "widgets/PitchKnobSlider.h"
#include "widgets/RotaryKnobSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

/** One knob stacked on its drop shadow and scale ring. The panels tie the knob to a parameter and
    give the ring; the container only arranges the three pictures. */
class RotaryKnobContainerBase : public juce::Component
{
public:
    RotaryKnobContainerBase();
    ~RotaryKnobContainerBase() override;

    /** Shows the ring, takes its size and centres the knob and its shadow on it. */
    void setRingImage (const juce::Image& ring);

    virtual void addListener (juce::Slider::Listener* listener) = 0;
    virtual RotaryKnobSlider* getSlider() = 0;

    const juce::ImageComponent& getRingImage() const noexcept { return ringImage; }
    const juce::ImageComponent& getShadowImage() const noexcept { return shadowImage; }

    void paint (juce::Graphics& g) override;

protected:
    /** Configures the knob (no text box, velocity drag, filmstrip) and builds the stack. */
    void setupKnob (bool largeKnob);

private:
    juce::ImageComponent ringImage;
    juce::ImageComponent shadowImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnobContainerBase)
};

/** A container holding a knob of the given kind: pitch and delay knobs are large, all others small. */
template <typename KnobType>
class RotaryKnobContainer : public RotaryKnobContainerBase
{
public:
    static constexpr bool isLarge = ! std::is_same_v<KnobType, RotaryKnobSlider>;

    RotaryKnobContainer() { setupKnob (isLarge); }
    ~RotaryKnobContainer() override = default;

    void addListener (juce::Slider::Listener* listener) override { knob.addListener (listener); }
    RotaryKnobSlider* getSlider() override { return &knob; }

    KnobType knob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnobContainer)
};
