/*
 * Checks the text for a pan position: "Center" at exactly 0, otherwise a whole percentage with the
 * side taken from the sign.
 */
#include "utilities/PanUtils.h"
#include "parameters/ProcessorParameters.h"

#include <gtest/gtest.h>

TEST (PanText, CentreAndPercentagesRoundHalvesAwayFromZero)
{
    // 0.125 is 12.5 % and gives 13, while -0.004 rounds to 0 but keeps its L.
    struct Case { double pan; const char* text; };
    const Case cases[] = {
        { 0.0, "Center" }, { 0.5, "50% R" }, { -1.0, "100% L" }, { 1.0, "100% R" },
        { 0.125, "13% R" }, { 0.004, "0% R" }, { -0.005, "1% L" }, { -0.004, "0% L" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utils::panToText (c.pan), juce::String (c.text)) << c.pan;
}
