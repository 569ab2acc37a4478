#include "platform/ExternalOpener.h"
#include "unit/helpers/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
const char* const goodAddresses[] = {
    "https://www.mervo-engineering.example.com",
    "https://www.mervo-engineering.example.com/",
    "http://www.mervo-engineering.example.com/download/Korvendel-1.1.0.zip",
    "https://www.mervo-engineering.example.com/download?version=1.1.0&platform=linux64#notes",
    "HTTPS://WWW.MERVO-ENGINEERING.EXAMPLE.COM/Path",
    "https://127.0.0.1:8443/x",
    "https://[::1]:8080/x",
    "https://example.com/a%20b%2F",
    "https://example.com/~user/a-b_c.d!e+f,g=h:i@j",
};

juce::String withCharacter (juce::juce_wchar c)
{
    return "https://example.com/a" + juce::String::charToString (c) + "b";
}

std::vector<juce::String> hostileAddresses()
{
    std::vector<juce::String> list {
        "", "www.example.com", "ftp://example.com/file", "file:///etc/passwd", "javascript:alert(1)",
        "data:text/html,<script>x</script>", "mailto:someone@example.com", "http:/example.com", "http:example.com",
        "https://example.com/$(touch /tmp/pwned)", "https://example.com/`id`", "https://example.com/${HOME}",
        "https://example.com/\"; rm -rf ~; \"", "https://example.com/a b", " https://example.com", "-https://example.com",
        "https://user:pass@example.com/", "https://good.example.com@evil.example.com/",
        "https://", "https:///path", "https://:80/", "https://exa_mple.com", "https://-example.com/", "https://example..com/",
        "https://example.com:0/", "https://example.com:99999/", "https://example.com:8a/", "https://example.com:/",
        "https://example.com/%zz", "https://example.com/%4", "https://example.com/#a#b", "https://example.com/[x]",
        "https://[::1", "https://[evil.example.com]/", "https://example.com/" + juce::String::repeatedString ("a", 3000),
        juce::String::fromUTF8 ("https://ex\xc3\xa4mple.com/"), juce::String::fromUTF8 ("https://example.com/\xe2\x80\xae" "fdp.exe"),
    };

    for (auto c : { '\n', '\r', '\t', '\x01', '\x7f', ';', '|', '<', '>', '\\', '\'', '{', '}', '(', ')', '*', '^', '$', '`', '"' })
        list.push_back (withCharacter ((juce::juce_wchar) (unsigned char) c));

    return list;
}

juce::StringArray argumentList (const juce::String& first, const juce::String& second)
{
    return juce::StringArray (first, second);
}

/** Replaces the launcher for one test and records what it was asked to start. */
struct RecordingLauncher
{
    RecordingLauncher()
    {
        ExternalOpener::setLauncher ([this] (const juce::StringArray& arguments)
        {
            launches.push_back (arguments);
            return succeed;
        });
    }

    ~RecordingLauncher() { ExternalOpener::setLauncher ({}); }

    std::vector<juce::StringArray> launches;
    bool succeed = true;
};
} // namespace

TEST (ExternalOpener, WellFormedWebAddressesAreOpenedWithAnArgumentList)
{
    for (const auto* address : goodAddresses)
    {
        RecordingLauncher launcher;

        EXPECT_TRUE (ExternalOpener::isSafeWebAddress (address)) << address;
        EXPECT_TRUE (ExternalOpener::openWebAddress (address)) << address;

        ASSERT_EQ (launcher.launches.size(), 1u) << address;
        EXPECT_EQ (launcher.launches[0], argumentList ("xdg-open", address)) << address;
    }
}

TEST (ExternalOpener, HostileOrMalformedAddressesAreNeverOpened)
{
    RecordingLauncher launcher;

    for (const auto& address : hostileAddresses())
    {
        EXPECT_FALSE (ExternalOpener::isSafeWebAddress (address)) << address;
        EXPECT_FALSE (ExternalOpener::openWebAddress (address)) << address;
    }

    EXPECT_TRUE (launcher.launches.empty());
}

