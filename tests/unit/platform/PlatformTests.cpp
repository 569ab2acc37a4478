/*
 * Checks the platform helpers against what the operating system itself reports: environment
 * variables for folders, lstat() for file modes, getpid() and an ended child for processes,
 * std::chrono for the clock. The folder tests work on state that outlives a single test, namely
 * XDG_RUNTIME_DIR and one fallback folder below the temp folder. A scoped object puts the variable
 * back, and removeFallbackFolder() clears the path where a test needs it free.
 */
#include "common/TestEnvironment.h"
#include "platform/AtomicFile.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemFolders.h"
#include "platform/WallClock.h"
#include "unit/helpers/TestChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Sets an environment variable for one test and puts the old value back afterwards. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
    {
        // getenv() returns a pointer into the environment, which the setenv() below may overwrite,
        // so the text is copied first.
        if (const char* old = std::getenv (name))
            previous = old, hadValue = true;

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        // hadValue keeps a variable that was unset apart from one that was set to an empty text.
        if (hadValue)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Just the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* name;
    std::string previous;
    bool hadValue = false;
};

juce::File scratch (const char* name)
{
    return juce::File (juce::String (TestEnvironment::scratchRoot())).getChildFile (name);
}

juce::File fallbackFolder()
{
    return SystemFolders::getTempFolder().getChildFile ("Korvendel-" + juce::String ((int) ::geteuid()));
}

// unlink() takes a link or a plain file, rmdir() an empty folder, and the call that does not fit
// fails without effect. Neither follows a link, so a link's target stays.
void removeFallbackFolder()
{
    ::unlink (fallbackFolder().getFullPathName().toRawUTF8());
    ::rmdir (fallbackFolder().getFullPathName().toRawUTF8());
}

mode_t modeOf (const juce::File& file)
{
    // lstat() describes a link itself, not its target. The zeroed struct yields mode 0 if the call
    // fails, which none of the checks accepts.
    struct stat info {};
    ::lstat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mode;
}
} // namespace

TEST (SystemFolders, TempAndDocumentsFollowTheEnvironment)
{
    EXPECT_EQ (SystemFolders::getTempFolder().getFullPathName(), juce::String (std::getenv ("TMPDIR")));
    EXPECT_EQ (SystemFolders::getDocumentsFolder().getFullPathName(), juce::String (std::getenv ("XDG_DOCUMENTS_DIR")));
}

TEST (SystemFolders, PrivateRuntimeFolderIsXdgRuntimeDirWhenItIsPrivate)
{
    EXPECT_EQ (SystemFolders::getPrivateRuntimeFolder().getFullPathName(), juce::String (std::getenv ("XDG_RUNTIME_DIR")));
}

TEST (SystemFolders, PrivateRuntimeFolderFallsBackToAFolderOfOursWithMode0700)
{
    struct Case { const char* what; std::function<void()> arrange; };
    const auto openRuntime = scratch ("runtime-open");
    ASSERT_TRUE (openRuntime.createDirectory());
    ::chmod (openRuntime.getFullPathName().toRawUTF8(), 0755);

    const Case cases[] = {
        { "unset", [] { ::unsetenv ("XDG_RUNTIME_DIR"); } },
        { "relative", [] { ::setenv ("XDG_RUNTIME_DIR", "runtime", 1); } },
        { "missing", [] { ::setenv ("XDG_RUNTIME_DIR", scratch ("no-such-folder").getFullPathName().toRawUTF8(), 1); } },
        { "open to others", [&] { ::setenv ("XDG_RUNTIME_DIR", openRuntime.getFullPathName().toRawUTF8(), 1); } },
    };

    // Sets the variable to the value it already has; the object is here for its destructor, which
    // undoes whatever the cases set.
    ScopedEnvironment restore ("XDG_RUNTIME_DIR", std::getenv ("XDG_RUNTIME_DIR"));
    for (const auto& c : cases)
    {
        c.arrange();
        // The folder is not removed between cases, so from the second one on it is already there
        // and must still be accepted.
        const auto folder = SystemFolders::getPrivateRuntimeFolder();
        EXPECT_EQ (folder, fallbackFolder()) << c.what;
        EXPECT_TRUE (S_ISDIR (modeOf (folder))) << c.what;
        EXPECT_EQ (modeOf (folder) & 0777, 0700u) << c.what;
    }
}

