#pragma once

#include "online/OnlineOperation.h"

#include <functional>

/** Asks the maker's web service whether a newer version exists and delivers the answer on the
    message thread. */
class VersionChecking
{
public:
    /** What a check found out. */
    struct VersionResult
    {
        juce::String message;     // text to show the user
        juce::String downloadUrl; // a checked http/https address; empty unless a newer version is offered
        bool isLatest = false;    // the service says this version is the newest
        bool success = false;     // the reply was understood
    };

    VersionChecking() = default;
    ~VersionChecking();

    /** Starts one check; the callback is called once, on the message thread. While a check is in
        flight this does nothing (the running check keeps its callback). */
    void check (std::function<void (VersionResult)> callback, bool wantFailureText = true);
    // wantFailureText false: a failed check gives an empty message and skips the connectivity
    // probe, which would block the message thread (automatic checks show no failure anyway).

    /** True from check until its result has been delivered. */
    bool isChecking() const { return operation.isBusy(); }

    /** Makes a running check fail at once (its result is still delivered). */
    void cancel();

    /** Turns a reply text into a result. An empty text (a failed request) or one that is not JSON
        (too large, too deeply nested or malformed) gives the connection-failure result,
        which runs the connectivity probe. Message thread. */
    static VersionResult interpretReply (const juce::String& replyText, bool wantFailureText = true);

    /** The request of a check: the update-check address with the form fields "product",
        "version" and "platform". */
    static juce::URL makeRequestURL();

private:
    void onReply (const juce::String& replyText);
    static VersionResult parseReply (const juce::var& reply);
    static VersionResult makeFailureResult (bool wantFailureText);

    OnlineOperation operation;
    std::function<void (VersionResult)> onResult;
    bool failureTextWanted = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionChecking)
};
