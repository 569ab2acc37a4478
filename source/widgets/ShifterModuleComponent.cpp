/*
 * Ties one shifter's knobs and switches to the parameters of its module number and keeps the pitch
 * read-out in step with them. Knob and switch callbacks end in updatePitchDisplay, which hands the
 * micro-pitch mode to the pitch knob and recalculates ratio and cents. The off switch also decides
 * whether the read-out shows values. Sizes come from the pictures, so the layout runs once, at the
 * end of the constructor. The destructor cuts the callbacks before the controls go.
 */
#include "widgets/ShifterModuleComponent.h"

#include "BinaryData.h"
#include "dsp/ShifterModule.h"
#include "utilities/PanUtils.h"

#include <cmath>

namespace
{
juce::Image image (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

ShifterModuleComponent::ShifterModuleComponent (juce::AudioProcessorValueTreeState& state, int moduleNumber)
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using Ids = ShifterModule::Ids;
    // Appends the module number to a prefix, so "abc" becomes "abc2" for module 2; the result must
    // match a parameter ID in the state.
    const auto id = [moduleNumber] (const char* prefix) { return juce::String (prefix) + juce::String (moduleNumber); };

    // The attachments set the knobs' initial values before this panel listens to them, which is
    // why the constructor refreshes the read-out itself further down.
    sliderAttachments = {
        std::make_unique<SliderAttachment> (state, id (Ids::pitch), *pitchKnob.getSlider()),
        std::make_unique<SliderAttachment> (state, id (Ids::delay), *delayKnob.getSlider()),
        std::make_unique<SliderAttachment> (state, id (Ids::wetLevel), *wetLevelKnob.getSlider()),
        std::make_unique<SliderAttachment> (state, id (Ids::wetPan), *wetPanKnob.getSlider()),
        std::make_unique<SliderAttachment> (state, id (Ids::feedback), *feedbackKnob.getSlider()),
        std::make_unique<SliderAttachment> (state, id (Ids::hiCut), *hicutKnob.getSlider()),
        std::make_unique<SliderAttachment> (state, id (Ids::lfo), *lfoKnob.getSlider()),
    };
    buttonAttachments = {
        std::make_unique<ButtonAttachment> (state, id (Ids::microPitch), microPitchSwitch.getButton()),
        std::make_unique<ButtonAttachment> (state, id (Ids::vintage), vintageSwitch.getButton()),
        std::make_unique<ButtonAttachment> (state, id (Ids::flange), flangeSwitch.getButton()),
        std::make_unique<ButtonAttachment> (state, id (Ids::off), offSwitch.getButton()),
    };

    // The pitch knob's value text is in cents of the micro-pitch mode in effect: a change of the
    // mode alone changes the text of an unchanged value, so a shown bubble is refreshed then too.
    // The attachment calls back on the message thread once the parameter holds the new mode,
    // whoever changed it (the switch, the host, a preset).
    if (auto* microPitch = state.getParameter (id (Ids::microPitch)))
        microPitchTextAttachment = std::make_unique<juce::ParameterAttachment> (
            *microPitch, [this] (float) { pitchKnob.knob.updatePopupBubble(); });

    // Already calls resized(), at a point where the controls have no picture sizes yet; layOut()
    // later needs the width set here.
    setSize (panelWidth, panelHeight);

    // The order must match the label indices that layOut() uses, or captions end up over the wrong
    // knobs.
    const juce::Image labels[numLabels] = {
        image (BinaryData::labelpitch_png, BinaryData::labelpitch_pngSize),
        image (BinaryData::labeldelay_png, BinaryData::labeldelay_pngSize),
        image (BinaryData::labellevel_png, BinaryData::labellevel_pngSize),
        image (BinaryData::labelpan_png, BinaryData::labelpan_pngSize),
        image (BinaryData::labelfeedback_png, BinaryData::labelfeedback_pngSize),
        image (BinaryData::labelhicut_png, BinaryData::labelhicut_pngSize),
        image (BinaryData::labellfo_png, BinaryData::labellfo_pngSize),
    };
    for (int i = 0; i < numLabels; ++i)
        labelImages[(size_t) i].setImage (labels[i], juce::RectanglePlacement::centred);

    // Each container takes its size from its ring, and layOut() spaces the knobs by those sizes.
    pitchKnob.setRingImage (image (BinaryData::gradpitch96_png, BinaryData::gradpitch96_pngSize));
    delayKnob.setRingImage (image (BinaryData::graddelay96_png, BinaryData::graddelay96_pngSize));
    wetLevelKnob.setRingImage (image (BinaryData::gradlevel64_png, BinaryData::gradlevel64_pngSize));
    wetPanKnob.setRingImage (image (BinaryData::gradpan64_png, BinaryData::gradpan64_pngSize));
    feedbackKnob.setRingImage (image (BinaryData::gradfeedback64_png, BinaryData::gradfeedback64_pngSize));
    hicutKnob.setRingImage (image (BinaryData::gradhicut64_png, BinaryData::gradhicut64_pngSize));
    lfoKnob.setRingImage (image (BinaryData::gradlfo64_png, BinaryData::gradlfo64_pngSize));

    for (int i = 0; i < numLabels; ++i)
    {
        labelImages[(size_t) i].setBounds (0, 0, labels[i].getWidth(), labels[i].getHeight());
        addAndMakeVisible (labelImages[(size_t) i]);
    }

    addAndMakeVisible (pitchDisplay);

    // The callback does not look at the sender, so moving any of these knobs recalculates the
    // read-out, though only the pitch knob's value enters it.
    RotaryKnobContainerBase* const listenedKnobs[] = { &pitchKnob, &delayKnob, &wetLevelKnob, &wetPanKnob,
                                                       &feedbackKnob, &hicutKnob, &lfoKnob };
    for (auto* knob : listenedKnobs)
        knob->addListener (this);

    // Later children are drawn over earlier ones and get the mouse first where they overlap, so
    // the pitch knob lies above the delay knob.
    RotaryKnobContainerBase* const knobsBackToFront[] = { &delayKnob, &pitchKnob, &wetPanKnob, &wetLevelKnob,
                                                          &feedbackKnob, &hicutKnob, &lfoKnob };
    for (auto* knob : knobsBackToFront)
        addAndMakeVisible (knob);

    // A suffix is appended to whatever the knob's text function returns. The three knobs given
    // formatters below get none, as their texts are already complete.
    pitchKnob.knob.setTextValueSuffix (" cents");
    wetLevelKnob.knob.setTextValueSuffix (" dB");
    feedbackKnob.knob.setTextValueSuffix (" %");

    // Must follow the attachments, which install text functions of their own.
    hicutKnob.knob.textFromValueFunction = [] (double x) { return hicutValueToText (x); };
    lfoKnob.knob.textFromValueFunction = [] (double x) { return lfoValueToText (x); };
    wetPanKnob.knob.textFromValueFunction = [] (double x) { return wetPanValueToText (x); };

    const std::pair<ToggleSwitchButtonContainer*, juce::Image> switches[] = {
        { &microPitchSwitch, image (BinaryData::labelmicro_png, BinaryData::labelmicro_pngSize) },
        { &vintageSwitch, image (BinaryData::labelmode_png, BinaryData::labelmode_pngSize) },
        { &flangeSwitch, image (BinaryData::labelflange_png, BinaryData::labelflange_pngSize) },
    };
    for (const auto& [container, label] : switches)
    {
        container->addListener (this);
        container->setLabelImage (label, ToggleSwitchButtonContainer::labelBelow);
        addAndMakeVisible (container);
    }

    offSwitch.setLabelImage (image (BinaryData::labeloff_png, BinaryData::labeloff_pngSize), ToggleSwitchButtonContainer::labelBelow);
    offSwitch.addListener (this);
    // The state callback also fires when the button is merely hovered or pressed, so its handler
    // has to give the same result when repeated.
    offSwitch.getButton().onStateChange = [this] { onMuteStateChange(); };
    addAndMakeVisible (offSwitch);

    // The flag takes effect at the next setValue, so it is set before the refresh; a module that
    // starts muted thus starts blank.
    pitchDisplay.setShowValues (! offSwitch.getToggleState());
    updatePitchDisplay();

    layOut();
}

ShifterModuleComponent::~ShifterModuleComponent()
{
    // The attachments go first; then nothing may call back into this panel.
    microPitchTextAttachment.reset();
    for (auto& attachment : buttonAttachments)
        attachment.reset();
    for (auto& attachment : sliderAttachments)
        attachment.reset();

    // The lambda holds a pointer to this panel, so it is removed before the members it uses are
    // destroyed.
    offSwitch.getButton().onStateChange = nullptr;
}

// Normal mode reads the knob value as octaves, while micro-pitch scales the same value to 50 cents
// per unit. A value of 1 gives ratio 2 and 1200 cents normally, but about 1.029 and 50 cents in
// micro-pitch.
ShifterModuleComponent::PitchReadout ShifterModuleComponent::pitchReadout (float octaves, bool microPitch) noexcept
{
    float ratio = 1.0f, cents = 0.0f;

    if (microPitch)
    {
        cents = octaves * 50.0f;
        ratio = std::pow (2.0f, cents / 1200.0f);
    }
    else
    {
        ratio = std::pow (2.0f, octaves);
        cents = octaves * 1200.0f;
    }

    // Only the cents are rounded, halves away from zero: 0.25 in micro-pitch is 12.5 cents and
    // shows as 13, while the ratio still comes from 12.5.
    return { ratio, (int) std::lround (cents) };
}

// The unit is chosen before rounding: 999.6 gives "1000 Hz", 1000 gives "1.0 KHz" and 12345 gives
// "12.3 KHz".
juce::String ShifterModuleComponent::hicutValueToText (double hertz)
{
    if (hertz < 1000.0)
        return juce::String ((int) std::lround (hertz)) + " Hz";

    return juce::String (hertz * 0.001, 1) + " KHz";
}

// Zero and below read "OFF"; 0.5 reads "0.50 Hz".
juce::String ShifterModuleComponent::lfoValueToText (double hertz)
{
    return hertz > 0.0 ? juce::String (hertz, 2) + " Hz" : juce::String ("OFF");
}

juce::String ShifterModuleComponent::wetPanValueToText (double pan)
{
    return Utils::panToText (pan);
}

// Takes both inputs afresh from the controls, so callers need not say what changed. Setting
// fineMode here makes the next drag snap according to the mode on display.
void ShifterModuleComponent::updatePitchDisplay()
{
    const auto micro = microPitchSwitch.getToggleState();
    pitchKnob.knob.fineMode = micro;

    const auto readout = pitchReadout ((float) pitchKnob.knob.getValue(), micro);
    pitchDisplay.setValue (readout.ratio, readout.cents);
}

// Renews the flag before the refresh; the other way round, the display would keep its former blank
// or shown state until the next change.
void ShifterModuleComponent::onMuteStateChange()
{
    pitchDisplay.setShowValues (! offSwitch.getToggleState());
    updatePitchDisplay();
}

void ShifterModuleComponent::sliderValueChanged (juce::Slider*)
{
    updatePitchDisplay();
}

// A micro-pitch click must come through here to change mode and read-out. Muting is not handled
// here, because this path leaves the show flag alone.
void ShifterModuleComponent::buttonClicked (juce::Button*)
{
    updatePitchDisplay();
}

void ShifterModuleComponent::paint (juce::Graphics&)
{
}

void ShifterModuleComponent::resized()
{
    // The layout is fixed and made once, in the constructor.
}

// Positions build on one another: the delay knob fixes the upper row, the display hangs on its
// centre, and the switches and lower knobs follow. Reordering the steps would read stale bounds.
void ShifterModuleComponent::layOut()
{
    const auto c = getWidth() / 2;
    const auto pitchLabelHeight = labelImages[pitchLabel].getHeight();
    const auto levelLabelHeight = labelImages[levelLabel].getHeight();

    delayKnob.setTopLeftPosition (12, pitchLabelHeight + 21);
    pitchKnob.setTopLeftPosition (494 - pitchKnob.getWidth(), delayKnob.getY());
    // Raised by half a switch height, so that the display and the switches below it are together
    // centred on the knobs, to within 2 units.
    pitchDisplay.setCentrePosition (c, delayKnob.getBounds().getCentreY() - microPitchSwitch.getHeight() / 2);

    const auto switchY = pitchDisplay.getBottom() + 4;
    // One switch's width stands for all four, giving a step of w + 2. With c = 253 and w = 40 they
    // start at 175, 217, 259 and 301.
    const auto w = flangeSwitch.getWidth();
    offSwitch.setTopLeftPosition (c - 2 * w + 2, switchY);
    vintageSwitch.setTopLeftPosition (c - w + 4, switchY);
    flangeSwitch.setTopLeftPosition (c + 6, switchY);
    microPitchSwitch.setTopLeftPosition (c + w + 8, switchY);

    // Leaves room for the captions between the rows, with their height rounded down to even: 21
    // counts as 20.
    const auto knobRowY = delayKnob.getY() + 12 + 2 * (levelLabelHeight / 2) + delayKnob.getHeight();
    auto x = delayKnob.getX() + 6;
    for (auto* knob : { &feedbackKnob, &lfoKnob, &hicutKnob, &wetPanKnob, &wetLevelKnob })
    {
        knob->setTopLeftPosition (x, knobRowY);
        x = knob->getRight();
    }

    const auto centreOver = [] (juce::Component& label, const juce::Component& knob, int centreY) {
        label.setCentrePosition (knob.getBounds().getCentreX(), centreY);
    };
    // The upper captions reach 6 units into their knobs' area: a caption 24 high over a knob at y
    // = 45 is centred at 39 and ends at 51.
    centreOver (labelImages[pitchLabel], pitchKnob, pitchKnob.getY() - (pitchLabelHeight / 2 - 6));
    centreOver (labelImages[delayLabel], delayKnob, delayKnob.getY() - (pitchLabelHeight / 2 - 6));
    // One caption height serves the whole lower row, so the five centres lie on one line even if
    // the pictures differ in height.
    centreOver (labelImages[levelLabel], wetLevelKnob, knobRowY - levelLabelHeight / 2);
    centreOver (labelImages[panLabel], wetPanKnob, knobRowY - levelLabelHeight / 2);
    centreOver (labelImages[feedbackLabel], feedbackKnob, knobRowY - levelLabelHeight / 2);
    centreOver (labelImages[hicutLabel], hicutKnob, knobRowY - levelLabelHeight / 2);
    centreOver (labelImages[lfoLabel], lfoKnob, knobRowY - levelLabelHeight / 2);
}
