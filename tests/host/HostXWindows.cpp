// Kept apart from the JUCE sources: Xlib's own names (Font, Window, …) clash with JUCE's.
#include "host/HostXWindows.h"

#include <X11/Xlib.h>

namespace
{
void collect (Display* display, Window window, int depth, std::vector<HostXWindows::WindowInfo>& out)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0)
            out.push_back ({ depth, attributes.width, attributes.height, attributes.map_state == IsViewable });
        collect (display, children[i], depth + 1, out);
    }

    if (children != nullptr)
        XFree (children);
}
} // namespace

std::vector<HostXWindows::WindowInfo> HostXWindows::descendantsOf (unsigned long window)
{
    std::vector<WindowInfo> found;
    if (Display* display = XOpenDisplay (nullptr))
    {
        collect (display, (Window) window, 1, found);
        XCloseDisplay (display);
    }
    return found;
}
