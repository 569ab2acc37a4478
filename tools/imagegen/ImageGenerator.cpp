// Draws every picture that the editor shows and writes them as PNG files.
//
//   KorvendelImageGenerator <font folder> <output folder>
//
// The font folder holds Carlito-Bold.ttf (the repository's source/resources/fonts): all lettering is
// drawn from that file, never from installed fonts, so every machine produces the same pixels.
// Nothing here is random: scratches and grain come from a fixed hash, so running the program again
// reproduces the committed pictures exactly.
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace
{
using namespace juce;

constexpr float pi = MathConstants<float>::pi;

//==============================================================================
// Colours shared by all pictures.
const Colour cream { 0xffe9dfc4 };
// Colour values are written as alpha, red, green, blue, so the leading ff means opaque. Painters
// that need a weaker tone take one of these and lower its alpha with withAlpha.
const Colour panelTop { 0xff5e1814 };
const Colour panelBottom { 0xff3c0d0b };
const Colour ledRed { 0xffff2a1c };
const Colour ledYellow { 0xffffd21e };
const Colour ledGreen { 0xff3ee044 };
const Colour amber { 0xffffa500 };
const Colour segmentRed { 0xffff2b17 };

// The typeface behind all lettering. main sets it before the first picture is drawn and clears it
// before JUCE shuts down; textPath and capHeightAt100 read it without checking it.
Typeface::Ptr boldFace;

/** A small integer hash that gives the same sequence on every machine. */
struct Hash
{
    uint32 state;
    // The multiplication wraps at 32 bits on purpose and spreads small seeds over the whole range.
    // The state must not become zero: the shifts and exclusive-ors in next() would then return
    // zero forever. The seeds in use, 7 and 1234, both give a non-zero start.
    explicit Hash (uint32 seed) : state (seed * 2654435761u + 1013904223u) {}
    uint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Only the low 24 bits are used because a float holds 24-bit integers exactly. The cast
    // therefore never rounds up, and the largest result, 0xffffff / 0x1000000, stays just below 1.
    float unit() { return (float) (next() & 0xffffff) / (float) 0x1000000; } // 0 .. 1
    // Takes exactly one step of the sequence, so adding or removing a call shifts the values of
    // all calls after it.
    float range (float lo, float hi) { return lo + (hi - lo) * unit(); }
};

// The picture starts fully transparent. Labels, knobs and icons rely on that, because they paint
// only their own shapes and leave the rest for whatever lies below.
Image blankImage (int w, int h)
{
    // A software image, so that drawing does not depend on any native renderer.
    return Image (Image::ARGB, w, h, true, SoftwareImageType());
}

//==============================================================================
// Lettering: glyph outlines from the embedded bold face, scaled so that capitals are exactly
// capHeight pixels tall with the baseline at y = 0.
float capHeightAt100()
{
    // Measured once, on the first call, and kept for the rest of the run. boldFace must already be
    // loaded by then, and a later change of typeface would not be noticed here.
    static const float value = [] {
        GlyphArrangement ga;
        ga.addLineOfText (Font (boldFace).withHeight (100.0f), "H", 0.0f, 0.0f);
        Path p;
        ga.createPath (p);
        // The letter H has a flat top and stands on the baseline, so the height of its outline is
        // the capital height itself, without the overshoot of round letters such as O.
        return p.getBounds().getHeight();
    }();
    return value;
}

// Builds the outline at font height 100 and scales it afterwards. If H measured 64 at that height,
// a capHeight of 8 would scale by 8 / 64 = 0.125. The height set here has to stay the same as the
// one in capHeightAt100, or capitals come out at the wrong size.
Path textPath (const String& text, float capHeight, float tracking = 0.06f)
{
    Font f (boldFace);
    f.setHeight (100.0f);
    // The kerning factor is a proportion of the font height, so it scales with the outline: 0.06
    // adds 6 units between letters at height 100, whatever the final size.
    f.setExtraKerningFactor (tracking);
    GlyphArrangement ga;
    ga.addLineOfText (f, text, 0.0f, 0.0f);
    Path p;
    ga.createPath (p);
    p.applyTransform (AffineTransform::scale (capHeight / capHeightAt100()));
    return p;
}

/** Places text centred on centreX (or starting at it) with its baseline on baselineY, squeezed
    horizontally when it would be wider than maxWidth. */
Path placedText (const String& text, float centreX, float baselineY, float capHeight,
                 float maxWidth = 1.0e6f, float tracking = 0.06f, bool centred = true)
{
    auto p = textPath (text, capHeight, tracking);
    // The bounds are those of the drawn outlines, not of the text's advance widths, so the space
    // after the last letter does not push a centred word off centre.
    auto b = p.getBounds();
    // Text that fits keeps a factor of 1. An outline 30 wide with a maxWidth of 24 gets 24 / 30 =
    // 0.8. Only the width shrinks; the capital height remains as requested.
    const float squeeze = b.getWidth() > maxWidth ? maxWidth / b.getWidth() : 1.0f;
    // The scaling happens before the move, so the offset has to use the centre or left edge as it
    // is after squeezing. Without the factor here, squeezed text would land beside its target.
    const float x = centred ? centreX - b.getCentreX() * squeeze : centreX - b.getX() * squeeze;
    p.applyTransform (AffineTransform::scale (squeeze, 1.0f).translated (x, baselineY));
    return p;
}

/** Cream lettering with a faint dark shadow underneath, as if printed on the panel. */
void paintLettering (Graphics& g, const Path& p, Colour colour = cream, float shadowAlpha = 0.45f)
{
    // A shadowAlpha of zero leaves the shadow out altogether, which the captions on the display
    // use. The shadow must come first, since the lettering covers all of it but the one pixel row
    // that sticks out below.
    if (shadowAlpha > 0.0f)
    {
        g.setColour (Colours::black.withAlpha (shadowAlpha));
        g.fillPath (p, AffineTransform::translation (0.0f, 1.0f));
    }
    g.setColour (colour);
    g.fillPath (p);
}

/** A label picture: one or two lines of capitals centred in a transparent w x h picture. */
Image drawLabel (int w, int h, StringArray lines, float capHeight, float lineGap = 4.0f)
{
    auto image = blankImage (w, h);
    Graphics g (image);
    // Height of the block from the first capital's top to the last baseline. Two lines of 8 with a
    // gap of 4 give 16 + 4 = 20.
    const float total = (float) lines.size() * capHeight + (float) (lines.size() - 1) * lineGap;
    // The extra 1 reserves a row for the shadow below the last line, and floor keeps the baselines
    // on whole pixels, so horizontal strokes stay sharp. With h = 24 and total = 20 this is floor
    // (1.5) = 1, which puts the baselines at 9 and 21.
    const float top = std::floor (((float) h - total - 1.0f) * 0.5f);

    for (int i = 0; i < lines.size(); ++i)
    {
        const float baseline = top + capHeight + (float) i * (capHeight + lineGap);
        // One pixel less than the picture's width leaves half a pixel at each side, so softened
        // edges are not cut off.
        paintLettering (g, placedText (lines[i], (float) w * 0.5f, baseline, capHeight, (float) w - 1.0f));
    }
    return image;
}

//==============================================================================
// Knobs. Angles are in radians clockwise from 12 o'clock, as juce::Path measures them.
constexpr float minAngle = -150.0f * pi / 180.0f; // about 7 o'clock
// Together the limits span 300 degrees and leave a gap of 60 degrees at the bottom, where drawRing
// puts its unit caption.
constexpr float maxAngle = 150.0f * pi / 180.0f;  // about 5 o'clock

/** The pointer angle of frame k: frame 0 at the minimum, frame 64 straight up, frame 127 at the
    maximum (the knob shows frame ceil(p * 127), so p = 0.5 lands on frame 64). */
float frameAngle (int k)
{
    // An even number of frames has no exact middle, so the halves use different steps: 64 steps of
    // about 2.34 degrees up to the centre, then 63 of about 2.38 degrees. Frame 32 points to -75
    // degrees. Both formulas give the limits exactly at frames 0 and 127.
    if (k <= 64)
        return minAngle * (1.0f - (float) k / 64.0f);
    return maxAngle * (float) (k - 64) / 63.0f;
}

// The continuous counterpart of frameAngle, used for ticks and captions. Proportion 0.3 gives -150
// + 300 * 0.3 = -60 degrees, while the knob's frame for it, 39, points to about -58.6 degrees;
// pointer and tick agree to within one frame step.
float proportionAngle (float p) { return minAngle + (maxAngle - minAngle) * p; }

// Sine goes to x and minus cosine to y because angle 0 points up, angles grow clockwise and y
// grows downwards. An angle of pi / 2 therefore lies to the right of the centre.
Point<float> polar (Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

/** One frame of a knob: a black knob with a bevelled skirt, a slightly concave cap and a cream
    pointer line. The light comes from the upper left in every frame; only the pointer and the
    knurling (on the small knob) turn. */
void paintKnob (Graphics& g, float size, float angle, bool knurled)
{
    const Point<float> c (size * 0.5f, size * 0.5f);
    // The margin keeps the softened rim inside the square frame: the radius is 45.5 for a 96 pixel
    // knob and 29.5 for a 64 pixel one.
    const float r = size * 0.5f - 2.5f;
    const auto circle = [&] (float radius) {
        return Rectangle<float> (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
    };

    // Skirt: lit from the upper left.
    g.setGradientFill (ColourGradient (Colour (0xff4a4a4c), c.x - r * 0.7f, c.y - r * 0.7f,
                                       Colour (0xff070707), c.x + r * 0.7f, c.y + r * 0.7f, false));
    g.fillEllipse (circle (r));

    if (knurled)
    {
        // Ridges around the rim; each one is shaded by where it faces, not by the knob's turn.
        const int ridges = 40;
        for (int i = 0; i < ridges; ++i)
        {
            // The ridges start at the pointer's angle and so turn with it. They are 9 degrees
            // apart and a frame turns the knob by about 2.4 degrees, far less than half the
            // spacing, so the rim appears to move the same way as the pointer.
            const float a = angle + 2.0f * pi * (float) i / (float) ridges;
            // The cosine peaks at a = -45 degrees, the upper left, and falls to 0 for a ridge at
            // 135 degrees. A ridge thus brightens and darkens as it travels round, while the light
            // stays where it is.
            const float facing = 0.5f + 0.5f * std::cos (a + pi * 0.25f); // 1 towards the upper left
            Path ridge;
            // For the 64 pixel knob a ridge runs from radius 25.9 to 29.1. It clears the cap,
            // whose radius is 0.74 * 29.5 = 21.8, so cap and knurling do not overlap.
            ridge.startNewSubPath (polar (c, r - 3.6f, a));
            ridge.lineTo (polar (c, r - 0.4f, a));
            g.setColour (Colour (0xff000000).interpolatedWith (Colour (0xff9a9a9a), facing).withAlpha (0.8f));
            g.strokePath (ridge, PathStrokeType (1.1f, PathStrokeType::curved, PathStrokeType::rounded));
        }
    }

    // Outer edge.
    g.setColour (Colours::black.withAlpha (0.85f));
    // Drawn after the ridges, because this dark ring covers their rounded outer ends and gives the
    // rim a clean edge.
    g.drawEllipse (circle (r - 0.25f), 1.0f);

    // Cap: a shallow dish, darker at the top, with a bright rim at the upper left.
    const float capR = r * (knurled ? 0.74f : 0.78f);
    // The gradient runs the opposite way to the skirt's, dark at the upper left and lighter at the
    // lower right. That reversal is what makes the cap look hollow instead of domed.
    g.setGradientFill (ColourGradient (Colour (0xff0c0c0d), c.x - capR * 0.6f, c.y - capR * 0.6f,
                                       Colour (0xff2e2e30), c.x + capR * 0.6f, c.y + capR * 0.6f, false));
    g.fillEllipse (circle (capR));
    g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.35f), c.x - capR * 0.7f, c.y - capR * 0.7f,
                                       Colours::black.withAlpha (0.6f), c.x + capR * 0.7f, c.y + capR * 0.7f, false));
    g.drawEllipse (circle (capR), 1.0f);

    // A soft reflection on the cap.
    ColourGradient sheen (Colours::white.withAlpha (0.10f), c.x - capR * 0.35f, c.y - capR * 0.45f,
                          Colours::white.withAlpha (0.0f), c.x - capR * 0.35f + capR * 0.8f, c.y - capR * 0.45f, true);
    g.setGradientFill (sheen);
    // One pixel smaller than the cap, so that the reflection does not wash over the bright and
    // dark rim just drawn.
    g.fillEllipse (circle (capR - 1.0f));

    // Pointer line, from near the centre out onto the skirt.
    const float thickness = size >= 90.0f ? 3.4f : 2.6f;
    Path pointer;
    // On the 96 pixel knob the line runs from radius 12.7 to 43.5 and crosses the cap's edge at
    // 35.5. It has to be painted after skirt and cap to stay unbroken.
    pointer.startNewSubPath (polar (c, r * 0.28f, angle));
    pointer.lineTo (polar (c, r - 2.0f, angle));
    g.setColour (Colours::black.withAlpha (0.5f));
    // The dark stroke is 1.2 wider than the cream one laid over it, which leaves a border of 0.6
    // pixels on either side.
    g.strokePath (pointer, PathStrokeType (thickness + 1.2f, PathStrokeType::curved, PathStrokeType::rounded));
    g.setColour (cream);
    g.strokePath (pointer, PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::rounded));
}

