/*
 * Assembles the control surface from pictures, knobs, switches, meters and child panels, then
 * places them from left to right. Attachments carry values between the controls and the
 * parameters, while meter levels are pushed in through setLevels. The constructor must size each
 * control from its picture before the first layout, since the layout reads those sizes. The layout
 * also decides the component's own size, so a size set from outside is replaced.
 */
#include "widgets/MainComponent.h"

#include "BinaryData.h"
#include "parameters/ProcessorParameters.h"

namespace
{
// The image cache is keyed by the data's address, so asking again for a picture still in the cache
// shares its pixels instead of decoding it again.
juce::Image image (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

MainComponent::MainComponent (juce::AudioProcessorValueTreeState& state)
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    namespace Ids = ProcessorParameters::Ids;

    // Each attachment copies the parameter's current value into its control at once, so the
    // controls start in step with the state.
    sliderAttachments = {
        std::make_unique<SliderAttachment> (state, Ids::inLvl, *inputLevelKnob.getSlider()),
        std::make_unique<SliderAttachment> (state, Ids::outLvl, *outputLevelKnob.getSlider()),
    };
    buttonAttachments = {
        std::make_unique<ButtonAttachment> (state, Ids::mono, monoSwitch.getButton()),
        std::make_unique<ButtonAttachment> (state, Ids::link, linkSwitch.getButton()),
        std::make_unique<ButtonAttachment> (state, Ids::revLink, revLinkSwitch.getButton()),
        std::make_unique<ButtonAttachment> (state, Ids::panLink, panLinkSwitch.getButton()),
        std::make_unique<ButtonAttachment> (state, Ids::pingPong, pingPongSwitch.getButton()),
        std::make_unique<ButtonAttachment> (state, Ids::fbBoth, fbBothSwitch.getButton()),
    };

    // Added first to lie behind everything else. The loop below adds it again, which leaves its
    // place in the stacking order unchanged.
    addAndMakeVisible (backgroundImage);
    backgroundImage.setImage (image (BinaryData::background_png, BinaryData::background_pngSize), juce::RectanglePlacement::centred);

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    inputLabel.setImage (image (BinaryData::labelinput_png, BinaryData::labelinput_pngSize), juce::RectanglePlacement::centred);
    outputLabel.setImage (image (BinaryData::labeloutput_png, BinaryData::labeloutput_pngSize), juce::RectanglePlacement::centred);
    stereoFeedbackLabel.setImage (image (BinaryData::labelstereofb_png, BinaryData::labelstereofb_pngSize),
                                  juce::RectanglePlacement::centred);
    shiftersLinkLabel.setImage (image (BinaryData::labelshifterslink_png, BinaryData::labelshifterslink_pngSize),
                                juce::RectanglePlacement::centred);

    const auto ring = image (BinaryData::gradgain64_png, BinaryData::gradgain64_pngSize);
    inputLevelKnob.setRingImage (ring);
    outputLevelKnob.setRingImage (ring);

    // Only sizes matter here; resized() moves the labels later, while the background stays at the
    // origin.
    for (auto* picture : { &backgroundImage, &inputLabel, &outputLabel, &stereoFeedbackLabel, &shiftersLinkLabel })
    {
        const auto shown = picture->getImage();
        picture->setBounds (0, 0, shown.getWidth(), shown.getHeight());
        addAndMakeVisible (picture);
    }

    inputLevelKnob.knob.setTextValueSuffix (" dB");
    outputLevelKnob.knob.setTextValueSuffix (" dB");
    addAndMakeVisible (inputLevelKnob);
    addAndMakeVisible (outputLevelKnob);

    monoSwitch.setLabelImage (image (BinaryData::labelmono_png, BinaryData::labelmono_pngSize), ToggleSwitchButtonContainer::labelRight);
    addAndMakeVisible (monoSwitch);

    const std::pair<ToggleSwitchButtonContainer*, juce::Image> belowLabelled[] = {
        { &pingPongSwitch, image (BinaryData::labelpingpong_png, BinaryData::labelpingpong_pngSize) },
        { &fbBothSwitch, image (BinaryData::labelboth_png, BinaryData::labelboth_pngSize) },
        { &revLinkSwitch, image (BinaryData::labelrevlink_png, BinaryData::labelrevlink_pngSize) },
        { &panLinkSwitch, image (BinaryData::labelpanlink_png, BinaryData::labelpanlink_pngSize) },
        { &linkSwitch, image (BinaryData::labellink_png, BinaryData::labellink_pngSize) },
    };
    for (const auto& [container, label] : belowLabelled)
    {
        container->setLabelImage (label, ToggleSwitchButtonContainer::labelBelow);
        addAndMakeVisible (container);
    }

    // The dry panel lays itself out in its own constructor, so its width is already valid when
    // resized() reads it.
    dryModule = std::make_unique<DryModuleComponent> (state);
    addAndMakeVisible (dryModule.get());

    // The number becomes part of the panel's parameter IDs and starts at 1, whereas
    // getShifterModule counts from 0: index 0 is module 1. The order of creation is also the order
    // from left to right.
    for (int moduleNumber = 1; moduleNumber <= 2; ++moduleNumber)
        shifterModules.push_back (std::make_unique<ShifterModuleComponent> (state, moduleNumber));

    for (auto& panel : shifterModules)
        addAndMakeVisible (panel.get());

    resized();
}

// The panels and their attachments go while this component is still whole. The remaining members
// then go in reverse order of declaration, which removes the attachments here before the knobs and
// switches they refer to.
MainComponent::~MainComponent()
{
    dryModule.reset();

    for (auto& panel : shifterModules)
        panel.reset();
}

// The meters only store levels, so without the repaints the old LEDs would stay on screen. Call it
// on the message thread, as for other component work.
void MainComponent::setLevels (float inputLeft, float inputRight, float outputLeft, float outputRight)
{
    inputMeter.setLevels (inputLeft, inputRight);
    outputMeter.setLevels (outputLeft, outputRight);
    inputMeter.repaint();
    outputMeter.repaint();
}

void MainComponent::paint (juce::Graphics&)
{
}

void MainComponent::resized()
{
    const auto labelHalf = inputLabel.getHeight() / 2;
    // With a knob 96 wide the group is 144 wide. Centred on a dry panel at x = 45 that is 216
    // wide, the knob starts at 153 - 72 = 81 and the meter ends at 225.
    const auto groupWidth = inputLevelKnob.getWidth() + 48; // knob, 12-unit gap, 36-unit meter

    int x = 0;

    if (dryModule != nullptr)
    {
        // The y of 156 is provisional: the final one needs the panel height found below. The x and
        // width are needed now, for the input group and the first shifter panel.
        dryModule->setTopLeftPosition (45, 156);
        dryModule->resized();
        x = dryModule->getRight();
        inputLevelKnob.setTopLeftPosition (dryModule->getX() + dryModule->getWidth() / 2 - groupWidth / 2, 36);
    }

    inputMeter.setBounds (inputLevelKnob.getRight() + 12, 36, 36, 96);
    monoSwitch.setCentrePosition (inputLevelKnob.getX() + inputLevelKnob.getWidth() / 2,
                                  inputLevelKnob.getBottom() + monoSwitch.getHeight() / 2);
    inputLabel.setCentrePosition (inputLevelKnob.getX() + 48, inputLevelKnob.getY() - labelHalf);

    // Used only if there are no shifter panels; otherwise the last panel's height replaces it.
    int height = 390;

    for (auto& panel : shifterModules)
    {
        panel->setTopLeftPosition (x, 0);
        panel->resized();
        x += panel->getWidth();
        height = panel->getHeight();
    }

    // Aligns the bottom edge with the shifter panels: a dry panel 200 high in a height of 390
    // moves to y = 190.
    if (dryModule != nullptr)
        dryModule->setTopLeftPosition (45, height - dryModule->getHeight());

    // The 21 units below the switches equal the margin the dry panel keeps under its knobs, so
    // both end on the same line. Each later switch is placed from an earlier one, so the order of
    // these calls matters.
    pingPongSwitch.setTopLeftPosition (x + 12, height - pingPongSwitch.getHeight() - 21);
    const auto rowY = pingPongSwitch.getY();
    fbBothSwitch.setTopLeftPosition (pingPongSwitch.getX() + 44, rowY);
    linkSwitch.setTopLeftPosition (fbBothSwitch.getRight() + 12, rowY);
    revLinkSwitch.setTopLeftPosition (linkSwitch.getX() + 44, rowY);
    panLinkSwitch.setTopLeftPosition (revLinkSwitch.getX() + 44, rowY);

    // The left edge of the second switch serves as the middle of the pair: two switches 44 wide
    // span 88, with their middle at 44.
    stereoFeedbackLabel.setCentrePosition (fbBothSwitch.getX(), fbBothSwitch.getY() - stereoFeedbackLabel.getHeight() / 2);
    shiftersLinkLabel.setCentrePosition (revLinkSwitch.getX() + revLinkSwitch.getWidth() / 2,
                                         revLinkSwitch.getY() - shiftersLinkLabel.getHeight() / 2);

    // Centres the knob and meter over the whole switch row. For a row from 1000 to 1232 and a knob
    // 96 wide, the knob starts at 1000 + 116 - 72 = 1044.
    outputLevelKnob.setTopLeftPosition (pingPongSwitch.getX() + (panLinkSwitch.getRight() - pingPongSwitch.getX()) / 2
                                            - (outputLevelKnob.getWidth() + 48) / 2,
                                        36);
    outputLabel.setCentrePosition (outputLevelKnob.getX() + 48, outputLevelKnob.getY() - labelHalf);
    outputMeter.setBounds (outputLevelKnob.getRight() + 12, 36, 36, 96);

    // A changed size calls resized() again; that pass arrives at the same size, so the recursion
    // stops there.
    setSize (panelWidth, height);
}
