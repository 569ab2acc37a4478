#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

/** A copy of the test program running one of its child roles (see common/ChildRoles.h), talked to
    line by line over its stdin and stdout. The child inherits the scratch folders of the test. */
class TestChild
{
public:
    TestChild (const std::string& role, const std::vector<std::string>& args);

    /** Closes the child's input and waits for it to end; kills it if it does not end in time. */
    ~TestChild();

    /** Sends one line; false when the child no longer reads. */
    bool send (const std::string& line);

    /** The child's next line without its line end; empty on end of output or after a minute. */
    std::string readLine();

    /** send, then readLine. */
    std::string request (const std::string& line);

    /** Kills the child at once (SIGKILL) and reaps it, as a crashing host would end. */
    void kill();

    /** Closes the child's input, waits for it to end and returns its exit code (-1 if killed). */
    int wait();

    pid_t getPid() const noexcept { return pid; }

private:
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string pending;
    bool reaped = false;
    int exitCode = -1;
};
