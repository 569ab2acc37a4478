#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Runs one web request at a time on a thread of its own and hands the reply text back on the
    message thread, 100 ms after the request ended. The reply is delivered as it came (UTF-8 text,
    at most replyLimitBytes); every failure delivers an empty text. */
class OnlineOperation : private juce::Thread,
                        private juce::Timer
{
public:
    OnlineOperation();
    ~OnlineOperation() override;

    /** Starts a POST request to the address (its parameters travel as a form in the body); the
        callback later receives the reply on the message thread. Message thread only; does nothing
        while a request is still running. */
    void start (const juce::URL& address, std::function<void (const juce::String&)> callback);

    /** True from start until the result has been handed back. Message thread. */
    bool isBusy() const;

    /** Makes a running or an about-to-start request fail at once; its empty result is still handed
        back. Any thread. */
    void cancel();

    /** The connection time-out of the requests (also the time a reply may stall). */
    void setConnectionTimeout (int milliseconds) noexcept  { connectionTimeoutMs = milliseconds; }

    static constexpr int defaultConnectionTimeoutMs = 30000;
    static constexpr int replyLimitBytes = 32768;
    static constexpr int handBackDelayMs = 100;
    static constexpr int stopTimeoutMs = 10000;

private:
    void run() override;
    void timerCallback() override;

    juce::String performRequest (const juce::URL& address);
    juce::String readReply (juce::WebInputStream& input);
    bool shouldStop() const;

    juce::CriticalSection lock;                    // guards stream and its cancellation
    std::unique_ptr<juce::WebInputStream> stream;  // of the running request only
    std::atomic<bool> cancelled { false };
    std::atomic<int> connectionTimeoutMs { defaultConnectionTimeoutMs };
    juce::URL url;
    juce::String result;
    std::function<void (const juce::String&)> onComplete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnlineOperation)
};
