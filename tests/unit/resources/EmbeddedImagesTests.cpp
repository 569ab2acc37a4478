// The pictures compiled into the plug-in: sizes, frame layouts, what the frames show, and that our
// generator still draws exactly the committed pixels.
#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// One row of the table below. The data pointer refers to the array compiled into the binary, so
// nothing here owns or frees it. The size is in bytes, and width and height are those of the whole
// picture: a strip counts all its frames, so knob96.png is 96 by 12288, which is 128 frames of 96.
struct Picture
{
    const char* fileName;
    const char* data;
    int size;
    int width, height;
};

#define KORVENDEL_PICTURE(file, symbol, w, h) { file, BinaryData::symbol, BinaryData::symbol##Size, w, h }

// The size, byte and regeneration tests loop over this table, so a picture that isn't listed here
// is not covered by them. The file name must be spelled as in source/resources, since two of those
// tests open the file by it.
const Picture pictures[] = {
    KORVENDEL_PICTURE ("background.png", background_png, 1574, 326),
    KORVENDEL_PICTURE ("gradgain64.png", gradgain64_png, 94, 94),
    KORVENDEL_PICTURE ("labelinput.png", labelinput_png, 56, 16),
    KORVENDEL_PICTURE ("labeloutput.png", labeloutput_png, 73, 16),
    KORVENDEL_PICTURE ("labelstereofb.png", labelstereofb_png, 86, 24),
    KORVENDEL_PICTURE ("labelshifterslink.png", labelshifterslink_png, 96, 12),
    KORVENDEL_PICTURE ("labelmono.png", labelmono_png, 33, 12),
    KORVENDEL_PICTURE ("labelpingpong.png", labelpingpong_png, 30, 24),
    KORVENDEL_PICTURE ("labelboth.png", labelboth_png, 29, 12),
    KORVENDEL_PICTURE ("labellink.png", labellink_png, 36, 12),
    KORVENDEL_PICTURE ("labelrevlink.png", labelrevlink_png, 36, 24),
    KORVENDEL_PICTURE ("labelpanlink.png", labelpanlink_png, 25, 12),
    KORVENDEL_PICTURE ("knob96.png", knob96_png, 96, 12288),
    KORVENDEL_PICTURE ("newknob64.png", newknob64_png, 64, 8192),
    KORVENDEL_PICTURE ("shadow96.png", shadow96_png, 120, 120),
    KORVENDEL_PICTURE ("shadow64.png", shadow64_png, 80, 80),
    KORVENDEL_PICTURE ("gradpitch96.png", gradpitch96_png, 144, 144),
    KORVENDEL_PICTURE ("graddelay96.png", graddelay96_png, 144, 144),
    KORVENDEL_PICTURE ("gradlevel64.png", gradlevel64_png, 94, 94),
    KORVENDEL_PICTURE ("gradpan64.png", gradpan64_png, 94, 94),
    KORVENDEL_PICTURE ("gradfeedback64.png", gradfeedback64_png, 94, 94),
    KORVENDEL_PICTURE ("gradhicut64.png", gradhicut64_png, 94, 94),
    KORVENDEL_PICTURE ("gradlfo64.png", gradlfo64_png, 94, 94),
    KORVENDEL_PICTURE ("labelpitch.png", labelpitch_png, 62, 18),
    KORVENDEL_PICTURE ("labeldelay.png", labeldelay_png, 68, 18),
    KORVENDEL_PICTURE ("labellevel.png", labellevel_png, 56, 16),
    KORVENDEL_PICTURE ("labelpan.png", labelpan_png, 39, 16),
    KORVENDEL_PICTURE ("labelfeedback.png", labelfeedback_png, 94, 16),
    KORVENDEL_PICTURE ("labelhicut.png", labelhicut_png, 61, 16),
    KORVENDEL_PICTURE ("labellfo.png", labellfo_png, 36, 16),
    KORVENDEL_PICTURE ("labelmicro.png", labelmicro_png, 37, 12),
    KORVENDEL_PICTURE ("labelmode.png", labelmode_png, 32, 24),
    KORVENDEL_PICTURE ("labelflange.png", labelflange_png, 41, 12),
    KORVENDEL_PICTURE ("labeloff.png", labeloff_png, 31, 12),
    KORVENDEL_PICTURE ("rect_togglebutton.png", rect_togglebutton_png, 132, 26),
    KORVENDEL_PICTURE ("levelmeter.png", levelmeter_png, 30, 90),
    KORVENDEL_PICTURE ("displayBackground.png", displayBackground_png, 164, 80),
    KORVENDEL_PICTURE ("digits-red32.png", digitsred32_png, 288, 32),
    KORVENDEL_PICTURE ("digits-red26.png", digitsred26_png, 240, 26),
    KORVENDEL_PICTURE ("toolbar.png", toolbar_png, 30, 450),
    KORVENDEL_PICTURE ("korvendel_logo.png", korvendel_logo_png, 355, 109),
    KORVENDEL_PICTURE ("logo-192.png", logo192_png, 192, 50),
};

