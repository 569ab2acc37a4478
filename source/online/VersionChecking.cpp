#include "online/VersionChecking.h"

#include "online/OnlineServices.h"
#include "platform/ExternalOpener.h"
#include "utilities/JsonReader.h"

VersionChecking::~VersionChecking()
{
    onResult = nullptr;
}

void VersionChecking::check (std::function<void (VersionResult)> callback, bool wantFailureText)
{
    if (isChecking())
        return;

    onResult = std::move (callback);
    failureTextWanted = wantFailureText;
    operation.start (makeRequestURL(), [this] (const juce::String& reply) { onReply (reply); });
}

void VersionChecking::cancel()
{
    operation.cancel();
}

juce::URL VersionChecking::makeRequestURL()
{
    return OnlineServices::getCheckVersionURL()
        .withParameter ("product", OnlineServices::getProductName())
        .withParameter ("version", OnlineServices::getVersionString())
        .withParameter ("platform", OnlineServices::getPlatformName());
}

void VersionChecking::onReply (const juce::String& replyText)
{
    const auto result = interpretReply (replyText, failureTextWanted);

    // A copy, so that a callback that starts the next check does not destroy itself while it runs.
    if (auto callback = onResult)
        callback (result);
}

VersionChecking::VersionResult VersionChecking::interpretReply (const juce::String& replyText, bool wantFailureText)
{
    if (replyText.isEmpty())
        return makeFailureResult (wantFailureText);

    // Bounded parsing: the reply comes from the network.
    juce::var reply;

    if (Utils::JsonReader::parse (replyText, reply).failed())
        return makeFailureResult (wantFailureText);

    return parseReply (reply);
}

VersionChecking::VersionResult VersionChecking::parseReply (const juce::var& reply)
{
    VersionResult result;
    result.message = reply.getProperty ("message", {}).toString();

    auto* object = reply.getDynamicObject();

    if (object != nullptr && object->hasProperty ("isLatest") && (bool) object->getProperty ("isLatest"))
    {
        if (result.message.isEmpty())
            result.message = "You've got the lastest version.";

        result.isLatest = true;
        result.success = true;
        return result;
    }

    const auto version = reply.getProperty ("version", {}).toString();

    if (version.isNotEmpty())
    {
        if (result.message.isEmpty())
            result.message = "New version available " + version;

        // The address comes from the network: keep it only when it is a plain web address.
        const auto address = reply.getProperty ("downloadUrl", {}).toString();

        if (ExternalOpener::isSafeWebAddress (address))
            result.downloadUrl = address;

        result.success = true;
        return result;
    }

    if (result.message.isEmpty())
        result.message = OnlineServices::getUnexpectedReplyMessage();

    return result;
}

VersionChecking::VersionResult VersionChecking::makeFailureResult (bool wantFailureText)
{
    // The failure text probes the internet on the message thread; nobody reads it when it is
    // not wanted, so the probe is skipped then.
    VersionResult result;
    if (wantFailureText)
        result.message = OnlineServices::getConnectionFailureMessage();
    return result;
}
