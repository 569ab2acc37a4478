/*
 * Drives the alert wrapper with real JUCE windows and message loop turns to check when its
 * callback runs. One part clicks a button and expects a single result and a closed window; the
 * other replaces a box, then destroys the owner, and expects silence. Clicks and closures are
 * delivered by the message loop, so the outcomes are checked after pumping it.
 */
#include "editor/ScopedAlert.h"

#include <gtest/gtest.h>

namespace
{
juce::TextButton* findButton (juce::AlertWindow& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}

void pumpMessages()
{
    // triggerClick() only posts a message, so without this 50 ms turn of the loop no callback
    // would have run yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace

TEST (ScopedAlert, ButtonsReportTheirResultsOnce)
{
    struct Case { bool twoButtons; const char* click; int expected; };
    const Case cases[] = { { true, "Download", 1 }, { true, "Ok", 0 }, { false, "OK", 0 } };

    for (const auto& c : cases)
    {
        ScopedAlert alert;
        std::vector<int> results;
        const auto options = c.twoButtons
                                 ? ScopedAlert::makeOptionsOkCancel (juce::MessageBoxIconType::InfoIcon, "Check for updates",
                                                                     "A newer version", "Download", "Ok")
                                 : ScopedAlert::makeOptionsOk (juce::MessageBoxIconType::WarningIcon, "Error", "Failed");
        alert.show (options, [&results] (int r) { results.push_back (r); });
        ASSERT_NE (alert.getAlertWindow(), nullptr);

        auto* button = findButton (*alert.getAlertWindow(), c.click);
        ASSERT_NE (button, nullptr) << c.click;
        button->triggerClick();
        pumpMessages();

        ASSERT_EQ (results.size(), 1u) << c.click;
        EXPECT_EQ (results[0], c.expected) << c.click;
        EXPECT_EQ (alert.getAlertWindow(), nullptr);
    }
}

TEST (ScopedAlert, ReplacedOrDestroyedBoxesNeverCallBack)
{
    int calls = 0;
    {
        ScopedAlert alert;
        alert.show (ScopedAlert::makeOptionsOk (juce::MessageBoxIconType::InfoIcon, "First", "first"),
                    [&calls] (int) { ++calls; });
        // A SafePointer turns null when its component is deleted, so the old window can be checked
        // without touching freed memory.
        juce::Component::SafePointer<juce::AlertWindow> first (alert.getAlertWindow());

        // Adding 100 instead of 1 makes a failing count tell which callback ran: 1 for the first
        // box, 100 for the second.
        alert.show (ScopedAlert::makeOptionsOk (juce::MessageBoxIconType::InfoIcon, "Second", "second"),
                    [&calls] (int) { calls += 100; });
        pumpMessages();
        EXPECT_EQ (first.getComponent(), nullptr); // the first box is gone
        EXPECT_EQ (calls, 0);
        EXPECT_NE (alert.getAlertWindow(), nullptr);
    }
    pumpMessages();
    EXPECT_EQ (calls, 0);
}
