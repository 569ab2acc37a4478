#include "platform/ExternalOpener.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
/** Openers started by the default launcher, kept until they end so that their exit is collected
    (no zombies); released when JUCE shuts down. */
class RunningOpeners : private juce::DeletedAtShutdown
{
public:
    ~RunningOpeners() override { clearSingletonInstance(); }

    juce::OwnedArray<juce::ChildProcess> processes;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RunningOpeners)
};

JUCE_IMPLEMENT_SINGLETON (RunningOpeners)

ExternalOpener::Launcher& injectedLauncher()
{
    static ExternalOpener::Launcher launcher;
    return launcher;
}

/** Starts the program directly (fork and exec with the argument list): no shell sees the arguments. */
bool startChildProcess (const juce::StringArray& arguments)
{
    auto& running = RunningOpeners::getInstance()->processes;

    for (int i = running.size(); --i >= 0;)
        if (! running.getUnchecked (i)->isRunning())
            running.remove (i);

    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (arguments, 0))
        return false;

    running.add (process.release());
    return true;
}

bool isAsciiLetterOrDigit (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/** Letters, digits, '-' and '.', as dot-separated labels that neither start nor end with '-'. */
bool isHostName (const juce::String& host)
{
    if (host.isEmpty() || host.length() > 253)
        return false;

    for (const auto& label : juce::StringArray::fromTokens (host, ".", {}))
    {
        if (label.isEmpty() || label.length() > 63 || label.startsWithChar ('-') || label.endsWithChar ('-'))
            return false;

        for (auto p = label.getCharPointer(); ! p.isEmpty(); ++p)
            if (! isAsciiLetterOrDigit (*p) && *p != '-')
                return false;
    }

    return ! host.startsWithChar ('.') && ! host.endsWithChar ('.');
}

bool isIPv6Literal (const juce::String& host)
{
    return host.isNotEmpty() && host.containsOnly ("0123456789abcdefABCDEF:.") && host.containsChar (':');
}

bool isPort (const juce::String& port)
{
    return port.length() >= 1 && port.length() <= 5 && port.containsOnly ("0123456789")
           && port.getIntValue() >= 1 && port.getIntValue() <= 65535;
}

/** Host, optionally bracketed IPv6, and optional port; no user part. */
bool isAuthority (const juce::String& authority)
{
    if (authority.isEmpty() || authority.containsChar ('@'))
        return false;

    juce::String host, port;
    bool hasPort = false;

    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');

        if (close < 0 || ! isIPv6Literal (authority.substring (1, close)))
            return false;

        const auto rest = authority.substring (close + 1);

        if (rest.isNotEmpty())
        {
            if (! rest.startsWithChar (':'))
                return false;

            hasPort = true;
            port = rest.substring (1);
        }
    }
    else
    {
        const auto colon = authority.indexOfChar (':');
        host = colon < 0 ? authority : authority.substring (0, colon);

        if (colon >= 0)
        {
            hasPort = true;
            port = authority.substring (colon + 1);
        }

        if (! isHostName (host))
            return false;
    }

    return ! hasPort || isPort (port);
}

/** Path, query and fragment: no brackets, at most one '#', and every '%' starts a two-digit escape. */
bool isPathQueryAndFragment (const juce::String& rest)
{
    if (rest.containsAnyOf ("[]") || rest.indexOfChar ('#') != rest.lastIndexOfChar ('#'))
        return false;

    for (int i = 0; i < rest.length(); ++i)
        if (rest[i] == '%' && ! (i + 2 < rest.length() && isHexDigit (rest[i + 1]) && isHexDigit (rest[i + 2])))
            return false;

    return true;
}
} // namespace

bool ExternalOpener::isSafeWebAddress (const juce::String& address)
{
    if (address.isEmpty() || address.length() > maxAddressLength)
        return false;

    // Printable ASCII only, and nothing a shell or a quoting mistake could give meaning to.
    static const juce::String shellCharacters ("\"'`$\\;|<>(){}*^");

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p > '~' || shellCharacters.containsChar (*p))
            return false;

    int authorityStart = 0;

    if (address.startsWithIgnoreCase ("http://"))
        authorityStart = 7;
    else if (address.startsWithIgnoreCase ("https://"))
        authorityStart = 8;
    else
        return false;

    auto authorityEnd = address.indexOfAnyOf ("/?#", authorityStart);

    if (authorityEnd < 0)
        authorityEnd = address.length();

    return isAuthority (address.substring (authorityStart, authorityEnd))
           && isPathQueryAndFragment (address.substring (authorityEnd));
}

bool ExternalOpener::openWebAddress (const juce::String& address)
{
    if (! isSafeWebAddress (address))
        return false;

    return launch ({ openerProgram, address });
}

bool ExternalOpener::openFile (const juce::File& file)
{
    // Only handed to the desktop's opener, which picks an application by the file's type: a file
    // with its execute bit set is never run itself.
    if (! file.exists())
        return false;

    return launch ({ openerProgram, file.getFullPathName() });
}

void ExternalOpener::setLauncher (Launcher newLauncher)
{
    injectedLauncher() = std::move (newLauncher);
}

bool ExternalOpener::launch (const juce::StringArray& arguments)
{
    if (const auto& launcher = injectedLauncher())
        return launcher (arguments);

    return startChildProcess (arguments);
}
