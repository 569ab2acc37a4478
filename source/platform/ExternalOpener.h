#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens web addresses and files in the user's default applications, safely.

    Addresses and paths never reach a shell: they are handed to "xdg-open" as one element of an
    argument list. Web addresses are opened only when they are well-formed http or https addresses
    without control characters or shell metacharacters; files are never executed, only handed to
    the desktop's opener. Message thread. */
class ExternalOpener
{
public:
    /** Starts a program with an argument list (program first); true when it was started. */
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;

    /** True for a well-formed absolute http or https address: host and optional port, then an
        optional path, query and fragment; no user part, spaces, control characters, non-ASCII
        characters, shell metacharacters or broken percent escapes. */
    static bool isSafeWebAddress (const juce::String& address);

    /** Opens the address in the default browser when isSafeWebAddress allows it; false otherwise. */
    static bool openWebAddress (const juce::String& address);

    /** Opens an existing file or folder with the desktop's default application for its type;
        false when it does not exist. */
    static bool openFile (const juce::File& file);

    /** Replaces the way programs are started (tests); an empty function restores the default,
        which starts the program as a child process without a shell. */
    static void setLauncher (Launcher newLauncher);

    /** The program that opens addresses and files. */
    static constexpr const char* openerProgram = "xdg-open";

    static constexpr int maxAddressLength = 2048;

private:
    static bool launch (const juce::StringArray& arguments);
};