#undef KORVENDEL_PICTURE

// The image cache finds a picture by the address of its data, so repeated loads return the same
// pixels. Treat the result as read-only: drawing into it would change what later tests see.
juce::Image load (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

/** The first difference between two pictures, or an empty text when they are equal. */
juce::String firstDifference (const juce::Image& a, const juce::Image& b)
{
    // Comparing the sizes first also keeps the loop below inside both pictures, since it runs over
    // the bounds of the first alone.
    if (a.getBounds() != b.getBounds())
        return "size " + a.getBounds().toString() + " vs " + b.getBounds().toString();

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    // Goes row by row, so the pixel reported is the leftmost one of the topmost row that differs.
    // Comparing ARGB values includes alpha.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y).getARGB() != db.getPixelColour (x, y).getARGB())
                return "pixel (" + juce::String (x) + ", " + juce::String (y) + "): "
                       + da.getPixelColour (x, y).toString() + " vs " + db.getPixelColour (x, y).toString();
    return {};
}

/** Direction, in degrees clockwise from 12 o'clock, of the bright pixels on a circle around the
    frame's centre (their weighted circular mean): where a knob frame's pointer line points. */
float pointerAngle (const juce::Image& strip, int frame)
{
    // Frames are square and stacked from top to bottom, so the strip's width is also the height of
    // one frame, and frame n starts at row n * size.
    const int size = strip.getWidth();
    const float c = (float) size * 0.5f;
    // Summing direction vectors instead of averaging angles avoids the jump at 180 degrees: bright
    // pixels at 179 and -179 average to 0 as plain numbers, but as vectors they point to 180.
    double sx = 0.0, sy = 0.0;
    for (float radius : { (float) size * 0.25f, (float) size * 0.3f, (float) size * 0.35f })
        for (int step = 0; step < 1440; ++step)
        {
            // 1440 steps of a quarter degree make one full turn.
            const float a = juce::degreesToRadians ((float) step * 0.25f);
            // Angle 0 points up and angles grow clockwise; the minus is there because y grows
            // downwards. With a size of 96 and a radius of 24, 0 degrees gives (48, 24) and 90
            // degrees gives (72, 48).
            const float x = c + radius * std::sin (a), y = c - radius * std::cos (a);
            const auto pixel = strip.getPixelAt ((int) x, frame * size + (int) y);
            // Only the brightness above 0.6 counts: a pixel at 0.8 weighs 0.2, and one at 0.5
            // weighs nothing and can't pull the mean away from the pointer.
            const double weight = juce::jmax (0.0f, pixel.getPerceivedBrightness() - 0.6f);
            sx += weight * std::sin (a);
            sy += weight * std::cos (a);
        }
    // The sine sum goes first, the reverse of the usual y, x order, which puts 0 at 12 o'clock and
    // makes clockwise positive. The range is -180 to 180, so seven o'clock reads as -150, not 210.
    // With no bright pixel at all the result is 0, the same as upright.
    return juce::radiansToDegrees ((float) std::atan2 (sx, sy));
}

float alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatAlpha(); }
} // namespace

