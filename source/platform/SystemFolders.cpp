#include "platform/SystemFolders.h"

#include "utilities/SharedConstants.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

juce::File SystemFolders::getTempFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

bool SystemFolders::isPrivateFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    struct stat info {};
    // lstat looks at a link itself, not at its destination, so a link fails the folder test below.
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // Mode 0700 passes; 0750 fails because 0750 & 077 is 050, and 0600 fails because the owner
    // cannot enter the folder.
    return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0
        && (info.st_mode & S_IRWXU) == S_IRWXU;
}

bool SystemFolders::createPrivateFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    // mkdir fails on anything already at the path (also a planted link), which is then checked.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        return false;

    return isPrivateFolder (folder);
}

juce::File SystemFolders::getPrivateRuntimeFolder()
{
    // A relative path is ignored, as it would depend on the working directory.
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    {
        const juce::File folder (juce::String::fromUTF8 (runtime));
        if (isPrivateFolder (folder))
            return folder;
    }

    const auto temp = getTempFolder();
    if (temp == juce::File())
        return {};

    // The user id in the name keeps users who share one temp folder apart.
    const auto own = temp.getChildFile (juce::String (productName) + "-" + juce::String ((int) ::geteuid()));
    return createPrivateFolder (own) ? own : juce::File();
}

juce::File SystemFolders::getDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
