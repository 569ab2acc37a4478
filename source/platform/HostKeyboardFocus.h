#pragma once

#include <memory>
#include <string>

/** The X keyboard focus around a window of ours that a host has embedded in a window of its own.

    The framework's X11 windows take the keyboard focus on every mouse press in them; from then on
    the X server sends every key to the plug-in's window, and the host no longer sees its own
    shortcuts (Space for its transport). This class finds out where the focus is and gives it back
    to the host.

    It works through a display connection of its own, opened on first use (a few later calls try
    again if the server turned it away), with libX11 loaded at run time as the framework does, so
    the module still loads where there is no X at all. Every call does nothing when there is no
    display; none waits for anything but the X server's replies. Windows that vanish meanwhile
    raise X errors that are caught here, not reported. Window ids are X window ids (a peer's
    native handle). Message thread only. */
class HostKeyboardFocus
{
public:
    /** displayName: the X display to use; empty for the one that the environment names. */
    explicit HostKeyboardFocus (std::string displayName = {});
    ~HostKeyboardFocus();

    /** Notes the window that has the focus, when it is a window of the host's around ours (in the
        same top-level window, not inside ours), as the one to give the focus back to. Called when
        the pointer comes into our window: the framework takes the focus on the press that follows. */
    void noteFocusOutside (unsigned long ourWindow);

    /** If the focus is in our window (or below it), or with no window at all (after a window that
        had it was closed), gives it to the host, to the first of these:
        - the window noted last, while it is still shown inside the same top-level window as ours
          and is not inside ours, unless it is one of the windows around ours and the host has a
          key window (the X server sends the keys for a window around ours to the window under
          the pointer inside it, which would be ours again while the pointer is over it);
        - the host's key window: a 1 x 1 window outside its parent's area that takes key events,
          in one of the windows around ours (GTK and JUCE keep one in their top-level windows and
          give it the focus, so that keys reach them wherever the pointer is);
        - the window our window is embedded in.
        A window of ours that lies directly on the desktop has no host: nothing happens then, nor
        when the focus is with any other window. Returns the window given the focus, or 0. */
    unsigned long handBack (unsigned long ourWindow);

    /** The window noted last (0 before any). */
    unsigned long getNotedWindow() const noexcept { return notedWindow; }

private:
    struct Connection;

    Connection* getConnection();

    std::string displayName;
    std::unique_ptr<Connection> connection;
    int connectAttemptsLeft = 8;
    unsigned long notedWindow = 0;
};
