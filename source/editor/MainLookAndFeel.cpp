/*
 * Draws and measures buttons, text fields, alert windows, popup menus, tooltips and the corner
 * handle when JUCE asks for them. Most colours come from Palette; the constructor registers
 * further ones that components look up by id. Measuring and drawing have to agree:
 * getIdealPopupMenuItemSize() reserves the room that drawPopupMenuItem() divides up, and both rely
 * on the same 1.3 ratio of row height to font height. Typeface lookups end in
 * getTypefaceForFont(), which can substitute the embedded face.
 */
#include "editor/MainLookAndFeel.h"

#include "editor/FontHelper.h"

namespace
{
namespace Palette
{
// Every entry is fully opaque; translucent variants are derived where they are drawn.
const juce::Colour buttonFill { 0xff00427e };
const juce::Colour buttonFillHighlighted { 0xff0882d0 };
const juce::Colour outline { 0xff1d1d1d };
const juce::Colour orange { 0xffffa500 };
const juce::Colour buttonText { 0xfffefefe };
const juce::Colour editorBackground { 0xff050505 };
const juce::Colour greyOutline { 0xff444444 };
const juce::Colour menuBackground { 0xff080808 };
const juce::Colour alertBackground { 0xff121212 };
const juce::Colour warningIcon { 0xffffba0f };
const juce::Colour infoIcon { 0xff14abf6 };
const juce::Colour lightText { 0xfff0f0f0 };
const juce::Colour menuHighlight { 0xff282828 };
const juce::Colour menuText { 0xffb0b0b0 };
const juce::Colour menuSecondary { 0xffa0a0a0 };
const juce::Colour tooltipFill { 0xfffeffcd };
const juce::Colour tooltipText { 0xff111111 };
} // namespace Palette

/** The component's local area inset by n on every side, never negative in size. */
juce::Rectangle<float> insetArea (int w, int h, float n)
{
    // A 1 x 1 component with n = 1 would get a width of -1; the limit makes it 0.
    return { n, n, juce::jmax (0.0f, (float) w - 2.0f * n), juce::jmax (0.0f, (float) h - 2.0f * n) };
}
} // namespace

MainLookAndFeel::MainLookAndFeel()
{
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff00427e));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff00427e));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff1d1d1d));
    // TextEditor and Label fetch these by id when they draw their text, whereas the editor's
    // background and outline are painted below from Palette.
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffdddddd));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffeeeeee));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff7f5200));
    setColour (juce::Label::textColourId, juce::Colour (0xfff0f0f0));
}

//==============================================================================
void MainLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool shouldDrawButtonAsHighlighted, bool)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight());
    // The colour handed in is ignored, so setting a button's own colour ids does not change its
    // fill. The pressed flag is ignored as well.
    g.setColour (shouldDrawButtonAsHighlighted ? Palette::buttonFillHighlighted : Palette::buttonFill);
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (area, 8.0f, 1.0f);
}

juce::Font MainLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 15 pixels high gets a 12-point-high font; from a height of 20 upwards the limit of
    // 16 applies.
    return FontHelper::makeFont (juce::jmin ((float) buttonHeight * 0.8f, 16.0f));
}

void MainLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // Orange marks a button that is toggled on; a disabled button keeps its colour at half the
    // opacity.
    g.setColour ((button.getToggleState() ? Palette::orange : Palette::buttonText)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    // Example for a 100 x 30 button with a 16-high font: cornerSize is 15 and fontHeight 10, so
    // each side is indented by min (10, 2 + 7) = 9 and 82 pixels remain for the text. A side
    // joined to another button is indented by only 2 + 3 = 5.
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // On a very narrow button the indents can use up the whole width, and then no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
                          button.getHeight() - yIndent * 2, juce::Justification::centred, 2);
}

//==============================================================================
void MainLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (Palette::editorBackground);
    // The same inset and corner radius as in drawTextEditorOutline(); they have to change together
    // or the outline leaves the edge of the fill.
    g.fillRoundedRectangle (insetArea (width, height, 1.0f), 4.0f);
}

void MainLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // The argument true also counts focus held by a child of the editor. A read-only editor stays
    // grey even when focused.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (focused ? Palette::orange : Palette::greyOutline);
    g.drawRoundedRectangle (insetArea (width, height, 1.0f), 4.0f, 1.0f);
}

//==============================================================================
juce::AlertWindow* MainLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                       const juce::String& button1, const juce::String& button2,
                                                       const juce::String& button3, juce::MessageBoxIconType iconType,
                                                       int numButtons, juce::Component* associatedComponent)
{
    // The plain construction, without the extra size and button offset that LookAndFeel_V4 adds.
    return juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                    numButtons, associatedComponent);
}

void MainLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                    const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.setColour (Palette::alertBackground);
    g.fillRect (0, 0, alert.getWidth(), alert.getHeight());

    // Half a button height, 15 pixels, is the distance by which both the icon and the text are
    // moved down.
    const int d = getAlertWindowButtonHeight() / 2;
    int iconWidth = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const float x0 = (float) textArea.getX() + 15.0f, y0 = (float) textArea.getY() + (float) d;
        const bool warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;
        juce::Path icon;
        juce::juce_wchar glyph;
        float glyphHeight;
        juce::Justification placement (juce::Justification::centred);

        if (warning)
        {
            // Apex at the top centre of the 50 x 50 icon box, base along its bottom edge. The
            // corners are rounded before the glyph is added, since rounding works on the whole
            // path and would deform the glyph too.
            icon.addTriangle (x0 + 25.0f, y0, x0 + 50.0f, y0 + 50.0f, x0, y0 + 50.0f);
            icon = icon.createPathWithRoundedCorners (8.0f);
            glyph = '!';
            glyphHeight = 50.0f * 0.85f;
            // The triangle is widest at its base, so the exclamation mark sits at the bottom
            // instead of in the middle.
            placement = juce::Justification::centredBottom;
        }
        else
        {
            icon.addEllipse (x0, y0, 50.0f, 50.0f);
            // Any type other than warning and info ends up with the question mark.
            glyph = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            glyphHeight = 50.0f;
        }

        // The glyph is cut out of the shape.
        juce::GlyphArrangement ga;
        ga.addFittedText (FontHelper::makeFont (juce::Font::getDefaultSerifFontName(), glyphHeight, juce::Font::bold),
                          juce::String::charToString (glyph), x0, y0, 50.0f, 50.0f, placement, 1);
        ga.createPath (icon);
        // Even-odd filling makes the hole: a point inside both the shape and the glyph counts as
        // outside and stays unpainted. With non-zero winding the glyph could vanish into the
        // shape.
        icon.setUsingNonZeroWinding (false);
        g.setColour (warning ? Palette::warningIcon : Palette::infoIcon);
        g.fillPath (icon);
        // The icon covers 15 to 65 from the left of the text area, so text starting at 80 keeps a
        // gap of 15 on either side of the icon.
        iconWidth = 80;
    }

    g.setColour (Palette::lightText);
    // Offset and size change by the same amounts, which keeps the right and bottom edges of the
    // text area where they were. Without an icon only the downward shift remains.
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconWidth, textArea.getY() + d,
                                              textArea.getWidth() - iconWidth, textArea.getHeight() - d)
                            .toFloat());
}

int MainLookAndFeel::getAlertWindowButtonHeight()
{
    // Besides sizing buttons, this sets the vertical offset in drawAlertBox(), so a new value also
    // moves the icon and message.
    return 30;
}

//==============================================================================
void MainLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::menuBackground);
    g.setColour (Palette::outline);
    g.drawRect (0, 0, width, height);
}

void MainLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves the one-pixel line in the middle: for a height of 9 it removes 4 rows, draws on
        // the fifth and leaves 4 below.
        r.removeFromTop (juce::roundToInt ((float) juce::jmax (0, r.getHeight()) * 0.5f - 0.5f));
        g.setColour (Palette::menuText.withAlpha (0.5f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);
    juce::Colour textColour, secondaryColour;

    // An inactive item gets no highlight, even with the pointer over it.
    if (isActive && isHighlighted)
    {
        const juce::Rectangle<float> highlight ((float) r.getX() + 2.0f, (float) r.getY(),
                                                (float) juce::jmax (0, r.getWidth() - 4), (float) r.getHeight());
        g.setColour (Palette::menuHighlight);
        g.fillRoundedRectangle (highlight, 4.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (highlight, 4.0f, 1.0f);
        textColour = secondaryColour = Palette::lightText;
    }
    else
    {
        textColour = Palette::menuText.withMultipliedAlpha (isActive ? 1.0f : 0.5f);
        // The secondary colour is for the submenu arrow and the shortcut; unlike the text it is
        // not dimmed for an inactive item.
        secondaryColour = Palette::menuSecondary;
    }

    // The side margin is a twentieth of the width, at most 5 pixels: 3 for a row 60 wide, 5 from
    // 100 upwards.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // Example: a row 28 high leaves 26 after the one-pixel inset, so the font may be at most 26 /
    // 1.3 = 20 high.
    const float maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // This strip is taken off whether or not there is an icon or a tick, so the texts of plain and
    // ticked items line up. An icon costs another half strip as a gap, so its text starts further
    // right.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        // Large icons are shrunk to fit, small ones are not enlarged. An icon takes precedence
        // over the tick mark.
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const float s = juce::jmin (iconArea.getWidth(), iconArea.getHeight());
        g.setColour (Palette::orange);
        // The dot's diameter is half of s: with s = 20, 5 pixels come off each side and 10 remain.
        g.fillEllipse (juce::Rectangle<float> (s, s).withCentre (iconArea.getCentre()).reduced (s / 4.0f));
    }

    g.setColour (textColour);
    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (hasSubMenu)
    {
        // The arrow's strip is taken after the text is drawn, so long text may run under it.
        g.setColour (secondaryColour);
        // Based on the menu font before its height was limited, so the arrow does not shrink along
        // with the text in a low row.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        // Cutting the strip from r also keeps the shortcut text, drawn later in what remains, to
        // the left of the arrow.
        const float x = (float) r.removeFromRight ((int) arrowH).getX();
        const float y = (float) (r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.addTriangle (x, y - arrowH * 0.5f, x + arrowH * 0.6f, y, x, y + arrowH * 0.5f);
        g.fillPath (arrow);
    }

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (secondaryColour);
        auto shortcutFont = font;
        // The lower limit keeps the font height above zero in an extremely low row.
        shortcutFont.setHeight (juce::jlimit (0.1f, 10000.0f, font.getHeight() * 0.75f));
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void MainLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont());
    g.setColour (Palette::menuText);
    // The text stands on the bottom of the upper 80 percent: a header 30 high leaves 6 pixels free
    // beneath it. The width reduction of 16 covers the 12 on the left and 4 on the right.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void MainLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const float w = (float) width, h = (float) height;
    // The gradient is opaque at the menu's outer edge and transparent towards its middle, so the
    // items appear to fade out behind the arrow.
    g.setGradientFill (juce::ColourGradient (Palette::menuBackground, 0.0f, isScrollUpArrow ? 0.0f : h,
                                             Palette::menuBackground.withAlpha (0.0f), 0.0f, isScrollUpArrow ? h : 0.0f,
                                             false));
    g.fillRect (0.0f, 0.0f, w, h);

    const float cx = 0.5f * w, halfWidth = 0.3f * h;
    // For h = 20 the arrow is 12 wide. Pointing up, its base is at y = 12 and its apex at 6;
    // pointing down, the two values swap.
    const float base = isScrollUpArrow ? 0.6f * h : 0.3f * h;
    const float apex = isScrollUpArrow ? 0.3f * h : 0.6f * h;
    juce::Path arrow;
    arrow.addTriangle (cx - halfWidth, base, cx + halfWidth, base, cx, apex);
    g.setColour (Palette::lightText);
    g.fillPath (arrow);
}

void MainLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                 int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A standard height of 20 gives a separator of 2 pixels; without a standard height it is
        // 10.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    // The same limit as in drawPopupMenuItem(), so the width is measured with a font no larger
    // than the row allows. A standard height of 0 or less means no limit.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    // The two extra row heights make room for the parts around the text, such as the icon strip
    // and the submenu arrow. With a row height of 26, text 70.2 wide asks for 71 + 52 = 123.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight * 2;
}

//==============================================================================
juce::Font MainLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return FontHelper::makeFont (18.0f);
}

void MainLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const float fw = (float) w, fh = (float) h;
    const float t = 0.05f * (float) juce::jmin (w, h);

    // Seven diagonal pairs run from the bottom edge to the right edge, with i from 0 to 0.9. The
    // first is fully transparent and the opacity grows to 0.45 towards the corner. Each black line
    // lies t beside its white one, which gives a ridged look. Hover and press flags are ignored.
    for (float i = 0.0f; i < 1.0f; i += 0.15f)
    {
        g.setColour (juce::Colours::white.withAlpha (i * 0.5f));
        g.drawLine (fw * i, fh + 1.0f, fw + 1.0f, fh * i, t);
        g.setColour (juce::Colours::black.withAlpha (i * 0.5f));
        g.drawLine (fw * i + t, fh + 1.0f, fw + 1.0f, fh * i + t, t);
    }
}

void MainLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (Palette::tooltipFill);
    g.fillRect (area);
    g.setColour (Palette::greyOutline);
    g.drawRect (area, 1.0f);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, FontHelper::makeFont (13.0f), Palette::tooltipText);

    juce::TextLayout layout;
    // Lines wrap at a width of 400 at most, with their lengths evened out; the huge height means
    // that no text is cut off during layout.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f, 10000000.0f);
    layout.draw (g, area);
}

//==============================================================================
juce::Typeface::Ptr MainLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // JUCE asks the default look-and-feel for typefaces, so the replacement only takes effect
    // while an instance of this class is set as the default. The framework's own lookup runs first
    // and its result is kept when usable.
    return FontHelper::resolveTypeface (font, juce::LookAndFeel_V4::getTypefaceForFont (font));
}