Image drawFilmstrip (int size, bool knurled)
{
    // The frames are stacked downwards, each as high as the strip is wide, so a 96 pixel knob
    // makes a picture of 96 x 12288. Preview::frame relies on this square shape to find a frame.
    auto image = blankImage (size, size * 128);
    Graphics g (image);
    for (int k = 0; k < 128; ++k)
    {
        // setOrigin adds to the current origin, so the state must be restored after each frame or
        // the offsets would pile up. The clip is set before the origin moves, hence in strip
        // coordinates, and keeps a frame from painting into its neighbours.
        Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, k * size, size, size);
        g.setOrigin (0, k * size);
        paintKnob (g, (float) size, frameAngle (k), knurled);
    }
    return image;
}

/** A soft shadow of a knob of the given size, falling to the lower right; the picture's top-left
    is the knob's top-left. */
Image drawShadow (int imageSize, int knobSize)
{
    auto image = blankImage (imageSize, imageSize);
    Graphics g (image);
    const float k = (float) knobSize;
    // All distances follow the knob's size. For 96 the centre moves 6.2 right and 7.5 down, the
    // radius is 46 and the blur 10.6, so the shadow ends at about x = 111 and y = 112, inside the
    // 120 pixel picture.
    const float offset = k * 0.065f;
    const Point<float> c (k * 0.5f + offset, k * 0.5f + offset * 1.2f);
    const float r = k * 0.5f - 2.0f;
    const float blur = k * 0.11f;
    ColourGradient shadow (Colours::black.withAlpha (0.75f), c.x, c.y,
                           Colours::black.withAlpha (0.0f), c.x + r + blur, c.y, true);
    // The stops are fractions of the outer radius. For the 96 pixel knob the shadow is nearly even
    // up to 35.4 / 56.6 = 0.63, has dropped to 0.30 alpha at the knob's own edge at 0.81, and is
    // gone at 1. Blur must stay smaller than r to keep the stops in order.
    shadow.addColour ((r - blur) / (r + blur), Colours::black.withAlpha (0.62f));
    shadow.addColour (r / (r + blur), Colours::black.withAlpha (0.30f));
    g.setGradientFill (shadow);
    g.fillEllipse (c.x - r - blur, c.y - r - blur, 2.0f * (r + blur), 2.0f * (r + blur));
    return image;
}

//==============================================================================
// Scale rings: a cream arc from the minimum to the maximum angle with tick marks and captions.
struct Tick
{
    // Position along the scale from 0 to 1, turned into an angle by proportionAngle.
    float proportion;
    // Major ticks are drawn longer, thicker and at full opacity.
    bool major;
};

struct Caption
{
    // Drawn in capitals of 7 or 8 pixels, depending on the size of the ring.
    String text;
    float proportion; // where on the scale it belongs; < 0 means "unit caption at the bottom"
};

Image drawRing (int size, float arcRadius, std::vector<Tick> ticks, std::vector<Caption> captions)
{
    auto image = blankImage (size, size);
    Graphics g (image);
    const Point<float> c ((float) size * 0.5f, (float) size * 0.5f);
    // Tells the two ring sizes apart, 94 and 144 pixels. The tick lengths, capital height and
    // caption distances below all depend on this flag.
    const bool large = size > 120;
    const float cap = large ? 8.0f : 7.0f;

    Path arc;
    // Drawn from minAngle to maxAngle clockwise, so the open part of the circle faces down. The
    // same limits drive the knob frames, which keeps the pointer's end positions on the arc's
    // ends.
    arc.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, minAngle, maxAngle, true);
    g.setColour (Colours::black.withAlpha (0.4f));
    g.strokePath (arc, PathStrokeType (1.3f), AffineTransform::translation (0.0f, 0.8f));
    g.setColour (cream.withAlpha (0.9f));
    g.strokePath (arc, PathStrokeType (1.3f));

    for (auto t : ticks)
    {
        const float a = proportionAngle (t.proportion);
        Path tick;
        // Ticks start on the arc and grow outwards, away from the knob in the middle.
        tick.startNewSubPath (polar (c, arcRadius, a));
        tick.lineTo (polar (c, arcRadius + (t.major ? (large ? 6.0f : 4.5f) : (large ? 3.5f : 2.8f)), a));
        g.setColour (cream.withAlpha (t.major ? 1.0f : 0.8f));
        g.strokePath (tick, PathStrokeType (t.major ? 1.6f : 1.1f, PathStrokeType::curved, PathStrokeType::butt));
    }

    for (auto& caption : captions)
    {
        Point<float> at;
        // The unit caption must be sorted out first: the tests further down use <= 0 for the
        // scale's left end and would otherwise take a negative marker for it.
        if (caption.proportion < 0.0f)
        {
            at = { c.x, (float) size - 3.0f - (large ? 2.0f : 0.0f) };
        }
        else
        {
            const float a = proportionAngle (caption.proportion);
            const bool end = caption.proportion <= 0.0f || caption.proportion >= 1.0f;
            if (end)
            {
                // The two end captions sit just below the arc's ends.
                auto e = polar (c, arcRadius, a);
                const float side = caption.proportion <= 0.0f ? -1.0f : 1.0f;
                // In a 94 pixel ring the arc ends at y = 79.5, and adding 7 + 5 gives 91.5,
                // rounded below to 91. That is also the baseline of the unit caption, 94 - 3, so
                // the three captions share one line there.
                at = { e.x + side * (large ? 3.0f : 1.0f), e.y + cap + (large ? 6.0f : 5.0f) };
            }
            else
            {
                // Others stand outside the ticks, centred on their direction.
                auto e = polar (c, arcRadius + (large ? 13.0f : 10.0f), a);
                // placedText expects a baseline, so half a capital height is added to put the
                // middle of the letters on the chosen point. The larger radius keeps them clear of
                // the longest ticks.
                at = { e.x, e.y + cap * 0.5f };
            }
        }
        // Rounding puts the baseline on a whole pixel, which matters for legibility at 7 or 8
        // pixels of height.
        auto p = placedText (caption.text, at.x, std::round (at.y), cap, 1.0e6f, 0.04f);
        // Keep every caption inside the picture.
        auto b = p.getBounds();
        // Shifts sideways by just the amount that sticks out. A caption starting at x = -2 moves
        // right by 2.5 and then begins at 0.5. The left edge is tested first, so a caption wider
        // than the picture would be aligned at its left.
        const float dx = b.getX() < 0.5f ? 0.5f - b.getX() : (b.getRight() > (float) size - 0.5f ? (float) size - 0.5f - b.getRight() : 0.0f);
        p.applyTransform (AffineTransform::translation (dx, 0.0f));
        paintLettering (g, p);
    }
    return image;
}

