/*
 * Runs OnlineOperation against a scripted local HTTP server and checks the text its callback
 * receives. A test scripts a reply, starts a request at the server's address and pumps the message
 * loop until the callback has run, because the delivery arrives through the loop of the thread the
 * test occupies. Failed, refused and cancelled requests still deliver, with an empty string, so
 * tests first wait for a delivery and then look at its text. Destroying the operation is the one
 * ending that delivers nothing.
 */
#include "unit/helpers/LocalHttpServer.h"
#include "online/OnlineOperation.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <optional>

namespace
{
/** One operation and what it handed back. */
struct RequestRun
{
    OnlineOperation operation;
    // Has no value until the callback has run, which keeps a delivered empty string apart from no
    // delivery at all.
    std::optional<juce::String> reply;
    // Counted separately because a second delivery would simply overwrite the reply and go
    // unnoticed.
    int deliveries = 0;
    bool deliveredOnMessageThread = false;

    void start (const juce::URL& address)
    {
        // The callback captures this, so the RequestRun must stay where it is for as long as a
        // delivery can still come.
        operation.start (address, [this] (const juce::String& text)
        {
            reply = text;
            ++deliveries;
            deliveredOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
    }

    // Callers assert on the result before they dereference the reply, which has no value if the
    // limit passed first.
    bool waitForReply (int limitMs = 20000)
    {
        // Asks whether a reply was delivered, not whether it has text; otherwise every failure
        // case would wait out the whole limit.
        return pumpMessagesUntil ([this] { return reply.has_value(); }, limitMs);
    }
};

juce::URL addressOf (const LocalHttpServer& server)
{
    return juce::URL (server.address() + "/reply");
}

// Takes the head as raw text, so it can contradict the body, for example by announcing 100 bytes
// when the pieces hold 10.
LocalHttpServer::Reply withHead (const std::string& head, std::vector<std::string> pieces, int pauseMs = 0)
{
    LocalHttpServer::Reply r;
    r.head = head;
    r.pieces = std::move (pieces);
    r.pauseMs = pauseMs;
    return r;
}

// The length is whatever the caller passes and is not tied to the pieces sent. The blank line at
// the end closes the head.
const std::string okAnnounced (size_t length)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (length) + "\r\n\r\n";
}

// Without a Content-Length, only the closing of the connection marks the end of the body.
const std::string okUnannounced = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
} // namespace

TEST (OnlineRequest, ScriptedRepliesGiveTheTextOrNothing)
{
    // Each of the two escaped letters takes two bytes in UTF-8, so a byte-by-byte conversion would
    // give four characters instead of two. The space after the last escape also ends it; a hex
    // digit there would be read as part of it.
    const std::string utf8Text = "{\"message\":\"gr\xc3\xbc\xc3\x9f dich\"}";
    // 7232 bytes more than the 32768 that the unannounced case expects to keep.
    const std::string longBody (40000, 'x');
    const std::string dribble = "0123456789abcdef";

    struct Case
    {
        const char* what;
        LocalHttpServer::Reply reply;
        // A default-made string stands for "nothing", the same value that a failed request
        // delivers.
        juce::String expected;
    };

    // The two 40000-byte rows differ only in the head: with an announced length the whole body is
    // refused, without one its first 32768 bytes are kept. In the chunked row the sizes 3 and 2
    // frame "abc" and "de", and the chunk of size 0 ends the body. The last row starts with valid
    // letters, so it also shows that a bad body is dropped whole and not cut at the first bad
    // byte.
    const Case cases[] = {
        { "a body of its announced length is delivered as UTF-8 text",
          LocalHttpServer::reply (200, utf8Text), juce::String::fromUTF8 (utf8Text.c_str()) },
        { "a body without a length is read until the server closes",
          withHead (okUnannounced, { "{\"a\":", "1}" }), "{\"a\":1}" },
        { "an announced length of zero gives nothing", LocalHttpServer::reply (200, ""), {} },
        { "no body and no length gives nothing", withHead (okUnannounced, {}), {} },
        { "a reply that ends before its announced length gives nothing",
          withHead (okAnnounced (100), { "0123456789" }), {} },
        { "an announced body longer than the buffer gives nothing (and ends)",
          withHead (okAnnounced (longBody.size()), { longBody }), {} },
        { "an unannounced body longer than the buffer gives its first 32768 bytes",
          withHead (okUnannounced, { longBody }), juce::String (longBody.substr (0, 32768)) },
        { "a slowly dribbled announced body is read to its end",
          withHead (okAnnounced (dribble.size() * 6), std::vector<std::string> (6, dribble), 60),
          juce::String (dribble + dribble + dribble + dribble + dribble + dribble) },
        { "a slowly dribbled unannounced body is read to its end",
          withHead (okUnannounced, std::vector<std::string> (4, dribble), 60),
          juce::String (dribble + dribble + dribble + dribble) },
        { "a chunked body is joined",
          withHead ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", { "3\r\nabc\r\n", "2\r\nde\r\n", "0\r\n\r\n" }),
          "abcde" },
        { "status 500 gives nothing, whatever its body", LocalHttpServer::reply (500, "{\"isLatest\":true}"), {} },
        { "status 404 gives nothing", LocalHttpServer::reply (404, "missing"), {} },
        { "a server that closes without answering gives nothing", withHead ({}, {}), {} },
        { "a body that is not UTF-8 gives nothing", LocalHttpServer::reply (200, "ab\xff\xfe"), {} },
    };

    for (const auto& c : cases)
    {
        // The server is declared before the run and so is destroyed after it, which means that the
        // operation ends while its server still exists.
        LocalHttpServer server (c.reply);
        RequestRun run;
        run.start (addressOf (server));

        // An assertion, since the next line dereferences the reply; a failure here also skips the
        // remaining rows.
        ASSERT_TRUE (run.waitForReply()) << c.what;
        EXPECT_EQ (*run.reply, c.expected) << c.what;
        EXPECT_TRUE (run.deliveredOnMessageThread) << c.what;
    }
}

TEST (OnlineRequest, AClosedPortGivesNothing)
{
    RequestRun run;
    run.start (juce::URL ("http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()) + "/x"));

    ASSERT_TRUE (run.waitForReply());
    EXPECT_TRUE (run.reply->isEmpty());
}

TEST (OnlineRequest, AddressesThatAreNotWebAddressesAreNeverRequested)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reply.txt");
    // The file really holds a plausible reply, so an empty result comes from refusing the address
    // and not from a missing file.
    ASSERT_TRUE (file.replaceWithText ("{\"isLatest\":true}"));

    RequestRun run;
    run.start (juce::URL (file));

    ASSERT_TRUE (run.waitForReply());
    EXPECT_TRUE (run.reply->isEmpty());
}

TEST (OnlineRequest, TheReplyIsHandedBackOnceOnTheMessageThread)
{
    LocalHttpServer server (LocalHttpServer::reply (200, "hello"));
    RequestRun run;
    run.start (addressOf (server));

    ASSERT_TRUE (run.waitForReply());
    // Keeps the loop running after the first delivery, so that a second one would arrive and be
    // counted.
    pumpMessagesFor (400);

    EXPECT_EQ (*run.reply, "hello");
    EXPECT_EQ (run.deliveries, 1);
    EXPECT_TRUE (run.deliveredOnMessageThread);
}

TEST (OnlineRequest, TheConnectionIsClosedOnceTheReplyIsIn)
{
    auto reply = LocalHttpServer::reply (200, "kept alive");
    reply.awaitClientClose = true;
    LocalHttpServer server (reply);

    RequestRun run;
    run.start (addressOf (server));

    ASSERT_TRUE (run.waitForReply());
    EXPECT_EQ (*run.reply, "kept alive");
    // Polled, because the server may notice the close a little after the reply has been delivered.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return server.clientCloseCount() == 1; }, 5000));
}

TEST (OnlineRequest, TheCallbackCanStartTheNextRequest)
{
    LocalHttpServer server (LocalHttpServer::reply (200, "again"));
    OnlineOperation operation;
    juce::StringArray replies;

    operation.start (addressOf (server), [&] (const juce::String& first)
    {
        replies.add (first);
        // Starts again from inside the operation's own callback, so the operation must be ready
        // for a new request before it calls back.
        operation.start (addressOf (server), [&] (const juce::String& second) { replies.add (second); });
    });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return replies.size() == 2; }));
    EXPECT_EQ (replies, juce::StringArray ({ "again", "again" }));
    EXPECT_EQ (server.requestCount(), 2);
}

