#include "online/OnlineOperation.h"

namespace
{
bool isWebScheme (const juce::URL& address)
{
    const auto scheme = address.getScheme().toLowerCase();
    return scheme == "http" || scheme == "https";
}
} // namespace

OnlineOperation::OnlineOperation()
    : juce::Thread (juce::String())
{
}

OnlineOperation::~OnlineOperation()
{
    // End a blocked connection or read first, so that stopping the thread never has to wait long.
    cancel();
    stopThread (stopTimeoutMs);
    stopTimer();
}

void OnlineOperation::start (const juce::URL& address, std::function<void (const juce::String&)> callback)
{
    // The request in flight keeps its address and callback.
    if (isBusy())
        return;

    url = address;
    onComplete = std::move (callback);

    {
        const juce::ScopedLock sl (lock);
        cancelled = false;
    }

    startThread();
}

bool OnlineOperation::isBusy() const
{
    return isThreadRunning() || isTimerRunning();
}

void OnlineOperation::cancel()
{
    const juce::ScopedLock sl (lock);

    // The flag also catches a request that has not created its stream yet.
    cancelled = true;

    if (stream != nullptr)
        stream->cancel();
}

void OnlineOperation::run()
{
    result = performRequest (url);

    // The reply is in: close the connection now rather than when the next request starts.
    {
        const juce::ScopedLock sl (lock);
        stream.reset();
    }

    startTimer (handBackDelayMs);
}

void OnlineOperation::timerCallback()
{
    stopTimer();

    // run() has nothing left to do once the timer is running; let it finish so that the callback
    // may start the next request at once.
    waitForThreadToExit (stopTimeoutMs);

    // A copy, so that a callback that starts a new request does not destroy itself while it runs.
    if (auto callback = onComplete)
        callback (result);
}

bool OnlineOperation::shouldStop() const
{
    return threadShouldExit() || cancelled;
}

juce::String OnlineOperation::performRequest (const juce::URL& address)
{
    // Only web requests: curl would also read local files and speak other protocols.
    if (! isWebScheme (address))
        return {};

    juce::WebInputStream* input = nullptr;

    {
        const juce::ScopedLock sl (lock);

        if (cancelled)
            return {};

        // POST: the address's parameters travel as a form in the request body.
        stream = std::make_unique<juce::WebInputStream> (address, true);
        stream->withConnectionTimeout (connectionTimeoutMs);
        input = stream.get();
    }

    if (! input->connect (nullptr) || shouldStop() || input->isError())
        return {};

    const auto status = input->getStatusCode();

    if (status < 200 || status > 299)
        return {};

    return readReply (*input);
}

juce::String OnlineOperation::readReply (juce::WebInputStream& input)
{
    const auto total = input.getTotalLength(); // negative when the reply announces no length

    if (total == 0)
        return {};

    juce::HeapBlock<char> buffer;
    buffer.malloc (replyLimitBytes);

    if (buffer == nullptr)
        return {};

    // Never read past the buffer nor past the announced length.
    const auto limit = total > 0 ? (int) juce::jmin ((juce::int64) replyLimitBytes, total) : replyLimitBytes;
    int received = 0;

    while (received < limit && ! input.isExhausted() && ! shouldStop() && ! input.isError())
    {
        const auto bytesRead = input.read (buffer + received, limit - received);

        // A read that returns nothing ends the reply.
        if (bytesRead <= 0)
            break;

        if (shouldStop() || input.isError())
            return {};

        received += bytesRead;
    }

    if (shouldStop() || input.isError() || received == 0 || (total > 0 && received < total))
        return {};

    if (! juce::CharPointer_UTF8::isValidString (buffer, received))
        return {};

    return juce::String::fromUTF8 (buffer, received);
}
