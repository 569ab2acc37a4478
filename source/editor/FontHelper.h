#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's fonts.

    JUCE 7.0.5 has no FontOptions: makeFont() builds every font that the editor's own code and its
    look-and-feel use (default typeface unless named, the framework's default metrics).

    The look-and-feel names "Calibri" as its sans-serif typeface. Where Calibri is not installed
    (Linux) the framework would find no face at all and draw no text, so resolveTypeface() puts the
    embedded Carlito in its place: Carlito has Calibri's metrics, so layouts stay the same and the
    text looks the same on every machine. */
class FontHelper
{
public:
    /** The sans-serif typeface the editor asks for. */
    static constexpr const char* preferredSansSerif = "Calibri";

    /** A font of the given height and style flags (juce::Font::plain, bold, italic) in the default
        sans-serif typeface. */
    static juce::Font makeFont (float height, int styleFlags = juce::Font::plain);

    /** The same in a named typeface (for instance juce::Font::getDefaultSerifFontName()). */
    static juce::Font makeFont (const juce::String& typefaceName, float height, int styleFlags);

    /** The embedded Carlito face: bold when the style flags include juce::Font::bold, else regular. */
    static juce::Typeface::Ptr getEmbeddedSansSerif (int styleFlags);

    /** True when a face was found for the typeface: it has a name and its glyphs have width. */
    static bool isUsable (const juce::Typeface::Ptr& typeface);

    /** What a look-and-feel should draw a font with, given the face the framework found for it: that
        face when it is usable, else, for the default sans-serif and serif placeholders, the embedded
        Carlito. */
    static juce::Typeface::Ptr resolveTypeface (const juce::Font& font, juce::Typeface::Ptr found);
};
