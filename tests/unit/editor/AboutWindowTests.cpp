/*
 * Builds real AboutWindow objects and checks their fixed layout, how they close, which site the
 * maker logo opens and which desktop scale they keep. Clicks travel as posted messages, so the
 * tests pump the message loop before they look at the result. The desktop scale, the launcher and
 * the service URL override are process-wide, so the tests that change them also set them back.
 */
#include "editor/AboutWindow.h"
#include "unit/helpers/EditorLookAndFeelScope.h"
#include "online/OnlineServices.h"
#include "platform/ExternalOpener.h"

#include <gtest/gtest.h>

namespace
{
// Dispatches messages on the calling thread for about 30 ms; a posted click has no effect until
// this runs.
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
} // namespace

TEST (AboutWindow, LaysOutLogosTextsAndOkButton)
{
    // While an editor is open, its look-and-feel is the default one the window draws with.
    EditorLookAndFeelScope editorLookAndFeel;
    int closed = 0;
    auto* window = new AboutWindow ([&closed] { ++closed; });
    juce::Component::SafePointer<AboutWindow> safe (window);

    EXPECT_EQ (window->getName(), "About");
    EXPECT_EQ (window->getWidth(), 440);
    EXPECT_EQ (window->getHeight(), 340);
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 257);

    EXPECT_EQ (window->okButton.getButtonText(), "Ok");
    EXPECT_EQ (window->okButton.getY(), 295);
    EXPECT_EQ (window->okButton.getHeight(), 30);
    EXPECT_EQ (window->okButton.getX() + window->okButton.getWidth() / 2, 220);

    EXPECT_EQ (window->productLogo.getBounds(), juce::Rectangle<int> (102, 20, 236, 72));
    EXPECT_EQ (window->makerLogoButton.getBounds(), juce::Rectangle<int> (172, 251, 96, 25));
    EXPECT_EQ (window->infoLabel.getBounds(), juce::Rectangle<int> (20, 92, 400, 153));
    EXPECT_EQ (window->infoLabel.getText(), "Korvendel v1.0.2\n\n");
    EXPECT_TRUE (window->makerLineLabel.getText().contains ("Mervo engineering"));
    EXPECT_EQ (window->makerLineLabel.getX(), 10);
    EXPECT_EQ (window->makerLineLabel.getWidth(), 420);
    // With the logo's top at 251, the line must end at 248 or higher up, which leaves 3 pixels
    // free.
    EXPECT_LE (window->makerLineLabel.getBottom(), window->makerLogoButton.getY() - 3);

    // Z-order, back to front: Ok, product logo, maker logo, maker line, info.
    const auto& children = window->getChildren();
    ASSERT_EQ (children.size(), 5);
    EXPECT_EQ (children[0], &window->okButton);
    EXPECT_EQ (children[4], &window->infoLabel);

    // Deleting the window directly, with no click, must still call the callback once.
    delete window;
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (safe.getComponent(), nullptr);
}

TEST (AboutWindow, OkAndReturnCloseTheWindowAndTellTheOwner)
{
    for (bool useReturnKey : { false, true })
    {
        int closed = 0;
        juce::Component::SafePointer<AboutWindow> window (new AboutWindow ([&closed] { ++closed; }));
        window->setVisible (true);

        // keyPressed is called through the Component base, where it is public.
        if (useReturnKey)
            static_cast<juce::Component&> (window->okButton).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        else
            window->okButton.triggerClick();

        // Stops as soon as the window has deleted itself; one that stays open costs ten rounds,
        // about 300 ms, and then fails the checks instead of hanging the test.
        for (int i = 0; i < 10 && window != nullptr; ++i)
            pumpMessages();

        EXPECT_EQ (window.getComponent(), nullptr) << useReturnKey;
        EXPECT_EQ (closed, 1) << useReturnKey;
    }
}

TEST (AboutWindow, MakerLogoOpensTheBuiltInSiteEvenWithAnOverride)
{
    std::vector<juce::StringArray> launched;
    ExternalOpener::setLauncher ([&launched] (const juce::StringArray& arguments) {
        launched.push_back (arguments);
        return true;
    });
    const auto savedOverride = OnlineServices::serviceBaseURLOverride;
    OnlineServices::serviceBaseURLOverride = "http://127.0.0.1:9";

    {
        AboutWindow window ([] {});
        window.makerLogoButton.triggerClick();
        pumpMessages();
    }

    // Both are restored before the ASSERT, which leaves the test on failure; the launcher also
    // refers to the local vector and must not outlive it.
    OnlineServices::serviceBaseURLOverride = savedOverride;
    ExternalOpener::setLauncher ({});

    ASSERT_EQ (launched.size(), 1u);
    EXPECT_EQ (launched[0][0], "xdg-open");
    EXPECT_EQ (launched[0][1], OnlineServices::defaultServiceURL);
}

TEST (AboutWindow, KeepsTheScaleItOpenedWith)
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.setGlobalScaleFactor (1.25f);
    AboutWindow window ([] {});
    // The window opened at 1.25 must not follow the desktop down to 0.75.
    desktop.setGlobalScaleFactor (0.75f);
    EXPECT_FLOAT_EQ (window.getDesktopScaleFactor(), 1.25f);
    desktop.setGlobalScaleFactor (1.0f);
}
