#pragma once

#include <vector>

/** Looks at the X server's window tree through a connection of its own. */
namespace HostXWindows
{
struct WindowInfo
{
    int depth; // 1 for a child of the window asked about, 2 for a grandchild, …
    int width, height;
    bool viewable;
};

/** Every window below the given one, depth first. */
std::vector<WindowInfo> descendantsOf (unsigned long window);
} // namespace HostXWindows