// Spreads count ticks evenly from 0 to 1, with the first and last always major. The count must be
// at least 2, because the spacing divides by count - 1.
std::vector<Tick> evenTicks (int count, bool centreMajor)
{
    std::vector<Tick> ticks;
    for (int i = 0; i < count; ++i)
    {
        const float p = (float) i / (float) (count - 1);
        // Integer arithmetic finds the middle exactly: with 11 ticks, i = 5 satisfies 5 * 2 == 10.
        // An even count has no middle tick, so centreMajor has no effect then.
        const bool major = i == 0 || i == count - 1 || (centreMajor && i * 2 == count - 1);
        ticks.push_back ({ p, major });
    }
    return ticks;
}

/** The knob's delay taper: 0 to 50 ms over the first 30 % of the travel, 50 to 500 ms over the next
    40 %, 500 to 1500 ms over the last 30 %. */
float delayProportion (float ms)
{
    // The three pieces meet without a jump: 50 ms gives 0.3, 500 ms gives 0.7 and 1500 ms gives 1.
    // In the middle piece, 200 ms becomes 150 * 0.4 / 450 + 0.3 = 0.433. The captions of the delay
    // ring repeat 0.3 and 0.7 by hand and must change together with these numbers.
    if (ms < 50.0f)
        return ms * 0.3f / 50.0f;
    if (ms < 500.0f)
        return (ms - 50.0f) * 0.4f / 450.0f + 0.3f;
    return (ms - 500.0f) * 0.3f / 1000.0f + 0.7f;
}

std::vector<Tick> delayTicks()
{
    std::vector<Tick> ticks;
    // Major ticks mark the ends and the two places where the taper changes its slope. Comparing
    // floats with == is reliable here, since the values are the same whole-number literals and no
    // arithmetic touches them beforehand.
    for (float ms : { 0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 100.0f, 200.0f, 300.0f, 400.0f, 500.0f,
                      750.0f, 1000.0f, 1250.0f, 1500.0f })
        ticks.push_back ({ delayProportion (ms), ms == 0.0f || ms == 50.0f || ms == 500.0f || ms == 1500.0f });
    return ticks;
}

//==============================================================================
// Switch: a small rectangular push button with an amber indicator.
void paintSwitch (Graphics& g, Rectangle<float> area, int state) // 0 off, 1 on, 2 pressed
{
    const bool pressed = state == 2;
    // In a 44 x 26 cell the bezel ends at y = 25, so its shadow, one pixel lower, still fits
    // inside the cell and does not reach beyond the strip.
    auto bezel = area.reduced (1.0f);
    g.setColour (Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (bezel.translated (0.0f, 1.0f), 4.0f);
    g.setGradientFill (ColourGradient (Colour (0xff141414), 0.0f, bezel.getY(),
                                       Colour (0xff3a3a3a), 0.0f, bezel.getBottom(), false));
    g.fillRoundedRectangle (bezel, 4.0f);

    // Pressing moves the cap down by a pixel and shrinks it slightly. The highlight, the outline
    // and the indicator are all placed from this rectangle and therefore move along with it.
    auto capArea = bezel.reduced (2.5f);
    if (pressed)
        capArea = capArea.translated (0.0f, 1.0f).reduced (0.5f);
    g.setGradientFill (ColourGradient (pressed ? Colour (0xff2c2c2e) : Colour (0xff5a5a5e), 0.0f, capArea.getY(),
                                       pressed ? Colour (0xff1c1c1e) : Colour (0xff252527), 0.0f, capArea.getBottom(), false));
    g.fillRoundedRectangle (capArea, 3.0f);
    g.setColour (Colours::white.withAlpha (pressed ? 0.08f : 0.22f));
    g.drawHorizontalLine ((int) capArea.getY() + 1, capArea.getX() + 3.0f, capArea.getRight() - 3.0f);
    g.setColour (Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (capArea, 3.0f, 0.8f);

    // Indicator window in the middle of the cap.
    auto led = Rectangle<float> (0.0f, 0.0f, 20.0f, 5.0f).withCentre (capArea.getCentre());
    const Colour ledColour = state == 1 ? amber : (pressed ? Colour (0xff9a6410) : Colour (0xff3a2606));
    // The glow goes beneath the black window frame that follows. It reaches 2 pixels out and the
    // frame 0.8, so only a halo of 1.2 pixels remains visible.
    if (state == 1)
    {
        g.setColour (amber.withAlpha (0.25f));
        g.fillRoundedRectangle (led.expanded (2.0f), 3.0f);
    }
    g.setColour (Colours::black);
    g.fillRoundedRectangle (led.expanded (0.8f), 2.0f);
    g.setColour (ledColour);
    g.fillRoundedRectangle (led, 1.5f);
    if (state == 1)
    {
        g.setColour (Colour (0xffffe0a0).withAlpha (0.8f));
        g.fillRoundedRectangle (led.reduced (3.0f, 1.5f).translated (0.0f, -0.5f), 1.0f);
    }
}

// Three cells of 44 pixels side by side in the order off, on, pressed. Preview::toggle picks a
// cell with state * 44, so the order of the states is part of the picture's format.
Image drawSwitchStrip()
{
    auto image = blankImage (132, 26);
    Graphics g (image);
    for (int state = 0; state < 3; ++state)
        paintSwitch (g, Rectangle<float> ((float) state * 44.0f, 0.0f, 44.0f, 26.0f), state);
    return image;
}

//==============================================================================
// Level meter LEDs: left column dark, right column lit.
void paintLed (Graphics& g, Rectangle<float> cell, Colour colour, bool lit)
{
    // A 15 pixel cell holds a 12 pixel LED; the margin forms the gap between neighbours.
    auto led = cell.reduced (1.5f);
    g.setColour (Colours::black);
    g.fillRoundedRectangle (led.expanded (0.5f), 2.5f);
    if (lit)
    {
        // A lit LED gets a round gradient from just above its middle, as if a lamp were behind it.
        // The dark one below gets a plain diagonal gradient in a dimmed version of the same
        // colour.
        g.setGradientFill (ColourGradient (colour.brighter (0.6f), led.getCentreX(), led.getCentreY() - 1.0f,
                                           colour.darker (0.25f), led.getRight(), led.getBottom(), true));
    }
    else
    {
        g.setGradientFill (ColourGradient (colour.withMultipliedBrightness (0.32f).withMultipliedSaturation (0.8f),
                                           led.getX(), led.getY(),
                                           colour.withMultipliedBrightness (0.16f), led.getRight(), led.getBottom(), false));
    }
    g.fillRoundedRectangle (led, 2.0f);
    g.setColour (Colours::white.withAlpha (lit ? 0.45f : 0.12f));
    g.fillRoundedRectangle (led.getX() + 2.0f, led.getY() + 1.5f, led.getWidth() - 4.0f, 2.5f, 1.2f);
}

Image drawLevelMeter()
{
    auto image = blankImage (30, 90);
    Graphics g (image);
    const Colour colours[] = { ledRed, ledYellow, ledYellow, ledGreen, ledGreen, ledGreen };
    // Rows run from the red LED at the top to green at the bottom, with the dark and lit versions
    // of a row side by side. A meter can thus be put together from the upper part of one column
    // and the lower part of the other.
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 2; ++column)
            paintLed (g, Rectangle<float> ((float) column * 15.0f, (float) row * 15.0f, 15.0f, 15.0f),
                      colours[row], column == 1);
    return image;
}

//==============================================================================
// Seven-segment digits. Segments a..g as usual: a top, b upper right, c lower right, d bottom,
// e lower left, f upper left, g middle.
Path segmentShape (Point<float> from, Point<float> to, float thickness)
{
    // Unit vector along the segment; across is the same vector turned by 90 degrees. The two
    // points must differ, because the length is a divisor.
    const auto along = (to - from) / from.getDistanceFrom (to);
    const Point<float> across (-along.y, along.x);
    const float h = thickness * 0.5f;
    Path p;
    // A bar with pointed ends. From (0, 0) to (10, 0) with thickness 4, the corners are (2, 2),
    // (8, 2), (10, 0), (8, -2) and (2, -2). The 45 degree tips let neighbouring segments meet at a
    // corner without overlapping.
    p.startNewSubPath (from);
    p.lineTo (from + along * h + across * h);
    p.lineTo (to - along * h + across * h);
    p.lineTo (to);
    p.lineTo (to - along * h - across * h);
    p.lineTo (from + along * h - across * h);
    p.closeSubPath();
    return p;
}

Path digitPath (int cell, float w, float h)
{
    // Cells 0-9 digits, 10 minus, 11 decimal point (at the cell's left edge).
    const float t = h * 0.125f;
    // Taken off both ends of each segment, so the tips of two segments that meet in a straight
    // line stand 1.4 pixels apart.
    const float gap = 0.7f;
    // Centre lines of the segments, moved in by half a thickness so that the bars stay within the
    // margins. For a 24 x 32 cell the thickness is 4, which gives x from 5.84 to 17.2 and y from
    // 4.24 through 16 to 27.76.
    const float x0 = w * 0.16f + t * 0.5f, x1 = w * 0.80f - t * 0.5f;
    const float y0 = h * 0.07f + t * 0.5f, y2 = h * 0.93f - t * 0.5f, y1 = (y0 + y2) * 0.5f;
    const float slant = 0.07f;
    Path p;

    if (cell == 11)
    {
        // The point uses only the left third of its cell: (24 + 2) / 3 = 8 pixels, or 7 for a 20
        // pixel cell. Preview::digits computes the same width and copies just that part, so both
        // formulas must stay equal.
        const float dotW = (float) (((int) w + 2) / 3);
        const float r = t * 0.58f;
        p.addEllipse (dotW * 0.5f - r, y2 - r + t * 0.1f, 2.0f * r, 2.0f * r);
        // Returning here leaves the point upright and round, and keeps cell 11 away from the
        // segment table, which ends at cell 10.
        return p;
    }

    static const char* const segments[] = { "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg",
                                            "abc", "abcdefg", "abcdfg", "g" };
    const String lit (segments[cell]);
    // Draws a segment only if the table lists its letter for this cell. The end points are given
    // as centre-line corners, and the gap is cut off here.
    auto add = [&] (char s, Point<float> a, Point<float> b) {
        if (lit.containsChar ((juce_wchar) s))
        {
            const auto along = (b - a) / a.getDistanceFrom (b);
            p.addPath (segmentShape (a + along * gap, b - along * gap, t));
        }
    };
    add ('a', { x0, y0 }, { x1, y0 });
    add ('b', { x1, y0 }, { x1, y1 });
    add ('c', { x1, y1 }, { x1, y2 });
    add ('d', { x0, y2 }, { x1, y2 });
    add ('e', { x0, y1 }, { x0, y2 });
    add ('f', { x0, y0 }, { x0, y1 });
    add ('g', { x0, y1 }, { x1, y1 });
    // Lean the glyph a little to the right, about its middle line.
    p.applyTransform (AffineTransform (1.0f, -slant, slant * y1, 0.0f, 1.0f, 0.0f));
    return p;
}

Image drawDigits (int cellW, int cellH)
{
    auto image = blankImage (cellW * 12, cellH);
    Graphics g (image);
    for (int cell = 0; cell < 12; ++cell)
    {
        // As in the knob strip, the clip is set in picture coordinates before the origin moves,
        // and restoring the state stops the offsets from adding up. The clip also keeps the faint
        // outline from leaking into the next digit.
        Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (cell * cellW, 0, cellW, cellH);
        g.setOrigin (cell * cellW, 0);
        auto p = digitPath (cell, (float) cellW, (float) cellH);
        // The pale stroke comes first and reaches 0.8 pixels beyond the shape as a soft glow; the
        // solid fill then covers its inner half.
        g.setColour (segmentRed.withAlpha (0.22f));
        g.strokePath (p, PathStrokeType (1.6f));
        g.setColour (segmentRed);
        g.fillPath (p);
    }
    return image;
}

Image drawDisplayBackground()
{
    auto image = blankImage (164, 80);
    Graphics g (image);
    const Rectangle<float> all (0.0f, 0.0f, 164.0f, 80.0f);
    g.setGradientFill (ColourGradient (Colour (0xff1a1a1a), 0.0f, 0.0f, Colour (0xff6a6a6a), 0.0f, 80.0f, false));
    g.fillRoundedRectangle (all, 5.0f);
    // The screen is painted over the grey body, leaving a rim of 2.5 pixels. The body gets lighter
    // downwards, which makes the screen look set into the panel.
    auto screen = all.reduced (2.5f);
    g.setColour (Colour (0xff040404));
    g.fillRoundedRectangle (screen, 3.5f);
    g.setColour (Colours::black);
    g.drawRoundedRectangle (screen, 3.5f, 1.0f);

    // Faint glass reflection over the upper part of the screen.
    g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.06f), 0.0f, screen.getY(),
                                       Colours::white.withAlpha (0.0f), 0.0f, screen.getY() + 34.0f, false));
    // The gradient has faded to nothing at y = 36.5, one pixel before this shape ends at 37.5, so
    // the reflection shows no lower edge.
    g.fillRoundedRectangle (screen.reduced (1.0f).withHeight (34.0f), 3.0f);

    // Side captions beside the two lines (ratio at y 8..40, cents at y 46..72).
    const Colour captionColour (0xffa89f88);
    // With capitals of 6 pixels, the baselines 27 and 62 centre the words on the digit rows, whose
    // middles are at y = 24 and 59. The 24 pixel limit around x = 148.5 ends at 160.5, just inside
    // the screen.
    paintLettering (g, placedText ("RATIO", 148.5f, 27.0f, 6.0f, 24.0f, 0.08f), captionColour, 0.0f);
    paintLettering (g, placedText ("CENTS", 148.5f, 62.0f, 6.0f, 24.0f, 0.08f), captionColour, 0.0f);
    return image;
}

