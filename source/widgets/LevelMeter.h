#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A two-channel LED meter: two columns of six LEDs drawn from the LED picture, filling from the
    bottom. It only shows the two levels last given to it; its owner feeds and repaints it. */
class LevelMeter : public juce::Component
{
public:
    static constexpr int numSegments = 6;

    LevelMeter();
    ~LevelMeter() override;

    /** Stores the two levels in dB; the caller repaints. */
    void setLevels (float leftDb, float rightDb);

    float getLeftLevel() const noexcept { return leftLevel; }
    float getRightLevel() const noexcept { return rightLevel; }

    /** How many LEDs light for a level in dB: all six only above 0 dB, none at -48 dB and below.
        A level that is not a number lights none. */
    static int litSegments (float levelDb) noexcept;

    void paint (juce::Graphics& g) override;

private:
    void paintColumn (juce::Graphics& g, int x, int segmentSize, float levelDb) const;

    juce::Image meterImage;
    float leftLevel = -60.0f;
    float rightLevel = -60.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