TEST (OnlineRequest, ACancelRightAfterTheStartIsNotLost)
{
    LocalHttpServer server (LocalHttpServer::reply (200, "should not arrive"));

    // Repeated because the cancel can meet the request at a different stage each time.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        RequestRun run;
        run.start (addressOf (server));
        run.operation.cancel();

        // A cancel does not silence the callback: one empty delivery is still due.
        ASSERT_TRUE (run.waitForReply());
        EXPECT_TRUE (run.reply->isEmpty()) << "attempt " << attempt;
        EXPECT_EQ (run.deliveries, 1);
    }
}

TEST (OnlineRequest, ACancelEndsAStalledRequestLongBeforeItsTimeOut)
{
    LocalHttpServer::Reply silent;
    silent.stall = true;

    // Sends 11 of the announced 100 bytes and then stalls, so the client is waiting for the body
    // and not for the head.
    LocalHttpServer::Reply headThenSilence = withHead (okAnnounced (100), { "{\"partial\":" });
    headThenSilence.stall = true;

    struct Case { const char* what; LocalHttpServer::Reply reply; };
    const Case cases[] = { { "no answer at all", silent }, { "an answer that stops halfway", headThenSilence } };

    for (const auto& c : cases)
    {
        LocalHttpServer server (c.reply);
        RequestRun run;
        run.start (addressOf (server));

        // Waits for the request to reach the server, so that the cancel meets a stalled request
        // and not one that is still connecting.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestCount() > 0; })) << c.what;
        pumpMessagesFor (200);
        run.operation.cancel();

        // Well below the 30 s connection time-out: only the cancel can have ended it.
        ASSERT_TRUE (run.waitForReply (15000)) << c.what;
        EXPECT_TRUE (run.reply->isEmpty()) << c.what;
    }
}