TEST (EmbeddedImages, EveryPictureIsAPngOfItsListedSize)
{
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.fileName);
        // The signature check reads eight bytes, so a shorter array has to stop the test here.
        ASSERT_GT (p.size, 8);
        EXPECT_EQ (0, std::memcmp (p.data, "\x89PNG\r\n\x1a\n", 8));
        const auto image = load (p.data, p.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (p.width, image.getWidth());
        EXPECT_EQ (p.height, image.getHeight());
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (EmbeddedImages, TheModuleEmbedsTheCommittedFilesByteForByte)
{
    const juce::File committed (KORVENDEL_SOURCE_DIR "/source/resources");
    for (const auto& p : pictures)
    {
        juce::MemoryBlock file;
        // Reads the file afresh from the source tree at run time, so the test needs that tree in
        // place and fails when a picture was changed there without rebuilding the module.
        ASSERT_TRUE (committed.getChildFile (p.fileName).loadFileAsData (file)) << p.fileName;
        EXPECT_TRUE (file == juce::MemoryBlock (p.data, (size_t) p.size)) << p.fileName;
    }
}

TEST (EmbeddedImages, LoadingAPictureTwiceSharesOneDecodedImage)
{
    // The first image stays alive while the second is loaded, so the cache can't have dropped the
    // entry, and equal pointers really mean one shared block of pixels.
    const auto first = load (BinaryData::knob96_png, BinaryData::knob96_pngSize);
    const auto second = load (BinaryData::knob96_png, BinaryData::knob96_pngSize);
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
}

TEST (EmbeddedImages, KnobFramesTurnThePointerFromSevenToFiveOClockUprightAtFrame64)
{
    struct Strip { const char* data; int size; };
    for (auto strip : { Strip { BinaryData::knob96_png, BinaryData::knob96_pngSize },
                        Strip { BinaryData::newknob64_png, BinaryData::newknob64_pngSize } })
    {
        const auto image = load (strip.data, strip.size);
        // Both strips hold 128 frames: 12288 / 128 = 96 and 8192 / 128 = 64, each equal to the
        // strip's width. pointerAngle relies on these square frames.
        ASSERT_EQ (0, image.getHeight() % 128);
        ASSERT_EQ (image.getWidth(), image.getHeight() / 128);

        EXPECT_NEAR (-150.0f, pointerAngle (image, 0), 2.0f);
        // The tolerance is tighter here than at the ends. An even sweep from exactly -150 to 150
        // over 127 steps would put frame 64 at about 1.2 degrees, which would fail.
        EXPECT_NEAR (0.0f, pointerAngle (image, 64), 1.0f);
        EXPECT_NEAR (150.0f, pointerAngle (image, 127), 2.0f);

        // Lies below anything pointerAngle can return, so frame 0 passes. Every ninth frame is
        // sampled, up to 126, and neighbouring samples are about 21 degrees apart on average, far
        // more than the measuring error allowed above.
        float previous = -181.0f;
        for (int frame = 0; frame < 128; frame += 9)
        {
            const float angle = pointerAngle (image, frame);
            EXPECT_GT (angle, previous) << "frame " << frame;
            previous = angle;
        }
    }
}

TEST (EmbeddedImages, MeterShowsDarkLedsLeftAndLitRedYellowGreenRight)
{
    const auto meter = load (BinaryData::levelmeter_png, BinaryData::levelmeter_pngSize);
    enum Hue { red, yellow, green };
    // The rows from top to bottom. The picture is 30 by 90, two columns of six cells, each 15
    // pixels square.
    const Hue rows[] = { red, yellow, yellow, green, green, green };
    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE (row);
        // Samples near the middle of a cell; the lit twin lies 15 pixels to the right. Row 2 is
        // read at (7, 39) and (22, 39).
        const auto dark = meter.getPixelAt (7, row * 15 + 9);
        const auto lit = meter.getPixelAt (15 + 7, row * 15 + 9);
        EXPECT_LT (dark.getBrightness(), 0.45f);
        EXPECT_GT (lit.getBrightness(), 0.8f);
        EXPECT_EQ (255, lit.getAlpha());
        // Red and yellow are told apart by their green part, below 140 against above 170, and
        // yellow and green by their red part, above 200 against below 170, so no colour can pass
        // as another.
        switch (rows[row])
        {
            case red:    EXPECT_GT (lit.getRed(), 200); EXPECT_LT (lit.getGreen(), 140); break;
            case yellow: EXPECT_GT (lit.getRed(), 200); EXPECT_GT (lit.getGreen(), 170); EXPECT_LT (lit.getBlue(), 150); break;
            case green:  EXPECT_GT (lit.getGreen(), 200); EXPECT_LT (lit.getRed(), 170); break;
        }
    }
}

TEST (EmbeddedImages, DigitStripsHaveTwelveCellsAndTheGhostCellCoversEveryGlyph)
{
    struct Strip { const char* data; int size; int cellWidth; };
    for (auto strip : { Strip { BinaryData::digitsred32_png, BinaryData::digitsred32_pngSize, 24 },
                        Strip { BinaryData::digitsred26_png, BinaryData::digitsred26_pngSize, 20 } })
    {
        const auto image = load (strip.data, strip.size);
        ASSERT_EQ (strip.cellWidth * 12, image.getWidth());
        // A third of the cell, rounded up: 24 gives 8 and 20 gives 7.
        const int w = strip.cellWidth, dotWidth = (w + 2) / 3;

        // Cell 11 holds the decimal point and has its own check below.
        for (int cell = 0; cell <= 10; ++cell)
        {
            float ink = 0.0f;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < w; ++x)
                {
                    const float a = alphaAt (image, cell * w + x, y);
                    ink += a;
                    // Wherever a glyph has ink, cell 8 must have at least as much, or the glyph
                    // would stick out beyond it. The 0.02 allows for about five of the 255 alpha
                    // levels, as edge smoothing may differ slightly.
                    EXPECT_LE (a, alphaAt (image, 8 * w + x, y) + 0.02f) << "cell " << cell << " at " << x << ", " << y;
                }
            // The sum of alpha over the cell, so 10 equals ten fully opaque pixels; an empty cell
            // would otherwise pass the check above.
            EXPECT_GT (ink, 10.0f) << "cell " << cell;
        }

        // The decimal point lies within the first dotWidth columns of its cell.
        float dotInk = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < w; ++x)
            {
                const float a = alphaAt (image, 11 * w + x, y);
                dotInk += a;
                // In a cell 24 wide, columns 8 to 23 must be fully transparent, with no tolerance.
                if (x >= dotWidth)
                {
                    EXPECT_EQ (0.0f, a) << "dot at " << x << ", " << y;
                }
            }
        EXPECT_GT (dotInk, 3.0f);
    }
}

