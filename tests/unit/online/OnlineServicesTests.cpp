/*
 * Checks the addresses, product texts and failure messages of OnlineServices, and the probe that
 * chooses between the two connection failure texts. The base address override and the list of
 * probe sites are process-wide, so the fixture resets them and each test sets what it needs before
 * asking for a result. Where a probe runs, its sites are closed loopback ports, a local server or
 * entries that are not web addresses, which keeps the outcome independent of the machine's own
 * connection.
 */
#include "online/OnlineServices.h"
#include "platform/ExternalOpener.h"
#include "unit/helpers/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace
{
// Expected when no probe site answers, which puts the fault on the user's side.
const juce::String noInternetText =
    "Couldn't connect to https://www.mervo-engineering.example.com...\n\n"
    "No internet sites seem to be accessible from your computer.. Before trying again, please check that your "
    "network is working correctly, and make sure that any firewall/security software installed on your machine "
    "isn't blocking your web connection.";

// Expected when at least one probe site answers, which leaves the service itself as the side that
// failed.
const juce::String serverDownText =
    "Couldn't connect to https://www.mervo-engineering.example.com...\n\n"
    "Your internet connection seems to be OK, but our webserver didn't respond... This is most likely a temporary "
    "problem, so try again in a few minutes, but if it persists, please contact us for support!";

juce::String closedAddress()
{
    // Asks for a port on every call, so addresses in one list may or may not be equal; the probe
    // has to fail on each of them either way.
    return "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort());
}

/** Restores the process-wide service values after each test. */
class ServiceValues : public ::testing::Test
{
protected:
    // A processor made earlier in the same process may have set the override from its settings.
    void SetUp() override { OnlineServices::setServiceBaseURL ({}); }

    // Runs even after a failed assertion, so one test's values do not reach the next. An empty
    // value brings the built-in one back.
    void TearDown() override
    {
        OnlineServices::setServiceBaseURL ({});
        OnlineServices::setMajorWebsites ({});
    }
};
} // namespace

TEST_F (ServiceValues, TheBuiltInAddressIsAnHttpsSiteWithoutPath)
{
    const auto site = OnlineServices::getDefaultServiceURL();

    EXPECT_TRUE (site.startsWith ("https://"));
    // Skips the 8 characters of the scheme, whose own slashes would otherwise be found.
    EXPECT_FALSE (site.substring (8).containsChar ('/'));
    EXPECT_TRUE (ExternalOpener::isSafeWebAddress (site));
    EXPECT_EQ (OnlineServices::getServiceBaseURL(), site);
}

TEST_F (ServiceValues, TheOverrideReplacesTheBaseAsStored)
{
    // The base is joined to the path without tidying: a stored trailing slash stays and gives two
    // slashes in the check address.
    struct Case { const char* stored; const char* base; const char* checkAddress; };
    const Case cases[] = {
        { "", "https://www.mervo-engineering.example.com",
          "https://www.mervo-engineering.example.com/api/services/checkversion" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:8080/api/services/checkversion" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080/", "http://127.0.0.1:8080//api/services/checkversion" },
        { "https://staging.example.com/v2", "https://staging.example.com/v2",
          "https://staging.example.com/v2/api/services/checkversion" },
    };

    for (const auto& c : cases)
    {
        OnlineServices::setServiceBaseURL (c.stored);
        EXPECT_EQ (OnlineServices::serviceBaseURLOverride, juce::String (c.stored));
        EXPECT_EQ (OnlineServices::getServiceBaseURL(), juce::String (c.base)) << c.stored;
        // The text includes any parameters, so equality also shows that this address carries none
        // yet.
        EXPECT_EQ (OnlineServices::getCheckVersionURL().toString (true), juce::String (c.checkAddress)) << c.stored;
        // The built-in address has to stay readable unchanged while an override is set.
        EXPECT_EQ (OnlineServices::getDefaultServiceURL(), OnlineServices::defaultServiceURL);
    }
}