TEST (OnlineRequest, AStalledServerEndsTheRequestAfterTheConnectionTimeOut)
{
    LocalHttpServer::Reply silent;
    silent.stall = true;
    LocalHttpServer server (silent);

    RequestRun run;
    // Set before the start so that it applies to this request. With 1000 ms the time-out falls
    // well inside the 15000 ms wait below.
    run.operation.setConnectionTimeout (1000);
    run.start (addressOf (server));

    ASSERT_TRUE (run.waitForReply (15000));
    EXPECT_TRUE (run.reply->isEmpty());
}

TEST (OnlineRequest, DestroyingTheOperationDuringAStalledRequestDeliversNothing)
{
    LocalHttpServer::Reply silent;
    silent.stall = true;
    LocalHttpServer server (silent);

    int deliveries = 0;
    auto operation = std::make_unique<OnlineOperation>();
    operation->start (addressOf (server), [&] (const juce::String&) { ++deliveries; });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestCount() > 0; }));
    // Destroys the operation while its request is unanswered. The counter is declared earlier and
    // outlives it.
    operation.reset();
    // Gives a message that was already queued the chance to run, which would raise the counter.
    pumpMessagesFor (300);

    EXPECT_EQ (deliveries, 0);
}

TEST (OnlineRequest, TheRequestIsAPostOfTheAddressParametersAsAForm)
{
    LocalHttpServer server (LocalHttpServer::reply (200, "ok"));
    RequestRun run;
    // The parameters are added to the address but must arrive in the body, in the order they were
    // added, leaving the path without a query.
    run.start (juce::URL (server.address() + "/some/path").withParameter ("first", "one").withParameter ("second", "two"));

    ASSERT_TRUE (run.waitForReply());
    const auto request = server.lastRequest();
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, "/some/path");
    EXPECT_EQ (request.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ (request.body, "first=one&second=two");
}
