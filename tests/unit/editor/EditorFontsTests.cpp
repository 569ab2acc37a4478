// The editor's fonts: text drawn with them leaves ink on every machine, in Calibri where it is
// installed and otherwise in the embedded Carlito.
#include "editor/FontHelper.h"
#include "editor/MainLookAndFeel.h"
#include "unit/helpers/EditorLookAndFeelScope.h"

#include <gtest/gtest.h>

namespace
{
/** The look-and-feel as the editor sets it up: the process-wide default, naming "Calibri". */
class EditorFonts : public ::testing::Test
{
protected:
    EditorLookAndFeelScope editorLookAndFeel;
    MainLookAndFeel& lookAndFeel = editorLookAndFeel.lookAndFeel;
};

/** Number of pixels that text drawn in white leaves at least half covered. */
int inkOf (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 300, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    }
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getAlpha() >= 128 ? 1 : 0;
    return ink;
}

bool calibriInstalled() { return juce::Font::findAllTypefaceNames().contains (FontHelper::preferredSansSerif); }
} // namespace

TEST_F (EditorFonts, TextInTheDefaultTypefaceLeavesInkInEveryStyleAndSize)
{
    struct Case { float height; int style; };
    const Case cases[] = { { 13.0f, juce::Font::plain }, { 16.0f, juce::Font::plain },
                           { 16.0f, juce::Font::bold }, { 18.0f, juce::Font::plain } };
    for (auto c : cases)
    {
        const auto font = FontHelper::makeFont (c.height, c.style);
        EXPECT_GT (font.getStringWidthFloat ("Korvendel"), c.height * 2.0f) << c.height;
        EXPECT_GT (inkOf (font, "Korvendel 1.0.2"), 40) << c.height << " style " << c.style;
    }
}

TEST_F (EditorFonts, CalibriWhenInstalledElseTheEmbeddedCarlito)
{
    const auto plain = FontHelper::makeFont (16.0f).getTypefacePtr();
    const auto bold = FontHelper::makeFont (16.0f, juce::Font::bold).getTypefacePtr();
    ASSERT_TRUE (plain != nullptr);
    ASSERT_TRUE (bold != nullptr);
    const juce::String expected = calibriInstalled() ? "Calibri" : "Carlito";
    EXPECT_EQ (expected, plain->getName());
    EXPECT_EQ (expected, bold->getName());
    EXPECT_TRUE (bold->getStyle().containsIgnoreCase ("bold")) << bold->getStyle();
    EXPECT_FALSE (plain->getStyle().containsIgnoreCase ("bold")) << plain->getStyle();
}

TEST_F (EditorFonts, TheAlertIconsSerifGlyphsLeaveInk)
{
    const auto font = FontHelper::makeFont (juce::Font::getDefaultSerifFontName(), 42.5f, juce::Font::bold);
    for (auto glyph : { "!", "i", "?" })
        EXPECT_GT (inkOf (font, glyph), 20) << glyph;
}

TEST (FontHelperRules, AUsableFaceIsKeptAndOnlyThePlaceholdersFallBack)
{
    const auto carlito = FontHelper::getEmbeddedSansSerif (juce::Font::plain);
    ASSERT_TRUE (FontHelper::isUsable (carlito));
    EXPECT_EQ (juce::String ("Carlito"), carlito->getName());
    EXPECT_EQ (juce::String ("Bold"), FontHelper::getEmbeddedSansSerif (juce::Font::bold)->getStyle());

    // A face that was found stays, whatever the font asked for.
    EXPECT_EQ (carlito.get(), FontHelper::resolveTypeface (juce::Font ("Anything", 12.0f, 0), carlito).get());

    // No face: the placeholders get Carlito (bold for bold fonts), a named typeface does not.
    const juce::Typeface::Ptr none;
    EXPECT_EQ (juce::String ("Carlito"), FontHelper::resolveTypeface (FontHelper::makeFont (12.0f), none)->getName());
    EXPECT_EQ (juce::String ("Bold"), FontHelper::resolveTypeface (FontHelper::makeFont (12.0f, juce::Font::bold), none)->getStyle());
    EXPECT_EQ (juce::String ("Carlito"), FontHelper::resolveTypeface (juce::Font (juce::Font::getDefaultSerifFontName(), 12.0f, 0), none)->getName());
    EXPECT_TRUE (FontHelper::resolveTypeface (juce::Font ("No Such Face", 12.0f, 0), none) == nullptr);
}
