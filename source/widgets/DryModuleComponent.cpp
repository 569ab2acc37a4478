/*
 * Builds a fixed-size panel whose two knobs are driven by parameter attachments, which are built
 * after the knobs and destroyed before them. The constructor gives labels and knobs the sizes of
 * their pictures first, because the layout derives positions and its own final size from them.
 */
#include "widgets/DryModuleComponent.h"

#include "BinaryData.h"
#include "utilities/PanUtils.h"
#include "parameters/ProcessorParameters.h"

DryModuleComponent::DryModuleComponent (juce::AudioProcessorValueTreeState& state)
    : levelAttachment (state, ProcessorParameters::Ids::dryLvl, *levelKnob.getSlider()),
      panAttachment (state, ProcessorParameters::Ids::dryPan, *panKnob.getSlider())
{
    const auto levelImage = juce::ImageCache::getFromMemory (BinaryData::labellevel_png, BinaryData::labellevel_pngSize);
    const auto panImage = juce::ImageCache::getFromMemory (BinaryData::labelpan_png, BinaryData::labelpan_pngSize);
    levelLabel.setImage (levelImage, juce::RectanglePlacement::centred);
    panLabel.setImage (panImage, juce::RectanglePlacement::centred);

    levelKnob.setRingImage (juce::ImageCache::getFromMemory (BinaryData::gradlevel64_png, BinaryData::gradlevel64_pngSize));
    panKnob.setRingImage (juce::ImageCache::getFromMemory (BinaryData::gradpan64_png, BinaryData::gradpan64_pngSize));

    levelLabel.setBounds (0, 0, levelImage.getWidth(), levelImage.getHeight());
    addAndMakeVisible (levelLabel);
    panLabel.setBounds (0, 0, panImage.getWidth(), panImage.getHeight());
    addAndMakeVisible (panLabel);

    // Set after the attachments, which install their own text function on the knob and would
    // replace this one.
    panKnob.knob.textFromValueFunction = [] (double pan) { return dryPanValueToText (pan); };
    levelKnob.knob.setTextValueSuffix (" dB");

    addAndMakeVisible (levelKnob);
    addAndMakeVisible (panKnob);

    // The panel has no size until this call, and its parent reads that size to place its
    // neighbours.
    resized();
}

DryModuleComponent::~DryModuleComponent() = default;

juce::String DryModuleComponent::dryPanValueToText (double pan)
{
    return Utils::panToText (pan);
}

void DryModuleComponent::paint (juce::Graphics&)
{
}

void DryModuleComponent::resized()
{
    const auto a = levelLabel.getHeight() / 2;

    // Halving and doubling keeps the sum even: a label 21 high gives a = 10 and knobs at y = 44,
    // with the label centred at 34.
    panKnob.setTopLeftPosition (12, 2 * a + 24);
    levelKnob.setTopLeftPosition (panKnob.getRight(), panKnob.getY());
    levelLabel.setCentrePosition (levelKnob.getBounds().getCentreX(), panKnob.getY() - a);
    panLabel.setCentrePosition (panKnob.getBounds().getCentreX(), panKnob.getY() - a);

    // Setting a different size calls this again, which then finds the same layout and size.
    setSize (levelKnob.getRight() + 12, levelKnob.getBottom() + 21);
}