TEST_F (ServiceValues, ProductTextsSentWithTheCheck)
{
    EXPECT_EQ (OnlineServices::getProductName(), "Korvendel");
    EXPECT_EQ (OnlineServices::getVersionString(), "1.0.2");
    // A fixed text, so this expectation holds only in a build that reports this platform.
    EXPECT_EQ (OnlineServices::getPlatformName(), "linux64");

    EXPECT_TRUE (OnlineServices::isProductName ("Korvendel"));
    // The match is exact: other case, a trailing space, an empty text and a mere beginning of the
    // name are all refused.
    for (const auto* other : { "korvendel", "KORVENDEL", "Korvendel ", "", "Korv" })
        EXPECT_FALSE (OnlineServices::isProductName (other)) << other;
}

TEST_F (ServiceValues, TheProbeSitesAreThreeSitesByHttpThenByHttps)
{
    const auto sites = OnlineServices::getMajorWebsites();
    // An assertion, because the loop below pairs entry i with entry i + 3 and so reads up to index
    // 5.
    ASSERT_EQ (sites.size(), 6);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (sites[i].startsWith ("http://")) << sites[i];
        // Strips the plain scheme and puts the secure one in its place, so entry 1 must name the
        // same site as entry 4.
        EXPECT_EQ (sites[i + 3], "https://" + sites[i].fromFirstOccurrenceOf ("http://", false, false));
    }

    // A list that is set replaces the built-in sites entirely, and an empty one restores them.
    OnlineServices::setMajorWebsites ({ "http://127.0.0.1:1" });
    EXPECT_EQ (OnlineServices::getMajorWebsites(), juce::StringArray ({ "http://127.0.0.1:1" }));
    OnlineServices::setMajorWebsites ({});
    EXPECT_EQ (OnlineServices::getMajorWebsites(), sites);
}

TEST_F (ServiceValues, TheProbeSucceedsAtTheFirstSiteThatAnswers)
{
    // Has to live through the whole loop, as two rows hold its address.
    LocalHttpServer open (LocalHttpServer::reply (200, "<html></html>"));
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("probe.html");
    // The file exists and can be read, so its row fails because it is a local file and not because
    // nothing is there.
    ASSERT_TRUE (file.replaceWithText ("<html></html>"));

    struct Case { const char* what; juce::StringArray sites; bool reachable; };
    // The row with the open port last shows that closed ports before it do not end the probe
    // early.
    const Case cases[] = {
        { "no sites", {}, false },
        { "one closed port", { closedAddress() }, false },
        { "closed ports only", { closedAddress(), closedAddress(), closedAddress() }, false },
        { "an open port last", { closedAddress(), closedAddress(), open.address() }, true },
        { "an open port first", { open.address(), closedAddress() }, true },
        { "a local file is no web site", { juce::URL (file).toString (false) }, false },
        { "text that is no address", { "not an address" }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OnlineServices::canConnectToAny (c.sites), c.reachable) << c.what;
}

TEST_F (ServiceValues, TheConnectionFailureTextSaysWhichSideFailed)
{
    // The message follows the list in force when it is asked for, so the sites have to be set
    // first.
    OnlineServices::setMajorWebsites ({ closedAddress(), closedAddress() });
    EXPECT_FALSE (OnlineServices::areMajorWebsitesAvailable());
    EXPECT_EQ (OnlineServices::getConnectionFailureMessage(), noInternetText);

    LocalHttpServer open (LocalHttpServer::reply (200, "<html></html>"));
    // One answering site among several is enough to change the text, even when it comes after a
    // closed one.
    OnlineServices::setMajorWebsites ({ closedAddress(), open.address() });
    EXPECT_TRUE (OnlineServices::areMajorWebsitesAvailable());
    EXPECT_EQ (OnlineServices::getConnectionFailureMessage(), serverDownText);
}

TEST_F (ServiceValues, TheFailureTextsNameTheBuiltInSiteEvenWithAnOverride)
{
    // The override changes where requests go but not the site that the user is told about.
    OnlineServices::setServiceBaseURL ("http://127.0.0.1:9");
    OnlineServices::setMajorWebsites ({ closedAddress() });

    EXPECT_EQ (OnlineServices::getConnectionFailureMessage(), noInternetText);
    EXPECT_EQ (OnlineServices::getUnexpectedReplyMessage(),
               "Unexpected or corrupted reply from https://www.mervo-engineering.example.com...\n\n"
               "Please try again in a few minutes, and contact us for support if this message appears again.");
}
