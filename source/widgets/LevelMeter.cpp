/*
 * Draws two columns of square segments by copying parts of one picture, whose left half holds the
 * dark column and whose right half holds the lit one. setLevels stores the levels, and paint later
 * turns each into a count of lit segments through litSegments. paintColumn then joins the two
 * halves at that height.
 */
#include "widgets/LevelMeter.h"

#include "BinaryData.h"

#include <cmath>

LevelMeter::LevelMeter()
    : meterImage (juce::ImageCache::getFromMemory (BinaryData::levelmeter_png, BinaryData::levelmeter_pngSize))
{
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::setLevels (float leftDb, float rightDb)
{
    leftLevel = leftDb;
    rightLevel = rightDb;
}

int LevelMeter::litSegments (float levelDb) noexcept
{
    // A NaN would pass through std::max unchanged, and casting it to int is undefined, so it
    // leaves here.
    if (std::isnan (levelDb))
        return 0;

    if (levelDb > 0.0f)
        return numSegments;

    // Spreads -48 to 0 dB over five segments, rounding up: -12 dB gives 36 * 5 / 48 = 3.75, so 4
    // light. Exactly 0 dB gives 5; the sixth needs the branch above.
    const auto lit = std::ceil ((std::max (levelDb, -48.0f) + 48.0f) * 5.0f / 48.0f);
    return juce::jlimit (0, numSegments - 1, (int) lit);
}

void LevelMeter::paint (juce::Graphics& g)
{
    if (! meterImage.isValid())
        return;

    // Images are drawn at the context's opacity: make it full.
    g.setColour (juce::Colour (0xff0000ffu));

    const auto segment = getHeight() / numSegments;
    paintColumn (g, 0, segment, leftLevel);
    paintColumn (g, segment + 2, segment, rightLevel);
}

void LevelMeter::paintColumn (juce::Graphics& g, int x, int segmentSize, float levelDb) const
{
    const auto sourceWidth = meterImage.getWidth() / 2;
    const auto sourceHeight = meterImage.getHeight() / numSegments;
    const auto lit = litSegments (levelDb);
    // Source and target are split at the same segment. With 4 lit and 16-unit segments, the dark
    // part covers y 0 to 32 and the lit part 32 to 96.
    const auto unlit = numSegments - lit;

    // The dark column's upper part, then the lit column's lower part.
    if (unlit > 0)
        g.drawImage (meterImage, x, 0, segmentSize, segmentSize * unlit,
                     0, 0, sourceWidth, sourceHeight * unlit, false);

    if (lit > 0)
        g.drawImage (meterImage, x, segmentSize * unlit, segmentSize, segmentSize * lit,
                     sourceWidth, sourceHeight * unlit, sourceWidth, sourceHeight * lit, false);
}
