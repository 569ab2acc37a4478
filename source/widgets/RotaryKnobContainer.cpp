/*
 * Stacks a ring, a shadow and a knob and keeps them aligned. The derived template owns the knob
 * and calls setupKnob from its constructor, which configures it and sizes the container to it. A
 * later setRingImage enlarges or shrinks the container to the ring and centres the knob again.
 */
#include "widgets/RotaryKnobContainer.h"

#include "BinaryData.h"

// The knob cannot be set up here: getSlider is pure virtual in this class and the derived class's
// knob does not exist yet.
RotaryKnobContainerBase::RotaryKnobContainerBase()
{
    ringImage.setImagePlacement (juce::RectanglePlacement::centred);
    shadowImage.setImagePlacement (juce::RectanglePlacement::centred);
}

RotaryKnobContainerBase::~RotaryKnobContainerBase() = default;

void RotaryKnobContainerBase::setupKnob (bool largeKnob)
{
    auto* knob = getSlider();

    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 50, 15);
    // The slider's built-in popup stays off because RotaryKnobSlider shows its own bubble.
    knob->setPopupDisplayEnabled (false, false, nullptr, 2000);
    knob->setVelocityBasedMode (true);
    // Holding ctrl, alt or command while dragging swaps velocity mode for plain dragging.
    knob->setVelocityModeParameters (1.0, 1, 0.05, true, juce::ModifierKeys::ctrlAltCommandModifiers);

    // This also sizes the knob, which the container's size below relies on.
    knob->setImages (largeKnob
                         ? juce::ImageCache::getFromMemory (BinaryData::knob96_png, BinaryData::knob96_pngSize)
                         : juce::ImageCache::getFromMemory (BinaryData::newknob64_png, BinaryData::newknob64_pngSize));

    const auto shadow = largeKnob
                            ? juce::ImageCache::getFromMemory (BinaryData::shadow96_png, BinaryData::shadow96_pngSize)
                            : juce::ImageCache::getFromMemory (BinaryData::shadow64_png, BinaryData::shadow64_pngSize);
    shadowImage.setImage (shadow, juce::RectanglePlacement::centred);
    shadowImage.setBounds (knob->getX(), knob->getY(), shadow.getWidth(), shadow.getHeight());

    // Added from back to front: ring, shadow, knob.
    addAndMakeVisible (ringImage);
    addAndMakeVisible (shadowImage);
    addAndMakeVisible (*knob);

    setSize (knob->getWidth(), knob->getHeight());
}

void RotaryKnobContainerBase::setRingImage (const juce::Image& ring)
{
    ringImage.setImage (ring, juce::RectanglePlacement::centred);
    ringImage.setBounds (0, 0, ring.getWidth(), ring.getHeight());
    setSize (ring.getWidth(), ring.getHeight());

    auto* knob = getSlider();
    // With a ring 96 wide and a knob 64 wide, the knob lands at 48 - 32 = 16, and the shadow is
    // moved to the same corner.
    knob->setCentrePosition (ring.getWidth() / 2, ring.getHeight() / 2);
    shadowImage.setTopLeftPosition (knob->getPosition());
}

void RotaryKnobContainerBase::paint (juce::Graphics&)
{
}
