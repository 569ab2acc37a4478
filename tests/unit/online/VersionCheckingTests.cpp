/*
 * Checks how VersionChecking turns a reply into a result, and how a whole check runs from request
 * to callback. A table feeds texts straight to interpretReply; the other tests point the service
 * address at a local server, start a check and pump messages until the result arrives. The address
 * is set before the check starts. Failures, cancelled checks included, arrive as results with
 * success false, and their messages are compared with texts that the fixture looks up beforehand.
 */
#include "online/OnlineServices.h"
#include "online/VersionChecking.h"
#include "unit/helpers/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
/** Points the connectivity probe at a closed local port (so failures read "no internet") and
    restores the process-wide service values afterwards. */
class VersionCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the next line, which probes the sites in this list to choose its
        // text.
        OnlineServices::setMajorWebsites ({ "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()) });
        noInternet = OnlineServices::getConnectionFailureMessage();
        unexpected = OnlineServices::getUnexpectedReplyMessage();
    }

    void TearDown() override
    {
        OnlineServices::setServiceBaseURL ({});
        OnlineServices::setMajorWebsites ({});
    }

    /** Runs one whole check against the server and returns its result. */
    static VersionChecking::VersionResult checkAgainst (const LocalHttpServer& server)
    {
        // Set before the check starts, as the request address is built on this base. The fixture's
        // TearDown undoes it.
        OnlineServices::setServiceBaseURL (server.address());
        VersionChecking checker;
        std::optional<VersionChecking::VersionResult> result;
        // Writes to a local of this function, which is filled only while the messages are pumped
        // below.
        checker.check ([&] (VersionChecking::VersionResult r) { result = r; });

        // An expectation and not an assertion, because a fatal assertion cannot be used in a
        // function that returns a value. After a time-out the test goes on with a default result.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return result.has_value(); }));
        return result.value_or (VersionChecking::VersionResult {});
    }

    // Looked up afresh for each test. The reply table points at these members, so they must not
    // change while it is in use.
    juce::String noInternet, unexpected;
};

// Holds a query with two parameters, so comparing it shows that an accepted address comes back
// character for character.
const juce::String download = "https://www.mervo-engineering.example.com/download?version=1.1.0&platform=linux64";
} // namespace

TEST_F (VersionCheck, RepliesAreTurnedIntoResults)
{
    struct Case
    {
        const char* what;
        juce::String reply;
        juce::String message; // "" stands for the texts looked up below
        juce::String downloadUrl;
        bool isLatest, success;
        // Null means that the row's own message is expected. Otherwise it points at a text known
        // only once SetUp has run. Being last and having a default, it can be left out of a row.
        const juce::String* standardMessage = nullptr;
    };

    // The brackets balance, so the text is well formed and only its depth of 100000 can make it
    // fail.
    const juce::String deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);

    // The rows fix the order of decisions. When isLatest is true, the address is dropped even if
    // one is sent. Otherwise a version makes the reply a success, and a message sent with it
    // replaces the standard one. A refused address is left empty without turning the success into
    // a failure. A message with neither is passed on as a failure. Objects with nothing usable,
    // arrays and white space give the unexpected-reply text, while an empty text, broken JSON and
    // a bare number give the connection failure text.
    const Case cases[] = {
        { "latest without a message", "{\"isLatest\":true}", "You've got the lastest version.", {}, true, true },
        { "latest with a message", "{\"isLatest\":true,\"message\":\"All good\",\"downloadUrl\":\"" + download + "\"}",
          "All good", {}, true, true },
        { "newer with an address", "{\"isLatest\":false,\"version\":\"1.1.0\",\"downloadUrl\":\"" + download + "\"}",
          "New version available 1.1.0", download, false, true },
        { "newer with a message", "{\"version\":\"1.1.0\",\"message\":\"Get 1.1.0\",\"downloadUrl\":\"" + download + "\"}",
          "Get 1.1.0", download, false, true },
        { "newer without an address", "{\"version\":\"1.1.0\"}", "New version available 1.1.0", {}, false, true },
        { "newer with a shell command in its address",
          "{\"version\":\"1.1.0\",\"downloadUrl\":\"https://www.example.com/$(touch pwned)\"}",
          "New version available 1.1.0", {}, false, true },
        { "newer with a script address", "{\"version\":\"1.1.0\",\"downloadUrl\":\"javascript:alert(1)\"}",
          "New version available 1.1.0", {}, false, true },
        { "newer with a local file address", "{\"version\":\"1.1.0\",\"downloadUrl\":\"file:///etc/passwd\"}",
          "New version available 1.1.0", {}, false, true },
        { "only a message", "{\"message\":\"Service closed\"}", "Service closed", {}, false, false },
        { "isLatest false alone", "{\"isLatest\":false}", {}, {}, false, false, &unexpected },
        { "an empty object", "{}", {}, {}, false, false, &unexpected },
        { "an array", "[1,2]", {}, {}, false, false, &unexpected },
        { "white space alone", "  \r\n ", {}, {}, false, false, &unexpected },
        { "an empty reply (a failed request)", "", {}, {}, false, false, &noInternet },
        { "malformed JSON", "{\"isLatest\":", {}, {}, false, false, &noInternet },
        { "not JSON", "<html>Bad gateway</html>", {}, {}, false, false, &noInternet },
        { "a bare number", "5", {}, {}, false, false, &noInternet },
        { "nesting deep enough to overflow the parser", deep, {}, {}, false, false, &noInternet },
    };

    for (const auto& c : cases)
    {
        const auto result = VersionChecking::interpretReply (c.reply);
        EXPECT_EQ (result.message, c.standardMessage != nullptr ? *c.standardMessage : c.message) << c.what;
        EXPECT_EQ (result.downloadUrl, c.downloadUrl) << c.what;
        EXPECT_EQ (result.isLatest, c.isLatest) << c.what;
        EXPECT_EQ (result.success, c.success) << c.what;

        // Without a wanted failure text a failed reply gives an empty message (and no probe runs);
        // an understood reply is the same either way.
        const auto quiet = VersionChecking::interpretReply (c.reply, false);
        // Compares pointers and not texts, to pick out the rows that would need the probe. For
        // example, "{}" keeps its unexpected-reply text in both calls, while an empty reply has a
        // text in the first call and none in the second.
        EXPECT_EQ (quiet.message, c.standardMessage == &noInternet ? juce::String() : result.message) << c.what;
        EXPECT_EQ (quiet.success, result.success) << c.what;
    }
}

