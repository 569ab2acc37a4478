#pragma once

#include <juce_core/juce_core.h>

/** The folders the plug-in keeps its files in, in place of the Windows shell calls. */
struct SystemFolders
{
    /** The user's temp folder (TMPDIR, else /tmp). */
    static juce::File getTempFolder();

    /** A folder that only the current user can reach, for files shared by the user's running
        instances: $XDG_RUNTIME_DIR when it is a real folder of ours closed to others, else a
        folder of our own below the temp folder, created with mode 0700. The empty file when
        neither can be had safely (nothing may then be shared). */
    static juce::File getPrivateRuntimeFolder();

    /** The user's Documents folder (XDG_DOCUMENTS_DIR, else ~/Documents). */
    static juce::File getDocumentsFolder();

    /** True when path is a real folder (not a link) owned by the current user, reachable by
        nobody else. */
    static bool isPrivateFolder (const juce::File& folder);

    /** Creates folder with mode 0700 when it is missing; true when it then is a private folder. */
    static bool createPrivateFolder (const juce::File& folder);
};