TEST (ExternalOpener, AFailedStartIsReported)
{
    RecordingLauncher launcher;
    launcher.succeed = false;

    EXPECT_FALSE (ExternalOpener::openWebAddress (goodAddresses[0]));
    EXPECT_EQ (launcher.launches.size(), 1u);
}

TEST (ExternalOpener, FilesAreHandedToTheOpenerAndMissingOnesAreNot)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("opener-files");
    ASSERT_TRUE (folder.createDirectory());
    const auto guide = folder.getChildFile ("userguide.pdf");
    ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4"));

    RecordingLauncher launcher;

    EXPECT_TRUE (ExternalOpener::openFile (guide));
    EXPECT_TRUE (ExternalOpener::openFile (folder));
    EXPECT_FALSE (ExternalOpener::openFile (folder.getChildFile ("missing.pdf")));

    ASSERT_EQ (launcher.launches.size(), 2u);
    EXPECT_EQ (launcher.launches[0], argumentList ("xdg-open", guide.getFullPathName()));
    EXPECT_EQ (launcher.launches[1], argumentList ("xdg-open", folder.getFullPathName()));
}

namespace
{
/** Puts a stand-in "xdg-open" first on PATH that writes its argument count and arguments, one a
    line, to a log file; restores PATH afterwards. */
struct StandInOpener
{
    StandInOpener()
    {
        folder.deleteRecursively();
        folder.createDirectory();

        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "log='" + log.getFullPathName() + "'\n"
                                "printf '%s\\n' \"$#\" > \"$log.part\"\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log.part\"; done\n"
                                "mv \"$log.part\" \"$log\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~StandInOpener()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
    }

    /** The arguments the stand-in received, after waiting for it to run. */
    juce::StringArray receivedArguments()
    {
        if (! pumpMessagesUntil ([this] { return log.existsAsFile(); }, 10000))
            return {};

        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        log.deleteFile();
        return lines;
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("stand-in-opener") };
    juce::File log { folder.getChildFile ("arguments.log") };
    juce::String oldPath;
};
} // namespace

TEST (ExternalOpener, TheRealLauncherPassesAddressesAndPathsVerbatimWithoutAShell)
{
    StandInOpener opener;
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    const juce::String address ("https://www.mervo-engineering.example.com/download?a=1&b=2#notes");
    ASSERT_TRUE (ExternalOpener::openWebAddress (address));
    EXPECT_EQ (opener.receivedArguments().joinIntoString ("|"), "1|" + address);

    // A file name that a shell would turn into commands.
    const auto strange = opener.folder.getChildFile ("guide $(touch PWNED1) `touch PWNED2`; touch PWNED3 'q' \"d\".pdf");
    ASSERT_TRUE (strange.replaceWithText ("%PDF-1.4"));
    ASSERT_TRUE (ExternalOpener::openFile (strange));
    EXPECT_EQ (opener.receivedArguments().joinIntoString ("|"), "1|" + strange.getFullPathName());

    for (const auto* marker : { "PWNED1", "PWNED2", "PWNED3" })
    {
        EXPECT_FALSE (workingFolder.getChildFile (marker).exists()) << marker;
        EXPECT_FALSE (opener.folder.getChildFile (marker).exists()) << marker;
    }
}

TEST (ExternalOpener, AnExecutableFileIsOpenedNeverRun)
{
    StandInOpener opener;
    const auto marker = opener.folder.getChildFile ("ran");
    const auto program = opener.folder.getChildFile ("run-me.sh");
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));

    ASSERT_TRUE (ExternalOpener::openFile (program));
    EXPECT_EQ (opener.receivedArguments().joinIntoString ("|"), "1|" + program.getFullPathName());
    pumpMessagesFor (200);
    EXPECT_FALSE (marker.exists());
}
