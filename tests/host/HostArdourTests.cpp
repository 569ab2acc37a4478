// The built bundle in Ardour (Debian's ardour package), through its headless Lua session tool: a
// session saved with the user's changes comes back with them, whatever program was selected
// before the changes. Ardour selects the saved program before it restores the state on reopening,
// which is what this checks beyond JUCE's own hosting. And a mono track passes the sound: with
// strict I/O (Ardour's default for new tracks) Ardour asks the plug-in for a mono output, which
// its VST3 host of version 7.3 cannot feed to JUCE's VST3 client.
#include "common/TestEnvironment.h"
#include "parameters/ProcessorParameters.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
const juce::File luaSessionTool ("/usr/bin/ardour7-lua");
const juce::File vst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");
const juce::File scriptsFolder (KORVENDEL_ARDOUR_SCRIPTS);

struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    juce::String log;
};

/** Runs a program with its output going to a log file, waits at most the given time (then kills
    it) and returns its exit code and log. The child inherits the test's scratch environment. */
ChildResult runChild (std::vector<std::string> words, const juce::File& logFile, int timeoutSeconds)
{
    ChildResult result;
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto logPath = logFile.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    pid_t pid = -1;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
    {
        result.log = "could not start " + juce::String (words[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
    int status = 0;
    for (;;)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    result.exitCode = result.finished && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.log = logFile.loadFileAsString();
    if (! result.finished)
        result.log << "\n(killed after " << timeoutSeconds << " s)";
    return result;
}

juce::String environmentFolder (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}

/** The plug-in's values (normalised, by parameter index) and the output's levels (dB, by channel
    and frequency) as a session script wrote them; the mono track script adds the track's pin mode
    and the plug-in's channel counts on the track (-1 where a script wrote none). */
struct SessionReport
{
    std::map<int, double> values;
    std::map<std::pair<int, juce::String>, double> levels;
    int strictIO = -1;
    int insertInputs = -1;
    int insertOutputs = -1;
};

SessionReport readReport (const juce::File& file)
{
    SessionReport report;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        if (words.size() == 3 && words[0] == "value")
            report.values[words[1].getIntValue()] = words[2].getDoubleValue();
        else if (words.size() == 4 && words[0] == "level")
            report.levels[{ words[1].getIntValue(), words[2] }] = words[3].getDoubleValue();
        else if (words.size() == 2 && words[0] == "strict")
            report.strictIO = words[1].getIntValue();
        else if (words.size() == 3 && words[0] == "streams")
        {
            report.insertInputs = words[1].getIntValue();
            report.insertOutputs = words[2].getIntValue();
        }
    }
    return report;
}

/** Ardour with a scratch home: the built bundle in ~/.vst3, scanned into Ardour's cache, and the
    test tone generator among the user's Lua scripts. */
struct ScratchArdour
{
    juce::File home { environmentFolder ("HOME") };
    juce::File work { home.getChildFile ("ardour-test") };

    juce::String prepare()
    {
        if (! luaSessionTool.existsAsFile() || ! vst3Scanner.existsAsFile())
            return "Ardour's session tool is missing: `scripts/setup-deps.sh test` installs the ardour package";

        // Never the real home: the test main points HOME and the XDG folders at a scratch folder.
        const juce::File scratch (TestEnvironment::scratchRoot());
        if (scratch == juce::File() || ! home.isAChildOf (scratch))
            return "HOME is not in the scratch folder: " + home.getFullPathName();

        const auto runtime = environmentFolder ("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || ! juce::File (runtime).isDirectory())
            return "no private XDG_RUNTIME_DIR";

        work.createDirectory();
        const auto bundle = home.getChildFile (".vst3/Korvendel.vst3");
        bundle.getParentDirectory().createDirectory();
        if (! juce::File (KORVENDEL_VST3_BUNDLE).createSymbolicLink (bundle, true))
            return "cannot link the bundle into " + bundle.getFullPathName();

        auto config = environmentFolder ("XDG_CONFIG_HOME");
        const auto scripts = (config.isNotEmpty() ? juce::File (config) : home.getChildFile (".config"))
                                 .getChildFile ("ardour7/scripts");
        scripts.createDirectory();
        if (! scriptsFolder.getChildFile ("test_tone.lua").copyFileTo (scripts.getChildFile ("korvendel_test_tone.lua")))
            return "cannot install the test tone script";

        const auto scan = runChild ({ "/usr/bin/env", "LD_LIBRARY_PATH=/usr/lib/ardour7",
                                      vst3Scanner.getFullPathName().toStdString(), "-f",
                                      bundle.getFullPathName().toStdString() },
                                    work.getChildFile ("scan.log"), 30);
        if (scan.exitCode != 0)
            return "the scan failed:\n" + scan.log;

        return {};
    }

    ChildResult runScript (const juce::String& script, const std::vector<std::string>& args, const juce::String& logName)
    {
        // The scripts read the number of the plug-in's parameters from the environment.
        std::vector<std::string> words { "/usr/bin/env",
                                         "KORVENDEL_PARAMETER_COUNT=" + std::to_string (ProcessorParameters::numParameters),
                                         luaSessionTool.getFullPathName().toStdString(),
                                         scriptsFolder.getChildFile (script).getFullPathName().toStdString(),
                                         scriptsFolder.getChildFile ("session_tools.lua").getFullPathName().toStdString() };
        words.insert (words.end(), args.begin(), args.end());
        return runChild (words, work.getChildFile (logName), 60);
    }
};

/** Saves a session in which the user changed pitch 1 and the output level after selecting the
    program (0: none), reopens it in a new process and compares every value and the sound. */
void checkReopen (const char* name, int program)
{
    ScratchArdour ardour;
    const auto problem = ardour.prepare();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto session = ardour.work.getChildFile (name);
    const auto save = ardour.runScript ("save_session.lua", { session.getFullPathName().toStdString(), std::to_string (program) },
                                        "save.log");
    ASSERT_EQ (save.exitCode, 0) << save.log;

    const auto reopen = ardour.runScript ("reopen_session.lua", { session.getFullPathName().toStdString() }, "reopen.log");
    ASSERT_EQ (reopen.exitCode, 0) << reopen.log;

    const auto saved = readReport (session.getChildFile ("saved.txt"));
    const auto reopened = readReport (session.getChildFile ("reopened.txt"));
    ASSERT_EQ (saved.values.size(), static_cast<size_t> (ProcessorParameters::numParameters)) << save.log;
    ASSERT_EQ (reopened.values.size(), static_cast<size_t> (ProcessorParameters::numParameters)) << reopen.log;

    // The user's changes were in place when the session was saved.
    EXPECT_DOUBLE_EQ (saved.values.at (11), 1.0); // pitch1 at +1 octave
    EXPECT_DOUBLE_EQ (saved.values.at (2), 0.5);  // outLvl at 0 dB

    int differing = 0;
    for (const auto& [index, value] : saved.values)
    {
        const auto now = reopened.values.at (index);
        if (std::abs (now - value) > 1.0e-6)
            ++differing;
        EXPECT_NEAR (now, value, 1.0e-6) << name << ": parameter " << index;
    }
    EXPECT_EQ (differing, 0) << name;

    // The same sound: every component of the output that is clearly there keeps its level.
    ASSERT_EQ (saved.levels.size(), reopened.levels.size());
    int heard = 0;
    for (const auto& [where, level] : saved.levels)
    {
        const auto now = reopened.levels.at (where);
        heard += level > -40.0 ? 1 : 0;
        if (std::max (level, now) > -40.0)
        {
            EXPECT_NEAR (now, level, 1.0) << name << ": channel " << where.first << " at " << where.second << " Hz";
        }
    }
    EXPECT_GT (heard, 0) << name << ": the saved session is silent";
}

/** A mono track in the given pin mode ("default": what Ardour's configuration gives a new track),
    the plug-in with its default settings after the tone generator, and the track bounced. */
struct MonoTrackCase
{
    const char* name;
    const char* pins;
    int strictIO;      // the track's pin mode that the case must end up with
    int pluginOutputs; // the channels the track runs the plug-in with, and so the bounce has
};

/** The default settings pass the tone unchanged: every channel of the bounce carries it at the
    generator's level, 0.25 (-12.04 dBFS). */
void checkMonoTrack (const MonoTrackCase& c)
{
    ScratchArdour ardour;
    const auto problem = ardour.prepare();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto session = ardour.work.getChildFile (c.name);
    const auto run = ardour.runScript ("mono_track.lua", { session.getFullPathName().toStdString(), c.pins }, "mono.log");
    ASSERT_EQ (run.exitCode, 0) << run.log;

    const auto report = readReport (session.getChildFile ("mono.txt"));
    ASSERT_EQ (report.strictIO, c.strictIO) << c.name << ": the track's pin mode";
    EXPECT_EQ (report.insertInputs, 1) << c.name;
    ASSERT_EQ (report.insertOutputs, c.pluginOutputs) << c.name;

    const auto toneLevel = 20.0 * std::log10 (0.25);
    int channels = 0;
    for (const auto& [where, level] : report.levels)
    {
        if (where.second != "440.00")
            continue;
        ++channels;
        EXPECT_NEAR (level, toneLevel, 0.5) << c.name << ": the tone in channel " << where.first << "\n" << run.log;
    }
    EXPECT_EQ (channels, c.pluginOutputs) << c.name << ": channels in the bounce";
}
} // namespace

TEST (Ardour, ASessionSavedAfterSelectingProgram14ReopensWithTheUsersChanges)
{
    checkReopen ("program14", 14);
}

TEST (Ardour, ASessionSavedAfterSelectingProgram5ReopensWithTheUsersChanges)
{
    checkReopen ("program5", 5);
}

TEST (Ardour, ASessionSavedWithoutAProgramChangeReopensWithTheUsersChanges)
{
    checkReopen ("noProgram", 0);
}

TEST (Ardour, AMonoTrackPassesTheToneWithEitherPinMode)
{
    const MonoTrackCase cases[] = {
        // Ardour's configuration gives new tracks strict I/O: the plug-in runs with one output.
        { "monoDefault", "default", 1, 1 },
        { "monoFlexible", "flexible", 0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        checkMonoTrack (c);
    }
}
