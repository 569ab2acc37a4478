/*
 * Builds the update-check address, supplies the product texts sent with it and words the failure
 * messages. Two pieces of process-wide state steer this: the base address override and the list of
 * probe sites, each falling back to a built-in value when set empty. Building the connection
 * failure text runs the probe, which blocks the calling thread while it tries the sites in turn.
 */
#include "online/OnlineServices.h"

#include "utilities/SharedConstants.h"

namespace OnlineServices
{
juce::String serviceBaseURLOverride;

namespace
{
/** Three widely reachable public sites, first each by http, then each by https. */
juce::StringArray defaultMajorWebsites()
{
    return { "http://www.google.com", "http://www.wikipedia.org", "http://www.debian.org",
             "https://www.google.com", "https://www.wikipedia.org", "https://www.debian.org" };
}

juce::StringArray& majorWebsites()
{
    // Built on the first call and kept for the process; returning a reference lets
    // setMajorWebsites replace the list that later probes read.
    static juce::StringArray sites = defaultMajorWebsites();
    return sites;
}

constexpr int probeTimeoutMs = 2000;
constexpr int probeMaxRedirects = 5;

juce::String withSiteName (const char* text)
{
    // The placeholder is replaced after translation, so the lookup key stays the fixed English
    // text, and a translation has to keep XYZ for the address to appear.
    return juce::translate (text).replace ("XYZ", defaultServiceURL) + "...\n\n";
}

bool isWebScheme (const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    return scheme == "http" || scheme == "https";
}
} // namespace

juce::String getServiceBaseURL()
{
    return serviceBaseURLOverride.isNotEmpty() ? serviceBaseURLOverride : defaultServiceURL;
}

void setServiceBaseURL (const juce::String& newBaseURL)
{
    serviceBaseURLOverride = newBaseURL;
}

juce::String getDefaultServiceURL()
{
    return defaultServiceURL;
}

juce::URL getCheckVersionURL()
{
    // The separators are added unconditionally: a base ending in "/" gives "//" before "api".
    return juce::URL (getServiceBaseURL() + separator + apiPath + separator + servicesPath + separator
                      + checkVersionPath);
}

juce::String getProductName()
{
    return productName;
}

bool isProductName (const juce::String& text)
{
    return text == juce::String (productName);
}

juce::String getVersionString()
{
    return versionString;
}

juce::String getPlatformName()
{
   #if JUCE_WINDOWS
    return "win64";
   #elif JUCE_LINUX
    return "linux64";
   #else
    #error "Name this platform for the update service"
   #endif
}

juce::String getConnectionFailureMessage()
{
    auto text = withSiteName ("Couldn't connect to XYZ");

    // The caller waits here for the probe: with all six default sites silent, the 2-second
    // connection time-outs alone can add up to about 12 seconds.
    if (areMajorWebsitesAvailable())
        text << juce::translate ("Your internet connection seems to be OK, but our webserver didn't respond... "
                                 "This is most likely a temporary problem, so try again in a few minutes, "
                                 "but if it persists, please contact us for support!");
    else
        text << juce::translate ("No internet sites seem to be accessible from your computer.. Before trying "
                                 "again, please check that your network is working correctly, and make sure "
                                 "that any firewall/security software installed on your machine isn't "
                                 "blocking your web connection.");
    return text;
}

juce::String getUnexpectedReplyMessage()
{
    return withSiteName ("Unexpected or corrupted reply from XYZ")
           + juce::translate ("Please try again in a few minutes, and contact us for support if this message "
                              "appears again.");
}

juce::StringArray getMajorWebsites()
{
    return majorWebsites();
}

void setMajorWebsites (const juce::StringArray& addresses)
{
    // An empty list would make canConnectToAny return false without trying anything, so it selects
    // the defaults instead.
    majorWebsites() = addresses.isEmpty() ? defaultMajorWebsites() : addresses;
}

bool areMajorWebsitesAvailable()
{
    return canConnectToAny (majorWebsites());
}

bool canConnectToAny (const juce::StringArray& addresses)
{
    for (const auto& address : addresses)
    {
        const juce::URL url (address);

        // Only web addresses: a URL object would also open local files.
        if (! isWebScheme (url))
            continue;

        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (probeTimeoutMs)
                                 .withNumRedirectsToFollow (probeMaxRedirects);

        // An opened stream is proof enough: no body is read, and the temporary stream is destroyed
        // as soon as the condition is evaluated.
        if (url.createInputStream (options) != nullptr)
            return true;
    }

    return false;
}
} // namespace OnlineServices