//==============================================================================
// Tool bar icons, white on transparent, each drawn in a 30 x 30 square.
Path gearPath (Point<float> c, float outerR, float innerR, float holeR, int teeth)
{
    Path p;
    for (int i = 0; i < teeth * 4; ++i)
    {
        const int phase = i % 4;
        // Four points per tooth, at 0, 0.22, 0.484 and 0.704 of the tooth's pitch. The first rise
        // takes 0.22, the tip 0.264, the fall 0.22 again, and the rest up to the next tooth is the
        // valley.
        const float a = 2.0f * pi * ((float) (i / 4) + ((float) phase + (phase >= 2 ? 0.2f : 0.0f)) * 0.22f) / (float) teeth;
        const float radius = (phase == 1 || phase == 2) ? outerR : innerR;
        auto pt = polar (c, radius, a);
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    p.closeSubPath();
    p.addEllipse (c.x - holeR, c.y - holeR, holeR * 2.0f, holeR * 2.0f);
    // With even-odd filling the circle lies inside the gear's outline and counts twice, so it
    // becomes a hole. This is also why overlapping shapes cannot simply be added to this path.
    p.setUsingNonZeroWinding (false);
    return p;
}

Path trianglePath (Point<float> a, Point<float> b, Point<float> c)
{
    Path p;
    p.addTriangle (a, b, c);
    return p;
}

Path arrowPath (bool right)
{
    Path p;
    // Swapping the ends of the line mirrors the arrow within the same 5 to 25 range, so both
    // directions have equal weight and margins.
    p.addArrow (Line<float> (right ? 5.0f : 25.0f, 15.0f, right ? 25.0f : 5.0f, 15.0f), 4.0f, 13.0f, 9.0f);
    return p;
}

// Returns the shape only, without a colour. The index is the row in toolbar.png, so reordering the
// cases changes which picture a row holds. Values outside 0 to 14 fall through to the three bars
// of the last icon.
Path iconPath (int index)
{
    const Point<float> c (15.0f, 15.0f);
    switch (index)
    {
        case 0:
            return gearPath (c, 12.5f, 9.0f, 4.0f, 8);
        case 1:
            return placedText ("?", 15.0f, 26.0f, 21.0f, 100.0f, 0.0f);
        case 2:
            return gearPath ({ 10.5f, 10.5f }, 9.5f, 6.8f, 2.8f, 7); // the wrench is wrenchPath()
        case 3:
            return trianglePath ({ 6.0f, 15.0f }, { 23.0f, 5.0f }, { 23.0f, 25.0f });
        case 4:
            return trianglePath ({ 24.0f, 15.0f }, { 7.0f, 5.0f }, { 7.0f, 25.0f });
        case 5:
        {
            // Floppy disk: body with a clipped corner, shutter above, label below (cut out).
            Path p;
            p.startNewSubPath (4.0f, 4.0f);
            p.lineTo (22.0f, 4.0f);
            p.lineTo (26.0f, 8.0f);
            p.lineTo (26.0f, 26.0f);
            p.lineTo (4.0f, 26.0f);
            p.closeSubPath();
            p.addRectangle (9.0f, 4.0f, 11.0f, 7.0f);
            p.addRectangle (8.0f, 15.5f, 14.0f, 8.0f);
            // Even-odd filling cuts the shutter and the label out of the body, because points
            // inside them are covered twice. The rule belongs to the whole path and also applies
            // to what is added afterwards.
            p.setUsingNonZeroWinding (false);
            Path shutterHole;
            // Lies inside the shutter, which is already cut out. This third layer makes the count
            // odd again, so the small rectangle shows as solid.
            shutterHole.addRectangle (16.0f, 5.5f, 2.5f, 4.0f);
            p.addPath (shutterHole);
            return p;
        }
        case 6:
        {
            // Page with a folded corner and a plus sign cut out of it.
            Path p;
            p.startNewSubPath (6.0f, 3.0f);
            p.lineTo (18.0f, 3.0f);
            p.lineTo (24.0f, 9.0f);
            p.lineTo (24.0f, 27.0f);
            p.lineTo (6.0f, 27.0f);
            p.closeSubPath();
            // The triangle lies wholly inside the page, parallel to the clipped corner, and is cut
            // out by the even-odd rule. A thin strip of page remains along the slanted edge.
            p.startNewSubPath (17.0f, 4.0f);
            p.lineTo (17.0f, 10.0f);
            p.lineTo (23.0f, 10.0f);
            p.closeSubPath();
            p.addRectangle (13.5f, 12.5f, 3.0f, 11.0f);
            p.addRectangle (9.5f, 16.5f, 11.0f, 3.0f);
            p.setUsingNonZeroWinding (false);
            Path plusCentre;
            // The two bars of the plus overlap in this square, which makes three layers with the
            // page and would fill it. A fourth layer brings the count back to even and keeps the
            // centre of the plus open.
            plusCentre.addRectangle (13.5f, 16.5f, 3.0f, 3.0f);
            p.addPath (plusCentre);
            return p;
        }
        case 7:
        {
            // Waste bin: lid with a handle, body with three slots.
            Path p;
            p.addRoundedRectangle (5.0f, 6.0f, 20.0f, 3.0f, 1.0f);
            p.addRoundedRectangle (12.0f, 3.0f, 6.0f, 3.5f, 1.0f);
            Path body;
            body.startNewSubPath (7.0f, 10.5f);
            body.lineTo (23.0f, 10.5f);
            body.lineTo (21.5f, 27.0f);
            body.lineTo (8.5f, 27.0f);
            body.closeSubPath();
            for (float x : { 10.8f, 14.0f, 17.2f })
                body.addRectangle (x, 13.0f, 2.0f, 11.5f);
            body.setUsingNonZeroWinding (false);
            p.addPath (body);
            // The setting made on body does not govern how p is filled, so p needs it as well.
            // Otherwise the slots in the bin could be filled in.
            p.setUsingNonZeroWinding (false);
            return p;
        }
        case 8:
        case 9:
        {
            Path p;
            // The two icons differ only in which digit stands left; the triangle between them
            // points right in both. It is centred at y = 14.5, halfway up digits that stand on 22
            // and are 15 high.
            p.addPath (placedText (index == 8 ? "1" : "2", 6.0f, 22.0f, 15.0f, 100.0f, 0.0f));
            p.addPath (placedText (index == 8 ? "2" : "1", 24.0f, 22.0f, 15.0f, 100.0f, 0.0f));
            p.addTriangle (12.5f, 10.5f, 18.0f, 14.5f, 12.5f, 18.5f);
            return p;
        }
        case 10:
            return placedText ("A", 15.0f, 25.0f, 20.0f, 100.0f, 0.0f);
        case 11:
            return placedText ("B", 15.0f, 25.0f, 20.0f, 100.0f, 0.0f);
        case 12:
            return arrowPath (true);
        case 13:
            return arrowPath (false);
        case 14:
        default:
        {
            Path p;
            for (float y : { 6.5f, 13.5f, 20.5f })
                p.addRoundedRectangle (4.0f, y, 22.0f, 3.5f, 1.5f);
            return p;
        }
    }
}

/** The wrench beside the gear of icon 2: a handle towards the lower left and an open jaw at the
    upper right, clear of the gear. Filled on its own (the gear's hole uses even-odd filling). */
Path wrenchPath()
{
    Path handle, jaw;
    handle.startNewSubPath (12.5f, 28.0f);
    handle.lineTo (21.5f, 19.0f);
    jaw.addCentredArc (23.5f, 17.0f, 4.4f, 4.4f, 0.0f, pi * 0.5f, pi * 2.0f, true); // open to the upper right
    Path shape;
    // Turns the strokes into filled outlines, because drawToolbar only fills paths. Handle and jaw
    // meet, and the default non-zero filling keeps the place where they overlap solid.
    PathStrokeType (3.8f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (shape, handle);
    Path jawShape;
    PathStrokeType (3.0f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (jawShape, jaw);
    shape.addPath (jawShape);
    return shape;
}

// One column of fifteen 30 x 30 cells. White on transparent lets a button use the picture's alpha
// as a stencil and fill it with its own colour, as the previews do.
Image drawToolbar()
{
    auto image = blankImage (30, 450);
    Graphics g (image);
    g.setColour (Colours::white);
    for (int i = 0; i < 15; ++i)
    {
        const auto cell = AffineTransform::translation (0.0f, (float) i * 30.0f);
        g.fillPath (iconPath (i), cell);
        if (i == 2)
            g.fillPath (wrenchPath(), cell);
    }
    return image;
}

//==============================================================================
// Logos.
/** The product logo: KORVENDEL in outline capitals, crossed by two sine waves that break where
    they meet the letters. */
Image drawProductLogo (int w, int h, Colour colour)
{
    // The sizes are designed for a width of 355 and scale from there. For the panel's 250 pixel
    // version the factor is about 0.70, and the strokes get thinner with it.
    const float scale = (float) w / 355.0f;
    // Capitals of 48 units with their baseline 24 below the middle are centred vertically. The
    // width limit leaves 8 units free at each side.
    auto letters = placedText ("KORVENDEL", (float) w * 0.5f, (float) h * 0.5f + 24.0f * scale, 48.0f * scale,
                               (float) w - 16.0f * scale, 0.10f);
    Path outline;
    PathStrokeType (2.6f * scale).createStrokedPath (outline, letters);

    Path waves;
    const float cy = (float) h * 0.5f;
    for (int wave = 0; wave < 2; ++wave)
    {
        Path curve;
        const float phase = wave == 0 ? 0.0f : pi;
        const float amplitude = (float) h * (wave == 0 ? 0.44f : 0.38f);
        for (int x = 0; x <= w; ++x)
        {
            const float fx = (float) x;
            // The envelope is 0 at both ends and 1 in the middle, so the waves taper to a point.
            // At x = w the sine of the rounded pi is slightly negative, and jmax keeps the square
            // root from turning that into NaN.
            const float envelope = std::sqrt (jmax (0.0f, std::sin (pi * fx / (float) w)));
            // Two full cycles across the width. The second wave is half a cycle off and a little
            // lower, so the two cross each other instead of running in parallel.
            const float y = cy + amplitude * envelope * std::sin (2.0f * pi * fx / ((float) w * 0.5f) + phase);
            if (x == 0)
                curve.startNewSubPath (fx, y);
            else
                curve.lineTo (fx, y);
        }
        Path stroked;
        PathStrokeType (2.2f * scale, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (stroked, curve);
        waves.addPath (stroked);
    }

    // The waves are drawn first, then erased around the letters' outlines (a wider stroke), so that
    // the letters sit in front of the waves.
    auto waveImage = blankImage (w, h);
    {
        Graphics g (waveImage);
        g.setColour (colour.withMultipliedAlpha (0.9f));
        g.fillPath (waves);
    }
    auto mask = blankImage (w, h);
    {
        Graphics g (mask);
        g.setColour (Colours::white);
        Path wide;
        // The mask reaches 3.25 units beyond the letter edge and the visible outline 1.3, which
        // leaves a clear gap of 1.95 units between letters and waves.
        PathStrokeType (6.5f * scale).createStrokedPath (wide, letters);
        g.fillPath (wide);
        // The insides are erased too. The letters are hollow, so the waves would otherwise show
        // through them.
        g.fillPath (letters);
    }
    {
        Image::BitmapData wd (waveImage, Image::BitmapData::readWrite);
        Image::BitmapData md (mask, Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The mask's alpha decides how much of a wave pixel is lost: 1 removes it, 0 keeps
                // it, and values in between at the softened edges give a smooth break instead of a
                // jagged one.
                const float keep = 1.0f - md.getPixelColour (x, y).getFloatAlpha();
                auto p = wd.getPixelColour (x, y);
                wd.setPixelColour (x, y, p.withAlpha (p.getFloatAlpha() * keep));
            }
    }

    auto image = blankImage (w, h);
    Graphics g (image);
    g.drawImageAt (waveImage, 0, 0);
    g.setColour (colour);
    g.fillPath (outline);
    return image;
}

Image drawMakerLogo()
{
    auto image = blankImage (192, 50);
    Graphics g (image);
    g.setColour (Colours::white);
    // The wide tracking spreads the words over the picture, and the limits of 186 and 176 squeeze
    // them if they get too long. The rule between them runs from x = 14 to 178, centred on the
    // same 96.
    g.fillPath (placedText ("MERVO", 96.0f, 27.0f, 23.0f, 186.0f, 0.22f));
    g.fillRect (14.0f, 32.0f, 164.0f, 1.5f);
    g.fillPath (placedText ("ENGINEERING", 96.0f, 45.0f, 8.0f, 176.0f, 0.45f));
    return image;
}

//==============================================================================
// The main panel.
void paintScrew (Graphics& g, Point<float> c, float angle)
{
    const float r = 6.5f;
    g.setColour (Colours::black.withAlpha (0.5f));
    g.fillEllipse (c.x - r - 1.0f, c.y - r, 2.0f * r + 2.5f, 2.0f * r + 2.5f);
    g.setGradientFill (ColourGradient (Colour (0xffd8d8d4), c.x - r * 0.6f, c.y - r * 0.6f,
                                       Colour (0xff55524e), c.x + r * 0.6f, c.y + r * 0.7f, false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour (Colours::black.withAlpha (0.6f));
    g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 0.8f);
    Path slot;
    // The slot runs through the centre between two opposite points. The angle turns only the slot;
    // the highlights on the head stay fixed, so all screws appear lit from the same side.
    slot.startNewSubPath (polar (c, r * 0.8f, angle));
    slot.lineTo (polar (c, r * 0.8f, angle + pi));
    g.setColour (Colour (0xff1c1a18));
    g.strokePath (slot, PathStrokeType (1.8f));
    g.setColour (Colours::white.withAlpha (0.35f));
    g.strokePath (slot, PathStrokeType (0.6f), AffineTransform::translation (0.6f, 1.0f));
}

/** A rounded cream frame whose top edge breaks for a centred caption. */
void paintFrame (Graphics& g, Rectangle<float> r, const String& caption)
{
    const float capH = 10.0f;
    // The baseline lies half a capital height below the frame's top edge, so that the edge runs
    // through the middle of the letters.
    auto text = placedText (caption, r.getCentreX(), r.getY() + capH * 0.5f, capH, 1.0e6f, 0.18f);
    auto tb = text.getBounds().expanded (7.0f, 0.0f);

    Path frame;
    frame.addRoundedRectangle (r, 9.0f);
    {
        Graphics::ScopedSaveState state (g);
        // Leaves out a strip 9 pixels high around the top edge, 7 pixels wider than the text at
        // each side. For a frame at y = 180.5 it covers rows 176 to 184, enough for the line and
        // its shadow. The block ends before the caption is painted, or the caption would be cut
        // away as well.
        g.excludeClipRegion (Rectangle<int> ((int) tb.getX(), (int) r.getY() - 4, (int) tb.getWidth() + 1, 9));
        g.setColour (Colours::black.withAlpha (0.35f));
        g.strokePath (frame, PathStrokeType (1.6f), AffineTransform::translation (0.0f, 1.0f));
        g.setColour (cream.withAlpha (0.9f));
        g.strokePath (frame, PathStrokeType (1.6f));
    }
    paintLettering (g, text);
}

void paintMeterRecess (Graphics& g, Rectangle<float> r)
{
    g.setColour (Colour (0xff120404));
    g.fillRoundedRectangle (r, 3.0f);
    // Dark at the top and light at the bottom, the reverse of a raised edge, so the area looks
    // sunk into the panel.
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.7f), 0.0f, r.getY(),
                                       Colours::white.withAlpha (0.12f), 0.0f, r.getBottom(), false));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

// The layers build on each other: base colour and light, grain, scratches, then edge, screws,
// frames and logo. The grain alters finished pixels directly, so what is painted after it stays
// free of noise.
Image drawBackground()
{
    const int w = 1574, h = 326;
    auto image = blankImage (w, h);
    {
        Graphics g (image);
        g.setGradientFill (ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, (float) h, false));
        g.fillAll();
        ColourGradient light (Colours::white.withAlpha (0.07f), 300.0f, -80.0f,
                              Colours::white.withAlpha (0.0f), 300.0f + 1100.0f, -80.0f, true);
        g.setGradientFill (light);
        g.fillAll();
    }

    // Grain: a tiny brightness change per pixel, then brushed streaks along the panel.
    {
        Image::BitmapData data (image, Image::BitmapData::readWrite);
        Hash hash (7);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                // The remainder is 0 to 6, so the noise runs from -3 to 3. One value is drawn per
                // pixel, row by row, which makes the pattern depend on the picture's width and on
                // this loop order.
                const int noise = (int) (hash.next() % 7) - 3;
                auto* p = data.getPixelPointer (x, y);
                // The same change goes to the three colour bytes, so the brightness varies but
                // hardly the tint. The fourth byte, alpha on little-endian machines, stays at 255,
                // because the panel was filled opaque. Clamping stops dark values from wrapping
                // round to bright ones.
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = (uint8) jlimit (0, 255, (int) p[ch] + noise);
            }
        }
    }

    Graphics g (image);
    {
        // A separate sequence with its own seed keeps the scratches the same when the grain or the
        // picture's size uses a different number of steps.
        Hash hash (1234);
        for (int i = 0; i < 170; ++i)
        {
            const float x = hash.range (0.0f, (float) w), y = hash.range (0.0f, (float) h);
            const float len = hash.range (6.0f, 70.0f);
            // Usually within 0.35 radians of horizontal, like brushing marks. When the second draw
            // is below 0.15, the scratch is turned by a further 1.2 radians, about 69 degrees, and
            // stands out as a stray one.
            const float a = hash.range (-0.35f, 0.35f) + (hash.unit() < 0.15f ? 1.2f : 0.0f);
            const float alpha = hash.range (0.035f, 0.10f);
            Path scratch;
            scratch.startNewSubPath (x, y);
            // The control point is half-way along the scratch, moved up or down by at most 1.5
            // pixels, which bends it slightly.
            scratch.quadraticTo (x + len * 0.5f * std::cos (a), y + len * 0.5f * std::sin (a) + hash.range (-1.5f, 1.5f),
                                 x + len * std::cos (a), y + len * std::sin (a));
            g.setColour (Colours::white.withAlpha (alpha));
            g.strokePath (scratch, PathStrokeType (hash.range (0.4f, 0.9f)));
        }
    }

    // Bevelled edge of the panel.
    g.setColour (Colours::white.withAlpha (0.14f));
    // Light on the top and left edges and dark on the bottom and right ones matches the upper-left
    // lighting of the knobs and screws.
    g.drawHorizontalLine (0, 0.0f, (float) w);
    g.drawVerticalLine (0, 0.0f, (float) h);
    g.setColour (Colours::black.withAlpha (0.5f));
    g.drawHorizontalLine (h - 1, 0.0f, (float) w);
    g.drawVerticalLine (w - 1, 0.0f, (float) h);

    paintScrew (g, { 14.0f, 14.0f }, 0.6f);
    paintScrew (g, { (float) w - 14.0f, 14.0f }, 2.1f);
    paintScrew (g, { 14.0f, (float) h - 14.0f }, 1.3f);
    paintScrew (g, { (float) w - 14.0f, (float) h - 14.0f }, 0.2f);

    // Frames for the dry panel (45, 171, 212, 155) and the shifter panels (257, 0) and (763, 0),
    // 506 x 326 each.
    paintFrame (g, { 51.5f, 180.5f, 200.0f, 138.0f }, "DRY");
    // This frame and the next are the same size and exactly 506 pixels apart, the width of one
    // shifter panel. Move them together, or the controls will sit differently in the two panels.
    paintFrame (g, { 263.5f, 12.5f, 494.0f, 305.0f }, "1 / L");
    paintFrame (g, { 769.5f, 12.5f, 494.0f, 305.0f }, "2 / R");

    // Recesses behind the two level meters (186, 36) and (1432, 36), 36 x 96 each.
    paintMeterRecess (g, { 183.5f, 33.5f, 39.0f, 101.0f });
    paintMeterRecess (g, { 1429.5f, 33.5f, 39.0f, 101.0f });

    // The product logo, right of the shifter panels between the output meter and the switches.
    auto logo = drawProductLogo (250, 77, cream);
    g.drawImageAt (logo, 1297, 146);
    return image;
}

