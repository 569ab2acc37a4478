/*
 * Runs a second copy of the test program with a pipe on its stdin and another on its stdout. The
 * parent keeps one end of each: send() writes to toChild, and readLine() collects from fromChild
 * into pending. Closing toChild tells the child that its input has ended, which is how both wait()
 * and the destructor ask it to finish. The reaped flag makes sure that the process is collected
 * only once, since its pid may be reused afterwards.
 */
#include "unit/helpers/TestChild.h"

#include "common/ChildRoles.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TestChild::TestChild (const std::string& role, const std::vector<std::string>& args)
{
    std::vector<std::string> words { "/proc/self/exe", ChildRoles::flag, role };
    words.insert (words.end(), args.begin(), args.end());

    // These pointers lead into words, which must not change until execv has used them. execv needs
    // the null at the end.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    // O_CLOEXEC closes the original ends at exec, while the dup2 copies stay open. Otherwise the
    // child would hold the write end of its own stdin and never see it end.
    int input[2], output[2];
    if (::pipe2 (input, O_CLOEXEC) != 0 || ::pipe2 (output, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe failed");

    // The program's own path, resolved before the fork: in the child only exec-safe calls remain.
    char self[4096] = {};
    // readlink adds no terminator, so one byte of the zeroed buffer is left over for it.
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    if (length <= 0)
        throw std::runtime_error ("cannot find the test program");

    pid = ::fork();
    if (pid < 0)
        throw std::runtime_error ("fork failed");

    if (pid == 0)
    {
        ::dup2 (input[0], STDIN_FILENO);
        ::dup2 (output[1], STDOUT_FILENO);
        ::execv (self, argv.data());
        ::_exit (126);
    }

    ::close (input[0]);
    ::close (output[1]);
    toChild = input[1];
    fromChild = output[0];
}

TestChild::~TestChild()
{
    if (toChild >= 0)
        ::close (toChild);
    toChild = -1;

    if (! reaped)
    {
        // 600 tries of 100 ms give the child about a minute.
        for (int i = 0; i < 600 && ! reaped; ++i)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
                reaped = true;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        if (! reaped)
            kill();
    }

    if (fromChild >= 0)
        ::close (fromChild);
}

bool TestChild::send (const std::string& line)
{
    if (toChild < 0)
        return false;

    const auto text = line + "\n";
    size_t done = 0;
    while (done < text.size())
    {
        // A pipe may take only part of the text, so the loop goes on from what was written.
        const auto written = ::write (toChild, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t> (written);
    }
    return true;
}

std::string TestChild::readLine()
{
    // One deadline covers the whole line, however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

    for (;;)
    {
        // One read can bring several lines. From "a\nb" this returns "a" and leaves "b" for the
        // next call.
        if (const auto end = pending.find ('\n'); end != std::string::npos)
        {
            auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            return line;
        }

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fromChild < 0)
            return {};

        pollfd waitFor { fromChild, POLLIN, 0 };
        const int ready = ::poll (&waitFor, 1, static_cast<int> (left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};

        char buffer[512];
        const auto got = ::read (fromChild, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // An unfinished last line stays in pending and is not returned.
        if (got <= 0)
            return {};

        pending.append (buffer, static_cast<size_t> (got));
    }
}

std::string TestChild::request (const std::string& line)
{
    return send (line) ? readLine() : std::string();
}

void TestChild::kill()
{
    if (reaped)
        return;

    ::kill (pid, SIGKILL);
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    reaped = true;
    exitCode = -1;
}

int TestChild::wait()
{
    // This has to come before the blocking waitpid, or a child that reads until its input ends
    // would never exit.
    if (toChild >= 0)
        ::close (toChild);
    toChild = -1;

    if (! reaped)
    {
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        reaped = true;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    return exitCode;
}
