#pragma once

#include "editor/FontHelper.h"
#include "editor/MainLookAndFeel.h"

/** The editor's look-and-feel set up as an open editor sets it up: the process-wide default,
    naming "Calibri" as its sans-serif typeface. Undone when the scope ends. */
struct EditorLookAndFeelScope
{
    EditorLookAndFeelScope()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        lookAndFeel.setDefaultSansSerifTypefaceName (FontHelper::preferredSansSerif);
    }

    ~EditorLookAndFeelScope()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    MainLookAndFeel lookAndFeel;
};
