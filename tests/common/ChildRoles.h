#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** Roles that a test program can play as a child process of one of its own tests.

    A test starts the test program again with "--child-role NAME ARGS..."; main() hands such a run
    to the role registered under NAME before anything else starts, so the child keeps the scratch
    folders of the parent that it inherits. The role talks to its parent over stdin and stdout and
    its result is the process's exit code. */
namespace ChildRoles
{
using Role = std::function<int (const std::vector<std::string>& args)>;

inline std::map<std::string, Role>& registry()
{
    static std::map<std::string, Role> roles;
    return roles;
}

/** Registers a role while the program starts (use from a static object). */
struct Registration
{
    Registration (const std::string& name, Role role) { registry()[name] = std::move (role); }
};

inline constexpr const char* flag = "--child-role";

/** The exit code of the requested role, or nothing when this run is no child run. */
inline std::optional<int> runIfRequested (int argc, char** argv)
{
    if (argc < 3 || std::string (argv[1]) != flag)
        return std::nullopt;

    const auto found = registry().find (argv[2]);
    if (found == registry().end())
        return 127;

    return found->second (std::vector<std::string> (argv + 3, argv + argc));
}
} // namespace ChildRoles
