#pragma once

#include <juce_core/juce_core.h>

/** The online-service values of the update check: the parts of its address, the process-wide base
    address override, the product texts it sends, the failure texts and the connectivity probe.

    The string constants have internal linkage, so every including source file holds its own copies;
    the override and the probe list exist once for the whole process. */
namespace OnlineServices
{
/** Put between the base address and each path element. */
static const juce::String separator { "/" };
/** First path element of the service addresses. */
static const juce::String apiPath { "api" };
/** The maker's web site: the built-in base address (scheme and host only, no trailing "/"), the
    site named in the failure texts and the About window's link. */
static const juce::String defaultServiceURL { "https://www.mervo-engineering.example.com" };
/** Second path element of the update-check address. */
static const juce::String servicesPath { "services" };
/** Last path element of the update-check address. */
static const juce::String checkVersionPath { "checkversion" };

/** The base address set from the settings key "ServiceURL" whenever a processor is constructed;
    empty means the built-in address. One string for the whole process, used on the message thread. */
extern juce::String serviceBaseURLOverride;

/** The override when it is not empty, else the built-in address. */
juce::String getServiceBaseURL();
/** Replaces the override (an empty text returns to the built-in address). */
void setServiceBaseURL (const juce::String& newBaseURL);
/** The built-in address, whatever the override says. */
juce::String getDefaultServiceURL();

/** base + "/api/services/checkversion", with the base from getServiceBaseURL (not normalised). */
juce::URL getCheckVersionURL();

/** The product name sent with the update check. */
juce::String getProductName();
/** True when the text is exactly the product name (case-sensitive). */
bool isProductName (const juce::String& text);
/** The version sent with the update check. */
juce::String getVersionString();
/** The platform the module was built for, as the service knows it ("linux64", "win64"). */
juce::String getPlatformName();

/** The text for a request that failed or whose reply could not be read. It names the built-in site
    and runs the connectivity probe (blocking, up to 2 s per probe site) to say which side failed. */
juce::String getConnectionFailureMessage();
/** The text for a readable reply that says nothing usable. */
juce::String getUnexpectedReplyMessage();

/** The sites of the connectivity probe: three well-known public sites, first each by http, then
    each by https. */
juce::StringArray getMajorWebsites();
/** Replaces the probe sites (tests point them at local ports); an empty list restores the default. */
void setMajorWebsites (const juce::StringArray& addresses);

/** True when any of the probe sites answers. */
bool areMajorWebsitesAvailable();
/** Tries the addresses in order (GET, 2000 ms connection time-out, at most 5 redirects) and returns
    true at the first one that opens; false when none does. */
bool canConnectToAny (const juce::StringArray& addresses);
} // namespace OnlineServices
