#pragma once

#include "widgets/DigitsLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The shifter panel's pitch read-out: the frequency ratio on the upper line, the pitch in cents
    on the lower one, over the display's screen picture. It only formats and draws; the panel
    computes the values and blanks it while its module is muted. */
class PitchDisplay : public juce::Component
{
public:
    PitchDisplay();
    ~PitchDisplay() override;

    /** Shows the ratio with three decimals and the cents as an integer, or blanks both lines while
        values are not to be shown. */
    void setValue (float ratio, int cents);

    /** Whether the next setValue shows values. */
    void setShowValues (bool shouldShowValues) noexcept { showValues = shouldShowValues; }
    bool getShowValues() const noexcept { return showValues; }

    const DigitsLabel& getRatioLabel() const noexcept { return ratioLabel; }
    const DigitsLabel& getCentsLabel() const noexcept { return centsLabel; }

    void paint (juce::Graphics& g) override;

private:
    juce::ImageComponent background;
    DigitsLabel ratioLabel;
    DigitsLabel centsLabel;
    int ratioX = 30;
    int ratioY = 8;
    int labelGap = 6;
    bool showValues = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchDisplay)
};
