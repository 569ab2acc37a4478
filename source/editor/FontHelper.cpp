/*
 * Creates fonts and supplies a replacement face when the framework's lookup fails.
 * resolveTypeface() tests the found face with isUsable() and turns to getEmbeddedSansSerif(),
 * which gets its faces from one shared, lazily filled holder.
 */
#include "editor/FontHelper.h"

#include <BinaryData.h>

namespace
{
/** The two embedded faces, decoded once and released when JUCE shuts down. Fonts may be measured
    on any thread, so the faces are made under a lock. */
class EmbeddedFaces : private juce::DeletedAtShutdown
{
public:
    // Clears the static instance pointer, which would otherwise dangle.
    ~EmbeddedFaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr get (bool bold)
    {
        // Held across both the test and the creation, so two threads can't decode the same face
        // twice.
        const juce::ScopedLock sl (lock);
        auto& face = bold ? boldFace : regularFace;
        if (face == nullptr)
            face = bold ? juce::Typeface::createSystemTypefaceFor (BinaryData::CarlitoBold_ttf,
                                                                   (size_t) BinaryData::CarlitoBold_ttfSize)
                        : juce::Typeface::createSystemTypefaceFor (BinaryData::CarlitoRegular_ttf,
                                                                   (size_t) BinaryData::CarlitoRegular_ttfSize);
        return face;
    }

    // With false, the instance may be created again after it has been deleted.
    JUCE_DECLARE_SINGLETON (EmbeddedFaces, false)

private:
    juce::CriticalSection lock;
    juce::Typeface::Ptr regularFace, boldFace;
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedFaces)
} // namespace

juce::Font FontHelper::makeFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

juce::Font FontHelper::makeFont (const juce::String& typefaceName, float height, int styleFlags)
{
    return juce::Font (typefaceName, height, styleFlags);
}

juce::Typeface::Ptr FontHelper::getEmbeddedSansSerif (int styleFlags)
{
    return EmbeddedFaces::getInstance()->get ((styleFlags & juce::Font::bold) != 0);
}

bool FontHelper::isUsable (const juce::Typeface::Ptr& typeface)
{
    return typeface != nullptr && typeface->getName().isNotEmpty() && typeface->getStringWidth ("H") > 0.0f;
}

juce::Typeface::Ptr FontHelper::resolveTypeface (const juce::Font& font, juce::Typeface::Ptr found)
{
    if (isUsable (found))
        return found;

    // Only the two placeholder names are replaced. A font that names its typeface gets back what
    // was found, even null. Italic is not carried over to the embedded face.
    const auto name = font.getTypefaceName();
    if (name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName())
        return getEmbeddedSansSerif (font.isBold() ? juce::Font::bold : juce::Font::plain);

    return found;
}
