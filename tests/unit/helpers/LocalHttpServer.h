#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** A scripted HTTP server on 127.0.0.1, on a free port, for tests that must not touch the network.
    Every connection reads one request and gets the same scripted reply; the server records the
    last request it read. */
class LocalHttpServer
{
public:
    struct Reply
    {
        std::string head;                // status line and headers, sent as they stand (empty: none)
        std::vector<std::string> pieces; // the body, sent piece by piece
        int pauseMs = 0;                 // before each piece
        bool stall = false;              // then keep the connection open silently until the server stops
        bool awaitClientClose = false;   // then wait for the client to close the connection
    };

    struct Request
    {
        std::string method, path, contentType, body;
    };

    /** A reply with the status and body; announced says whether it carries a Content-Length
        (without one the server closes the connection after the body). */
    static Reply reply (int status, const std::string& body, bool announced = true);

    explicit LocalHttpServer (Reply replyToSend);
    ~LocalHttpServer();

    int port() const noexcept { return boundPort; }
    /** "http://127.0.0.1:<port>" */
    juce::String address() const;

    int requestCount() const noexcept { return requests.load(); }
    /** Connections that the client closed while the server waited (awaitClientClose). */
    int clientCloseCount() const noexcept { return clientCloses.load(); }
    Request lastRequest() const;

    /** A local port on which nothing listens. */
    static int closedPort();

private:
    void serve();
    void handle (int connection);
    bool pause (int milliseconds) const;

    const Reply script;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };
    std::atomic<int> clientCloses { 0 };
    mutable std::mutex mutex;
    Request last;
    std::thread thread;
};

/** Runs the message loop until the condition holds; false when it still fails after the limit. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs = 20000);

/** Runs the message loop for a while. */
void pumpMessagesFor (int milliseconds);