TEST_F (VersionCheck, TheRequestCarriesProductVersionAndPlatformAsAForm)
{
    // Written out as text, the parameters form a query; the request below carries the same ones in
    // its body and leaves the path bare.
    EXPECT_EQ (VersionChecking::makeRequestURL().toString (true),
               "https://www.mervo-engineering.example.com/api/services/checkversion"
               "?product=Korvendel&version=1.0.2&platform=linux64");

    LocalHttpServer server (LocalHttpServer::reply (200, "{\"isLatest\":true}"));
    const auto result = checkAgainst (server);

    EXPECT_TRUE (result.success);
    EXPECT_TRUE (result.isLatest);

    const auto request = server.lastRequest();
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, "/api/services/checkversion");
    EXPECT_EQ (request.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ (request.body, "product=Korvendel&version=1.0.2&platform=linux64");
}

TEST_F (VersionCheck, ANewerVersionArrivesWithItsAddress)
{
    // Sends a reply like the table's through a real request, to show that the version and address
    // also survive the transport and the callback.
    LocalHttpServer server (LocalHttpServer::reply (200, ("{\"isLatest\":false,\"version\":\"1.1.0\",\"downloadUrl\":\""
                                                          + download + "\"}").toStdString()));
    const auto result = checkAgainst (server);

    EXPECT_EQ (result.message, "New version available 1.1.0");
    EXPECT_EQ (result.downloadUrl, download);
    EXPECT_FALSE (result.isLatest);
    EXPECT_TRUE (result.success);
}

TEST_F (VersionCheck, AServerErrorGivesTheConnectionFailureText)
{
    // The body alone would read as "latest", so the failure shows that the status decides before
    // the body is looked at.
    LocalHttpServer server (LocalHttpServer::reply (500, "{\"isLatest\":true}"));
    const auto result = checkAgainst (server);

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, noInternet);
}

TEST_F (VersionCheck, ACancelledCheckStillDeliversAFailure)
{
    LocalHttpServer::Reply silent;
    silent.stall = true;
    LocalHttpServer server (silent);
    OnlineServices::setServiceBaseURL (server.address());

    VersionChecking checker;
    int deliveries = 0;
    std::optional<VersionChecking::VersionResult> result;
    checker.check ([&] (VersionChecking::VersionResult r) { result = r; ++deliveries; });

    // Makes sure that the request is in flight; a cancel before that would test a different
    // moment.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestCount() > 0; }));
    checker.cancel();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return result.has_value(); }, 15000));
    EXPECT_FALSE (result->success);
    // A cancelled request hands back an empty text, which is read like any failed request and so
    // gets the connection failure text.
    EXPECT_EQ (result->message, noInternet);
    EXPECT_EQ (deliveries, 1);
}

TEST_F (VersionCheck, ASecondCheckWhileOneIsInFlightChangesNothing)
{
    LocalHttpServer::Reply silent;
    silent.stall = true;
    LocalHttpServer server (silent);
    OnlineServices::setServiceBaseURL (server.address());

    VersionChecking checker;
    int firstDeliveries = 0, secondDeliveries = 0;
    checker.check ([&] (VersionChecking::VersionResult) { ++firstDeliveries; });
    // Must already be true when check returns, as no message has been pumped yet.
    EXPECT_TRUE (checker.isChecking());
    // This call is dropped and not queued: its callback must not run, neither now nor after the
    // first check has ended.
    checker.check ([&] (VersionChecking::VersionResult) { ++secondDeliveries; });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestCount() > 0; }));
    // Ends the first check, since the stalled server would otherwise hold it until its time-out.
    checker.cancel();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return firstDeliveries > 0; }, 15000));
    // Leaves time for a late delivery to the second callback, or for another request, before the
    // counts are compared.
    pumpMessagesFor (300);
    EXPECT_EQ (firstDeliveries, 1);
    EXPECT_EQ (secondDeliveries, 0);
    EXPECT_FALSE (checker.isChecking());
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (VersionCheck, TheResultCallbackCanStartTheNextCheck)
{
    LocalHttpServer server (LocalHttpServer::reply (200, "{\"isLatest\":true}"));
    OnlineServices::setServiceBaseURL (server.address());

    VersionChecking checker;
    juce::StringArray messages;

    checker.check ([&] (VersionChecking::VersionResult first)
    {
        messages.add (first.message);
        // The checker must count the first check as finished before it calls back. If it still
        // counted as running, this call would be ignored like any second check and the wait below
        // would time out.
        checker.check ([&] (VersionChecking::VersionResult second) { messages.add (second.message); });
    });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.size() == 2; }));
    EXPECT_EQ (messages[0], "You've got the lastest version.");
    EXPECT_EQ (messages[1], "You've got the lastest version.");
}