TEST (SystemFolders, FallbackThatIsNotOursIsRefused)
{
    ScopedEnvironment noRuntime ("XDG_RUNTIME_DIR", nullptr);
    removeFallbackFolder();
    // The target gets mode 0700, so that the link itself is the one reason left for a refusal.
    const auto target = scratch ("elsewhere");
    ASSERT_TRUE (target.createDirectory());
    ::chmod (target.getFullPathName().toRawUTF8(), 0700);

    struct Case { const char* what; std::function<void()> plant; };
    const Case cases[] = {
        { "a link to a folder", [&] { ASSERT_TRUE (target.createSymbolicLink (fallbackFolder(), true)); } },
        { "a plain file", [&] { ASSERT_TRUE (fallbackFolder().replaceWithText ("x")); } },
        { "a folder open to others", [&] {
              ASSERT_TRUE (fallbackFolder().createDirectory());
              ::chmod (fallbackFolder().getFullPathName().toRawUTF8(), 0777);
          } },
    };

    for (const auto& c : cases)
    {
        c.plant();
        // A refusal is reported as an empty File; the planted entry is not repaired or replaced.
        EXPECT_EQ (SystemFolders::getPrivateRuntimeFolder(), juce::File()) << c.what;
        removeFallbackFolder();
    }
}

TEST (ProcessInfo, OwnProcessRunsAndAnEndedOneDoesNot)
{
    EXPECT_EQ (ProcessInfo::getCurrentProcessId(), static_cast<juce::uint32> (::getpid()));
    EXPECT_TRUE (ProcessInfo::isProcessRunning (ProcessInfo::getCurrentProcessId()));

    juce::uint32 endedId = 0;
    {
        TestChild child ("no-such-role", {});
        // The id is read while the child object exists but asked about only after wait(): an ended
        // child that nobody has waited for still occupies its id.
        endedId = static_cast<juce::uint32> (child.getPid());
        EXPECT_EQ (child.wait(), 127);
    }
    EXPECT_FALSE (ProcessInfo::isProcessRunning (endedId));
}

TEST (ProcessInfo, IdsThatNameNoSingleProcessNeverRun)
{
    // kill() takes 0 as the caller's own process group. As signed 32-bit ids the other two are
    // negative, and 0xffffffff becomes -1, which addresses every process the caller may signal.
    for (juce::uint32 id : { 0u, 0x80000000u, 0xffffffffu })
        EXPECT_FALSE (ProcessInfo::isProcessRunning (id)) << id;
}

TEST (ProcessInfo, InitProcessCountsAsRunning)
{
    // Process 1 belongs to root: an ordinary user's kill() is answered with EPERM, which still
    // means that the process runs.
    EXPECT_TRUE (ProcessInfo::isProcessRunning (1));
}

TEST (WallClock, MillisecondsSince1970AgreeWithTheSystemClock)
{
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    const auto now = WallClock::nowMs();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();

    // One millisecond of tolerance on either side: with before at 1000, a result of 999 passes and
    // 998 fails.
    EXPECT_GE (now + 1, static_cast<juce::uint64> (before));
    EXPECT_LE (now, static_cast<juce::uint64> (after) + 1);
}

TEST (AtomicFile, ReplacesTheWholeContentAndKeepsTheMode)
{
    const auto folder = scratch ("atomic");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("target.txt");

    ASSERT_TRUE (AtomicFile::replaceContent (target, "first", 5));
    EXPECT_EQ (target.loadFileAsString(), "first");
    EXPECT_EQ (modeOf (target) & 0777, 0600u);

    ::chmod (target.getFullPathName().toRawUTF8(), 0640);
    ASSERT_TRUE (AtomicFile::replaceContent (target, "second, longer", 14));
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    EXPECT_EQ (modeOf (target) & 0777, 0640u);

    ASSERT_TRUE (AtomicFile::replaceContent (target, "", 0));
    // getSize() is also 0 for a missing file, so the count of one below proves that the emptied
    // target still exists too.
    EXPECT_EQ (target.getSize(), 0);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "temporary file left behind";
}

TEST (AtomicFile, FailsWithoutTouchingAnythingWhereItCannotWrite)
{
    const auto folder = scratch ("atomic-fail");
    ASSERT_TRUE (folder.createDirectory());
    const auto aFolder = folder.getChildFile ("a-folder");
    ASSERT_TRUE (aFolder.getChildFile ("inside").create());

    EXPECT_FALSE (AtomicFile::replaceContent (folder.getChildFile ("missing/target.txt"), "x", 1));
    EXPECT_FALSE (AtomicFile::replaceContent (aFolder, "x", 1));
    EXPECT_FALSE (AtomicFile::replaceContent (juce::File(), "x", 1));
    EXPECT_TRUE (aFolder.isDirectory());
    // Still just "a-folder": the failed calls created neither "missing" nor a temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
