/*
 * Gives the test process a private folder tree and redirects its environment there.
 * setUpScratchFolders() fills root, which the other functions rely on.
 */
#include "common/TestEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

#ifndef KORVENDEL_TEST_ROOT
 #define KORVENDEL_TEST_ROOT ""
#endif

namespace TestEnvironment
{
namespace
{
// Stays empty until the folder really exists, which removeScratchFolders() takes as nothing to
// delete.
std::string root;

std::string makeSubfolder (const std::string& name)
{
    const auto path = root + "/" + name;
    std::filesystem::create_directories (path);
    return path;
}
} // namespace

void setUpScratchFolders()
{
    // An empty variable counts as unset, and the path compiled in is used instead.
    const char* fromEnvironment = std::getenv ("KORVENDEL_TEST_ROOT");
    std::string base = (fromEnvironment != nullptr && *fromEnvironment != 0) ? fromEnvironment
                                                                             : KORVENDEL_TEST_ROOT;
    if (base.empty())
        throw std::runtime_error ("no scratch root for the tests");

    std::filesystem::create_directories (base);
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, which afterwards
    // holds the real path.
    std::string pattern = base + "/run-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a scratch folder below " + base);

    root = pattern;

    const auto home = makeSubfolder ("home");
    const auto runtime = makeSubfolder ("runtime");
    // The XDG rules require a runtime folder that only its owner can access.
    std::filesystem::permissions (runtime, std::filesystem::perms::owner_all,
                                  std::filesystem::perm_options::replace);

    setenv ("HOME", home.c_str(), 1);
    setenv ("TMPDIR", makeSubfolder ("tmp").c_str(), 1);
    setenv ("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", makeSubfolder ("home/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", makeSubfolder ("home/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", makeSubfolder ("home/.cache").c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", makeSubfolder ("home/Documents").c_str(), 1);
    // Both spellings are set because programs differ in which they read.
    setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv ("no_proxy", "127.0.0.1,localhost", 1);
}

const std::string& scratchRoot()
{
    return root;
}

void removeScratchFolders()
{
    if (root.empty() || std::getenv ("KORVENDEL_KEEP_SCRATCH") != nullptr)
        return;

    // With an error code, remove_all reports a failed deletion without throwing, so cleanup cannot
    // change the test result.
    std::error_code ignored;
    std::filesystem::remove_all (root, ignored);
}
} // namespace TestEnvironment