//==============================================================================
struct Picture
{
    // Name of the file in the output folder. Preview loads pictures by the same names, so a rename
    // has to be made there too.
    const char* fileName;
    // Called only when main reaches the entry, so building the list draws nothing and does not
    // need the typeface yet.
    std::function<Image()> draw;
};

std::vector<Picture> allPictures()
{
    // The lists are captured by value because the returned function outlives this call; references
    // would be left dangling. The arc radius of 37.5 leaves 5.5 pixels around a 64 pixel knob, and
    // the 55.5 below leaves 7.5 around a 96 pixel one.
    const auto ring64 = [] (std::vector<Tick> ticks, std::vector<Caption> captions) {
        return [ticks, captions] { return drawRing (94, 37.5f, ticks, captions); };
    };
    const auto ring96 = [] (std::vector<Tick> ticks, std::vector<Caption> captions) {
        return [ticks, captions] { return drawRing (144, 55.5f, ticks, captions); };
    };
    const auto label = [] (int w, int h, StringArray lines, float capHeight) {
        return [=] { return drawLabel (w, h, lines, capHeight); };
    };
    // The two escaped bytes are the UTF-8 form of the micro sign, hence fromUTF8. A hexadecimal
    // escape takes in as many hex digits as follow; the P ends it, but a letter from A to F in
    // that place would be read as part of the code.
    const String micro = String::fromUTF8 ("\xc2\xb5PITCH");

    // File names do not always match the lettering: labeloff.png holds the word MUTE. The caption
    // positions of the delay ring are proportions and come from delayProportion's break points.
    return {
        // Main panel.
        { "background.png", drawBackground },
        { "gradgain64.png", ring64 (evenTicks (11, true), { { "-12dB", 0.0f }, { "+12dB", 1.0f } }) },
        { "labelinput.png", label (56, 16, { "INPUT" }, 10.0f) },
        { "labeloutput.png", label (73, 16, { "OUTPUT" }, 10.0f) },
        { "labelstereofb.png", label (86, 24, { "STEREO", "FEEDBACK" }, 8.0f) },
        { "labelshifterslink.png", label (96, 12, { "SHIFTERS LINK" }, 8.0f) },
        { "labelmono.png", label (33, 12, { "MONO" }, 8.0f) },
        { "labelpingpong.png", label (30, 24, { "PING", "PONG" }, 8.0f) },
        { "labelboth.png", label (29, 12, { "BOTH" }, 8.0f) },
        { "labellink.png", label (36, 12, { "LINK" }, 8.0f) },
        { "labelrevlink.png", label (36, 24, { "REV.", "LINK" }, 8.0f) },
        { "labelpanlink.png", label (25, 12, { "PAN" }, 8.0f) },
        // Knobs.
        { "knob96.png", [] { return drawFilmstrip (96, false); } },
        { "newknob64.png", [] { return drawFilmstrip (64, true); } },
        { "shadow96.png", [] { return drawShadow (120, 96); } },
        { "shadow64.png", [] { return drawShadow (80, 64); } },
        // Shifter and dry panels.
        { "gradpitch96.png", ring96 (evenTicks (9, true), { { "MIN", 0.0f }, { "MAX", 1.0f } }) },
        { "graddelay96.png", ring96 (delayTicks(), { { "0", 0.0f }, { "50", 0.3f }, { "500", 0.7f }, { "1500", 1.0f }, { "ms", -1.0f } }) },
        { "gradlevel64.png", ring64 (evenTicks (11, false), { { "-INF", 0.0f }, { "0dB", 1.0f } }) },
        { "gradpan64.png", ring64 (evenTicks (11, true), { { "L", 0.0f }, { "R", 1.0f } }) },
        { "gradfeedback64.png", ring64 (evenTicks (11, false), { { "0", 0.0f }, { "%", -1.0f }, { "100", 1.0f } }) },
        { "gradhicut64.png", ring64 (evenTicks (11, false), { { "50", 0.0f }, { "Hz", -1.0f }, { "20K", 1.0f } }) },
        { "gradlfo64.png", ring64 (evenTicks (11, false), { { "OFF", 0.0f }, { "Hz", -1.0f }, { "10", 1.0f } }) },
        { "labelpitch.png", label (62, 18, { "PITCH" }, 11.0f) },
        { "labeldelay.png", label (68, 18, { "DELAY" }, 11.0f) },
        { "labellevel.png", label (56, 16, { "LEVEL" }, 10.0f) },
        { "labelpan.png", label (39, 16, { "PAN" }, 10.0f) },
        { "labelfeedback.png", label (94, 16, { "FEEDBACK" }, 10.0f) },
        { "labelhicut.png", label (61, 16, { "HI-CUT" }, 10.0f) },
        { "labellfo.png", label (36, 16, { "LFO" }, 10.0f) },
        { "labelmicro.png", label (37, 12, { micro }, 8.0f) },
        { "labelmode.png", [] {
              // MODE over two small wave symbols: a rounded sine marked 1 and a sharper wave marked 2.
              auto image = blankImage (32, 24);
              Graphics g (image);
              paintLettering (g, placedText ("MODE", 16.0f, 9.0f, 8.0f, 31.0f));
              for (int i = 0; i < 2; ++i)
              {
                  // Each half holds a wave 9 pixels wide followed by its digit, centred 12 pixels
                  // after the wave's start.
                  const float x0 = i == 0 ? 1.0f : 17.0f;
                  Path wave;
                  for (int s = 0; s <= 16; ++s)
                  {
                      const float t = (float) s / 16.0f;
                      float y = std::sin (2.0f * pi * t);
                      // Raising the sine to 0.35 steepens its flanks and flattens its tops: at t =
                      // 1 / 16 the value 0.38 becomes 0.71. The power is taken of the absolute
                      // value, since a negative base with a fractional exponent gives NaN, and the
                      // sign is put back by t.
                      if (i == 1)
                          y = (t < 0.5f ? 1.0f : -1.0f) * std::pow (std::abs (y), 0.35f);
                      const Point<float> pt (x0 + t * 9.0f, 17.5f - 3.0f * y);
                      if (s == 0)
                          wave.startNewSubPath (pt);
                      else
                          wave.lineTo (pt);
                  }
                  Path stroked;
                  PathStrokeType (1.1f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (stroked, wave);
                  // The digit joins the wave in one path, so paintLettering lays the shadow of
                  // both before any of the cream colour.
                  stroked.addPath (placedText (i == 0 ? "1" : "2", x0 + 12.0f, 21.0f, 6.0f, 10.0f, 0.0f));
                  paintLettering (g, stroked);
              }
              return image;
          } },
        { "labelflange.png", label (41, 12, { "FLANGE" }, 8.0f) },
        { "labeloff.png", label (31, 12, { "MUTE" }, 8.0f) },
        // Widgets and windows.
        { "rect_togglebutton.png", drawSwitchStrip },
        { "levelmeter.png", drawLevelMeter },
        { "displayBackground.png", drawDisplayBackground },
        { "digits-red32.png", [] { return drawDigits (24, 32); } },
        { "digits-red26.png", [] { return drawDigits (20, 26); } },
        { "toolbar.png", drawToolbar },
        { "korvendel_logo.png", [] { return drawProductLogo (355, 109, Colours::white); } },
        { "logo-192.png", drawMakerLogo },
    };
}

bool writePng (const Image& image, const File& file)
{
    // FileOutputStream continues at the end of an existing file. Without deleting it first, the
    // new picture would be appended to the old one and readers would still see the old data.
    file.deleteFile();
    FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

//==============================================================================
// Preview: the pictures put together the way the editor lays them out, for looking at them.
struct Preview
{
    File folder;

    // Reads the file again on each call and gives a null image when it cannot be loaded.
    Image load (const String& name) const { return ImageFileFormat::loadFrom (folder.getChildFile (name)); }

    static void frame (Graphics& g, const Image& strip, int frameIndex, int x, int y)
    {
        // The width doubles as the frame's height, so one function serves both knob strips.
        // frameIndex must lie between 0 and 127.
        const int f = strip.getWidth();
        g.drawImage (strip, x, y, f, f, 0, frameIndex * f, f, f);
    }

    void knob (Graphics& g, int x, int y, bool large, const String& ring, int frameIndex) const
    {
        auto ringImage = load (ring);
        g.drawImageAt (ringImage, x, y);
        const int size = large ? 96 : 64;
        // Centres the knob in its ring: 94 / 2 - 32 = 15 or 144 / 2 - 48 = 24. The shadow takes
        // the same corner, as its offset is already part of the picture, and is drawn between ring
        // and knob.
        const int kx = x + ringImage.getWidth() / 2 - size / 2, ky = y + ringImage.getHeight() / 2 - size / 2;
        g.drawImageAt (load (large ? "shadow96.png" : "shadow64.png"), kx, ky);
        frame (g, load (large ? "knob96.png" : "newknob64.png"), frameIndex, kx, ky);
    }

    void toggle (Graphics& g, int x, int y, const String& label, int state, bool labelRight = false) const
    {
        auto strip = load ("rect_togglebutton.png");
        auto l = load (label);
        // x is the left edge of whichever is wider, switch or label, and the narrower one is
        // centred on it. A 41 pixel label keeps the switch at x and starts 2 pixels further right
        // itself.
        const int w = jmax (44, l.getWidth());
        const int sx = labelRight ? x : x + (w + 1) / 2 - 22;
        g.drawImage (strip, sx, y, 44, 26, state * 44, 0, 44, 26);
        if (labelRight)
            g.drawImageAt (l, x + 44, y + (26 - l.getHeight()) / 2);
        else
            g.drawImageAt (l, x + (w + 1) / 2 - l.getWidth() / 2, y + 26 + (l.getHeight() + 1) / 2 - l.getHeight() / 2);
    }

    void meter (Graphics& g, int x, int y, int litLeft, int litRight) const
    {
        auto m = load ("levelmeter.png");
        int column = 0;
        for (int lit : { litLeft, litRight })
        {
            const int cx = x + column++ * 18;
            // The lit count is taken from the bottom and must be 0 to 6. With 3 lit, the upper
            // three rows come from the dark left column and the lower three from the right one.
            // Cells of 15 pixels are stretched to 16, and the columns stand 18 apart.
            const int unlit = 6 - lit;
            g.drawImage (m, cx, y, 16, 16 * unlit, 0, 0, 15, 15 * unlit);
            g.drawImage (m, cx, y + 16 * unlit, 16, 16 * lit, 15, 15 * unlit, 15, 15 * lit);
        }
    }

    void digits (Graphics& g, int x, int y, const Image& d, const String& templ, const String& text) const
    {
        const int dw = d.getWidth() / 12, dotW = (dw + 2) / 3, h = d.getHeight();
        int width = 0, cx = x;
        // First the unlit segments are shown faintly, using the template. This pass also measures
        // the field: "8.888" with 24 pixel digits and an 8 pixel point is 104 wide.
        g.setOpacity (0.1f);
        for (auto c : templ)
        {
            if (c == '8') { g.drawImage (d, cx, y, dw, h, 8 * dw, 0, dw, h); cx += dw; }
            if (c == '.') { g.drawImage (d, cx, y, dotW, h, 11 * dw, 0, dotW, h); cx += dotW; }
        }
        width = cx - x;
        g.setOpacity (1.0f);
        cx = x + width;
        // Walks backwards from the field's right edge, so shorter text is right-aligned: "700" in
        // a field of five 20 pixel digits leaves the first 40 pixels to the faint ones. Characters
        // without a cell are skipped and take no space.
        for (int i = text.length(); --i >= 0;)
        {
            auto c = text[i];
            int cell = -1, w = dw;
            if (c >= '0' && c <= '9') cell = c - '0';
            else if (c == '-') cell = 10;
            else if (c == '.') { cell = 11; w = dotW; }
            if (cell < 0) continue;
            cx -= w;
            g.drawImage (d, cx, y, w, h, cell * dw, 0, w, h);
        }
    }

    void shifter (Graphics& g, int x0, int knobFrame, bool on) const
    {
        knob (g, x0 + 12, 39, true, "graddelay96.png", knobFrame);
        // Runs against the delay knob, so one call shows the large knob at two different
        // positions.
        knob (g, x0 + 350, 39, true, "gradpitch96.png", 127 - knobFrame);
        g.drawImageAt (load ("labeldelay.png"), x0 + 50, 27);
        g.drawImageAt (load ("labelpitch.png"), x0 + 391, 27);
        g.drawImageAt (load ("displayBackground.png"), x0 + 171, 52);
        digits (g, x0 + 171 + 30, 52 + 8, load ("digits-red32.png"), "8.888", on ? "1.498" : "0.500");
        digits (g, x0 + 171 + 34, 52 + 46, load ("digits-red26.png"), "88888", on ? "700" : "-1200");
        toggle (g, x0 + 167, 136, "labeloff.png", 0);
        toggle (g, x0 + 213, 136, "labelmode.png", on ? 1 : 0);
        toggle (g, x0 + 259, 136, "labelflange.png", on ? 2 : 0);
        toggle (g, x0 + 305, 136, "labelmicro.png", 1);
        const char* rings[] = { "gradfeedback64.png", "gradlfo64.png", "gradhicut64.png", "gradpan64.png", "gradlevel64.png" };
        const char* labels[] = { "labelfeedback.png", "labellfo.png", "labelhicut.png", "labelpan.png", "labellevel.png" };
        for (int i = 0; i < 5; ++i)
        {
            // Steps of 25 give the five small knobs different positions, and the remainder keeps
            // the index within the strip: 40 + 100 = 140 becomes 12.
            knob (g, x0 + 18 + 94 * i, 211, false, rings[i], (knobFrame + 25 * i) % 128);
            auto l = load (labels[i]);
            g.drawImageAt (l, x0 + 18 + 94 * i + 47 - l.getWidth() / 2, 203 - l.getHeight() / 2);
        }
    }

    Image mainPanel() const
    {
        auto image = blankImage (1574, 326);
        Graphics g (image);
        g.drawImageAt (load ("background.png"), 0, 0);
        // The positions repeat by hand those used by drawBackground. The meter at (186, 36)
        // belongs in the recess that starts at (183.5, 33.5), so changes to the layout have to be
        // made in both places.
        meter (g, 186, 36, 3, 4);
        meter (g, 1432, 36, 5, 6);
        g.drawImageAt (load ("labelinput.png"), 100, 20);
        g.drawImageAt (load ("labeloutput.png"), 1338, 20);
        g.drawImageAt (load ("labelstereofb.png"), 1282, 231);
        g.drawImageAt (load ("labelshifterslink.png"), 1399, 243);
        knob (g, 80, 36, false, "gradgain64.png", 64);
        knob (g, 1326, 36, false, "gradgain64.png", 90);
        toggle (g, 89, 130, "labelmono.png", 0, true);
        toggle (g, 1281, 255, "labelpingpong.png", 1);
        toggle (g, 1325, 255, "labelboth.png", 0);
        toggle (g, 1381, 255, "labellink.png", 0);
        toggle (g, 1425, 255, "labelrevlink.png", 1);
        toggle (g, 1469, 255, "labelpanlink.png", 0);
        knob (g, 45 + 12, 171 + 40, false, "gradpan64.png", 64);
        knob (g, 45 + 106, 171 + 40, false, "gradlevel64.png", 100);
        g.drawImageAt (load ("labelpan.png"), 45 + 40, 171 + 24);
        g.drawImageAt (load ("labellevel.png"), 45 + 125, 171 + 24);
        // The two panels get different settings, so that switches and displays can be seen in
        // several states in one picture.
        shifter (g, 257, 0, false);
        shifter (g, 763, 40, true);
        return image;
    }

    /** Everything else on a dark sheet: knob frames, strips, icons at their tool bar size, logos. */
    Image sheet() const
    {
        auto image = blankImage (1200, 640);
        Graphics g (image);
        g.fillAll (Colour (0xff2a2a2a));
        int x = 10;
        // Picks the ends of the travel and the frames around 63 to 65, where frameAngle changes
        // its step and a jump would show.
        for (int k : { 0, 1, 32, 63, 64, 65, 96, 126, 127 })
        {
            frame (g, load ("knob96.png"), k, x, 10);
            frame (g, load ("newknob64.png"), k, x + 16, 116);
            x += 104;
        }
        g.drawImageAt (load ("rect_togglebutton.png"), 10, 200);
        g.drawImage (load ("rect_togglebutton.png"), 160, 190, 264, 52, 0, 0, 132, 26);
        g.drawImageAt (load ("levelmeter.png"), 440, 190);
        g.drawImage (load ("levelmeter.png"), 480, 190, 60, 180, 0, 0, 30, 90);
        g.drawImageAt (load ("digits-red32.png"), 560, 190);
        g.drawImageAt (load ("digits-red26.png"), 560, 230);
        g.drawImage (load ("digits-red32.png"), 560, 270, 576, 64, 0, 0, 288, 32);
        g.drawImageAt (load ("displayBackground.png"), 10, 260);
        auto icons = load ("toolbar.png");
        for (int i = 0; i < 15; ++i)
        {
            g.setColour (i % 3 == 0 ? Colour (0xffa0a0a0) : (i % 3 == 1 ? Colour (0xffffa500) : Colour (0xff46ca36)));
            // The last argument makes drawImage use only the icon's alpha and fill it with the
            // current colour, which is why setColour comes directly before it.
            g.drawImage (icons, 10 + i * 26, 360, 20, 20, 0, i * 30, 30, 30, true);
            g.drawImage (icons, 10 + i * 46, 390, 40, 40, 0, i * 30, 30, 30, true);
        }
        g.setColour (Colour (0xff121212));
        g.fillRect (10, 440, 720, 190);
        g.drawImageAt (load ("korvendel_logo.png"), 20, 450);
        g.drawImage (load ("korvendel_logo.png"), 390, 450, 236, 72, 0, 0, 355, 109);
        g.drawImageAt (load ("logo-192.png"), 400, 540);
        g.setColour (Colour (0xff0882d0));
        g.drawImage (load ("logo-192.png"), 610, 560, 96, 25, 0, 0, 192, 50, true);
        auto rings = StringArray { "gradgain64.png", "gradlevel64.png", "gradpan64.png", "gradfeedback64.png",
                                   "gradhicut64.png", "gradlfo64.png" };
        g.setColour (Colour (0xff4a1010));
        g.fillRect (740, 340, 450, 290);
        for (int i = 0; i < rings.size(); ++i)
            g.drawImageAt (load (rings[i]), 745 + (i % 4) * 110, 345 + (i / 4) * 100);
        g.drawImageAt (load ("gradpitch96.png"), 965, 450);
        g.drawImageAt (load ("graddelay96.png"), 1040, 340);
        return image;
    }
};
} // namespace

int main (int argc, char** argv)
{
    // Must live until main ends, since fonts and images need JUCE to be initialised.
    const ScopedJuceInitialiser_GUI juceRunning;
    // Relative arguments are resolved against the current folder; getChildFile takes an absolute
    // path as it is.
    const auto argument = [&] (int i) { return File::getCurrentWorkingDirectory().getChildFile (String::fromUTF8 (argv[i])); };

    // This branch runs before the font is loaded. It may only combine finished pictures; drawing
    // text here would use an empty boldFace.
    if (argc == 4 && String (argv[1]) == "--preview")
    {
        // --preview <picture folder> <output folder>: writes panel.png and sheet.png there.
        Preview preview { argument (2) };
        auto out = argument (3);
        out.createDirectory();
        const auto panel = preview.mainPanel();
        // Once a write has failed, the && skips the later writes, and the exit code becomes 1.
        bool ok = writePng (panel, out.getChildFile ("panel.png"))
                  && writePng (preview.sheet(), out.getChildFile ("sheet.png"));
        // The tool bar icons as the buttons draw them (20 x 20, tinted), enlarged four times.
        {
            auto icons = preview.load ("toolbar.png");
            auto strip = blankImage (15 * 24, 24);
            {
                Graphics g (strip);
                g.fillAll (Colour (0xff1a1a1a));
                g.setColour (Colour (0xffa0a0a0));
                // Cells of 24 pixels hold the 20 pixel icons with a margin of 2 all round.
                for (int i = 0; i < 15; ++i)
                    g.drawImage (icons, i * 24 + 2, 2, 20, 20, 0, i * 30, 30, 30, true);
            }
            auto big = blankImage (strip.getWidth() * 4, strip.getHeight() * 4);
            Graphics g (big);
            // Low quality repeats the nearest pixel, so each one becomes a sharp 4 x 4 block and
            // can be judged on its own. A smoother setting would blur what the enlargement is
            // meant to show.
            g.setImageResamplingQuality (Graphics::lowResamplingQuality);
            g.drawImage (strip, 0, 0, big.getWidth(), big.getHeight(), 0, 0, strip.getWidth(), strip.getHeight());
            ok = ok && writePng (big, out.getChildFile ("icons.png"));
        }
        // As the editor shows it at 100 %: two thirds of the design size.
        {
            // Two thirds of 1574 x 326 is 1049.3 x 217.3, cut to whole pixels.
            auto small = blankImage (1049, 217);
            Graphics g (small);
            g.setImageResamplingQuality (Graphics::highResamplingQuality);
            g.drawImage (panel, 0, 0, 1049, 217, 0, 0, 1574, 326);
            ok = ok && writePng (small, out.getChildFile ("panel-editor.png"));
        }
        // Close-ups at twice the size, left, middle and right.
        for (int part = 0; part < 3; ++part)
        {
            auto zoom = blankImage (1080, 652);
            Graphics g (zoom);
            g.setImageResamplingQuality (Graphics::lowResamplingQuality);
            // Copies 540 columns at double size. The parts start 527 columns apart, so
            // neighbouring close-ups share 13 columns.
            g.drawImage (panel, 0, 0, 1080, 652, part * 527, 0, 540, 326);
            ok = ok && writePng (zoom, out.getChildFile ("zoom" + String (part) + ".png"));
        }
        return ok ? 0 : 1;
    }

    if (argc != 3)
    {
        std::cerr << "usage: KorvendelImageGenerator <font folder> <output folder>\n"
                     "       KorvendelImageGenerator --preview <picture folder> <output folder>\n";
        // Exit code 2 stands for wrong arguments; 1 means that a font could not be loaded or a
        // picture not written.
        return 2;
    }

    const File fontFile = argument (1).getChildFile ("Carlito-Bold.ttf");
    MemoryBlock fontData;
    if (! fontFile.loadFileAsData (fontData))
    {
        std::cerr << "cannot read " << fontFile.getFullPathName() << "\n";
        return 1;
    }
    boldFace = Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    // Stops here when there is no usable face. Going on would produce pictures without the right
    // lettering.
    if (boldFace == nullptr || boldFace->getName().isEmpty())
    {
        std::cerr << "cannot load the font in " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    const File outDir = argument (2);
    // The result is not checked here. If the folder cannot be created, each writePng fails and is
    // counted below.
    outDir.createDirectory();
    int failures = 0;
    for (auto& picture : allPictures())
    {
        // A failure does not end the loop, so one run reports all the files that could not be
        // written.
        if (! writePng (picture.draw(), outDir.getChildFile (picture.fileName)))
        {
            std::cerr << "cannot write " << picture.fileName << "\n";
            ++failures;
        }
    }
    // The global would otherwise keep the typeface until after juceRunning has shut JUCE down.
    // Nothing may draw text from here on.
    boldFace = nullptr;
    return failures == 0 ? 0 : 1;
}
