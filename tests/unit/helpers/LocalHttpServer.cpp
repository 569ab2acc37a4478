/*
 * Accepts loopback connections on a background thread and plays the same scripted reply to each,
 * one connection at a time. The serve loop polls the listener and passes a connection to handle,
 * which reads a request, records it under the mutex, then sends the script. The stopping flag is
 * the only way to end the thread, so each wait is a short poll or sleep that checks it again. The
 * free functions at the end run the JUCE message loop while a test waits.
 */
#include "unit/helpers/LocalHttpServer.h"

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int openListener (int& port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);

    if (fd < 0)
        throw std::runtime_error ("socket");

    int yes = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one it chose.
    address.sin_port = 0;

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        throw std::runtime_error ("bind");

    socklen_t length = sizeof (address);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    port = ntohs (address.sin_port);
    return fd;
}

std::string headerValue (const std::string& head, const std::string& name)
{
    const auto lowerHead = juce::String (head).toLowerCase().toStdString();
    // The leading line break makes the name match only at the start of a header line, so "Length"
    // does not match inside "Content-Length". Offsets found in the lower-case copy are applied to
    // the original, which keeps the value's case.
    const auto key = "\r\n" + juce::String (name).toLowerCase().toStdString() + ":";
    const auto at = lowerHead.find (key);

    if (at == std::string::npos)
        return {};

    const auto start = at + key.size();
    const auto end = head.find ("\r\n", start);
    return juce::String (head.substr (start, end - start)).trim().toStdString();
}

void sendAll (int fd, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the client into an error return instead of a SIGPIPE that would end the test
        // program.
        const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return;

        sent += (size_t) n;
    }
}
} // namespace

LocalHttpServer::Reply LocalHttpServer::reply (int status, const std::string& body, bool announced)
{
    Reply r;
    r.head = "HTTP/1.1 " + std::to_string (status) + (status == 200 ? " OK" : " Error") + "\r\n"
             + "Content-Type: application/json\r\n";
    r.head += announced ? "Content-Length: " + std::to_string (body.size()) + "\r\n" : "Connection: close\r\n";
    r.head += "\r\n";

    if (! body.empty())
        r.pieces.push_back (body);

    return r;
}

LocalHttpServer::LocalHttpServer (Reply replyToSend)
    : script (std::move (replyToSend))
{
    listener = openListener (boundPort);
    ::listen (listener, 16);
    // Started last, because serve uses the listener at once.
    thread = std::thread ([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The flag must be set before the join, or serve would never return; the listener is closed
    // only after the thread has stopped polling it.
    stopping = true;
    thread.join();
    ::close (listener);
}

juce::String LocalHttpServer::address() const
{
    return "http://127.0.0.1:" + juce::String (boundPort);
}

LocalHttpServer::Request LocalHttpServer::lastRequest() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return last;
}

int LocalHttpServer::closedPort()
{
    int port = 0;
    const int fd = openListener (port);
    ::close (fd);
    return port;
}

// Sleeps in 10 ms steps so a stop cuts a long pause short: 25 ms takes three steps, about 30 ms.
// False means the server is stopping.
bool LocalHttpServer::pause (int milliseconds) const
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        if (stopping)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return ! stopping;
}

void LocalHttpServer::serve()
{
    while (! stopping)
    {
        pollfd waiting { listener, POLLIN, 0 };

        if (::poll (&waiting, 1, 20) <= 0)
            continue;

        const int connection = ::accept (listener, nullptr, nullptr);

        if (connection >= 0)
        {
            handle (connection);
            ::close (connection);
        }
    }
}

void LocalHttpServer::handle (int connection)
{
    std::string received;
    size_t headEnd = std::string::npos;
    size_t wanted = 0;

    // Read the head, then as much body as it announces.
    while (! stopping)
    {
        pollfd waiting { connection, POLLIN, 0 };

        if (::poll (&waiting, 1, 20) <= 0)
            continue;

        char chunk[4096];
        const auto n = ::recv (connection, chunk, sizeof (chunk), 0);

        if (n <= 0)
            return;

        received.append (chunk, (size_t) n);

        // Runs once, when the blank line first appears. With headEnd at 100 and a Content-Length
        // of 5, wanted is 109; without that header atoi gives 0 and the request ends with its
        // head. The + 2 keeps the last header's line break, which headerValue uses as the end of
        // the value.
        if (headEnd == std::string::npos && (headEnd = received.find ("\r\n\r\n")) != std::string::npos)
            wanted = headEnd + 4 + (size_t) std::atoi (headerValue (received.substr (0, headEnd + 2), "Content-Length").c_str());

        if (headEnd != std::string::npos && received.size() >= wanted)
            break;
    }

    if (stopping)
        return;

    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto requestLine = received.substr (0, received.find ("\r\n"));
        const auto firstSpace = requestLine.find (' ');
        const auto secondSpace = requestLine.find (' ', firstSpace + 1);
        last.method = requestLine.substr (0, firstSpace);
        last.path = requestLine.substr (firstSpace + 1, secondSpace - firstSpace - 1);
        last.contentType = headerValue (received.substr (0, headEnd + 2), "Content-Type");
        last.body = received.substr (headEnd + 4);
    }

    // Counted after the request is stored and before the reply goes out, so a test that sees the
    // new count or the reply also finds the request in lastRequest.
    ++requests;

    if (! script.head.empty())
        sendAll (connection, script.head);

    for (const auto& piece : script.pieces)
    {
        if (script.pauseMs > 0 && ! pause (script.pauseMs))
            return;

        sendAll (connection, piece);
    }

    if (script.stall)
        while (pause (20)) {}

    while (script.awaitClientClose && ! stopping)
    {
        pollfd waiting { connection, POLLIN, 0 };

        if (::poll (&waiting, 1, 20) <= 0)
            continue;

        char chunk[256];

        // Further data from the client is read and dropped; end of stream or an error counts as
        // its close.
        if (::recv (connection, chunk, sizeof (chunk), 0) <= 0)
        {
            ++clientCloses;
            return;
        }
    }
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    // The condition is tested before any dispatching, so one that already holds returns true even
    // with a limit of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

void pumpMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
