#pragma once

#include "common/XUserInput.h"

#include <vector>

/** Looks at the X server's window tree through a connection of its own. */
namespace HostXWindows
{
struct WindowInfo
{
    unsigned long id;
    int depth; // 1 for a child of the window asked about, 2 for a grandchild, …
    int width, height;
    bool viewable;
};

/** Every window below the given one, depth first. */
std::vector<WindowInfo> descendantsOf (unsigned long window);

/** Sends a press and a release of the left mouse button at (x, y) of the window to the client
    that owns it, as the X server would deliver a click; false when nothing could be sent. */
bool clickAt (unsigned long window, int x, int y);

using Key = XUserInput::Key;

/** Sends a press and a release of a key to the client that owns the window, as the X server
    would deliver them to the window that has the keyboard; false when nothing could be sent. */
bool pressKey (unsigned long window, Key key);

/** The shown windows directly on the desktop (children of the root window). */
std::vector<WindowInfo> desktopWindows();
} // namespace HostXWindows