TEST (EmbeddedImages, SwitchStripHasThreeDifferentFramesWithOnTheBrightest)
{
    const auto strip = load (BinaryData::rect_togglebutton_png, BinaryData::rect_togglebutton_pngSize);
    // Three frames of 44 pixels fill the width of 132. The copy gives each frame pixels of its
    // own, starting at (0, 0).
    const auto frame = [&] (int i) { return strip.getClippedImage ({ i * 44, 0, 44, 26 }).createCopy(); };
    EXPECT_NE (juce::String(), firstDifference (frame (0), frame (1)));
    EXPECT_NE (juce::String(), firstDifference (frame (1), frame (2)));
    EXPECT_NE (juce::String(), firstDifference (frame (0), frame (2)));

    // The indicator in the middle of the cap: dark when off, bright amber when on.
    const auto off = strip.getPixelAt (22, 13), on = strip.getPixelAt (44 + 22, 13);
    EXPECT_LT (off.getBrightness(), 0.4f);
    EXPECT_GT (on.getBrightness(), 0.9f);
    EXPECT_GT (on.getRed(), on.getBlue() + 100);
}

TEST (EmbeddedImages, ToolBarIconsAreFifteenDistinctWhiteShapes)
{
    const auto strip = load (BinaryData::toolbar_png, BinaryData::toolbar_pngSize);
    ASSERT_EQ (15 * 30, strip.getHeight());
    std::vector<juce::Image> cells;
    for (int i = 0; i < 15; ++i)
    {
        // Cuts out one icon of 30 by 30; the cells are kept because the pairs are compared after
        // the loop.
        cells.push_back (strip.getClippedImage ({ 0, i * 30, 30, 30 }).createCopy());
        float ink = 0.0f;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
            {
                const auto c = cells.back().getPixelAt (x, y);
                ink += c.getFloatAlpha();
                // Fainter edge pixels are skipped: with colours stored multiplied by alpha in 8
                // bits, little of the original colour survives at low alpha.
                if (c.getAlpha() > 64)
                {
                    EXPECT_GT (c.getBrightness(), 0.95f) << "icon " << i;
                }
            }
        EXPECT_GT (ink, 40.0f) << "icon " << i;
    }
    // Starting at i + 1 compares each of the 105 pairs once and leaves out an icon against itself,
    // which would be equal and fail.
    for (int i = 0; i < 15; ++i)
        for (int j = i + 1; j < 15; ++j)
            EXPECT_NE (juce::String(), firstDifference (cells[(size_t) i], cells[(size_t) j])) << i << " and " << j;
}

#ifdef KORVENDEL_IMAGE_GENERATOR
TEST (EmbeddedImages, RegeneratingThePicturesGivesTheCommittedPixels)
{
    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("regenerated-images");
    // Pictures left from an earlier run would otherwise pass for new output if the generator
    // failed to write one.
    out.deleteRecursively();
    ASSERT_TRUE (out.createDirectory());

    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray { KORVENDEL_IMAGE_GENERATOR,
                                                      KORVENDEL_SOURCE_DIR "/source/resources/fonts",
                                                      out.getFullPathName() }));
    // Reads until the generator closes its output, so this has to come before the exit code is
    // asked for. The text then explains a failed run.
    const auto output = generator.readAllProcessOutput();
    ASSERT_EQ (0u, generator.getExitCode()) << output;

    const juce::File committed (KORVENDEL_SOURCE_DIR "/source/resources");
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.fileName);
        // Decoded straight from the file, not through the cache. Pixels are compared instead of
        // file bytes, so a different PNG compression alone doesn't fail the test.
        const auto regenerated = juce::ImageFileFormat::loadFrom (out.getChildFile (p.fileName));
        ASSERT_TRUE (regenerated.isValid());
        EXPECT_EQ (juce::String(), firstDifference (juce::ImageFileFormat::loadFrom (committed.getChildFile (p.fileName)),
                                                    regenerated));
    }
    // A failed ASSERT returns before this line and leaves the folder behind; the next run clears
    // it at its start.
    out.deleteRecursively();
}
#endif
