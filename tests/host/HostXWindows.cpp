// Kept apart from the JUCE sources: Xlib's own names (Font, Window, …) clash with JUCE's.
#include "host/HostXWindows.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
// Appends each window before its own descendants, and depth grows by one per level.
void collect (Display* display, Window window, int depth, std::vector<HostXWindows::WindowInfo>& out)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // XQueryTree returns zero on failure. That branch then adds nothing, and the rest of the walk
    // goes on.
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        // A window whose attributes can't be read is left out of the list, but its children are
        // still visited.
        if (XGetWindowAttributes (display, children[i], &attributes) != 0)
            out.push_back ({ (unsigned long) children[i], depth, attributes.width, attributes.height, attributes.map_state == IsViewable });
        collect (display, children[i], depth + 1, out);
    }

    // Xlib allocates the child list and the caller frees it; it is null when there are no
    // children.
    if (children != nullptr)
        XFree (children);
}
} // namespace

// The window asked about is not in the result, which starts with its children at depth 1. If no
// display can be opened, the result is empty.
std::vector<HostXWindows::WindowInfo> HostXWindows::descendantsOf (unsigned long window)
{
    std::vector<WindowInfo> found;
    if (Display* display = XUserInput::openDisplay())
    {
        collect (display, (Window) window, 1, found);
        XCloseDisplay (display);
    }
    return found;
}

bool HostXWindows::clickAt (unsigned long window, int x, int y)
{
    Display* display = XUserInput::openDisplay();
    if (display == nullptr)
        return false;

    int rootX = 0, rootY = 0;
    Window child = 0;
    // A button event carries its position twice, relative to the window and to the root, so the
    // root position is worked out here.
    XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

    bool sent = true;
    unsigned long time = 1000;
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        auto& button = event.xbutton;
        button.type = type;
        button.display = display;
        button.window = (Window) window;
        button.root = DefaultRootWindow (display);
        // Times must move forward: the press gets 1050 and the release 1100.
        button.time = time += 50;
        button.x = x;
        button.y = y;
        button.x_root = rootX;
        button.y_root = rootY;
        // The state field describes the buttons just before the event, so button 1 is held only in
        // the release.
        button.state = type == ButtonPress ? 0 : Button1Mask;
        button.button = Button1;
        button.same_screen = True;
        // With an empty event mask and no propagation, the event goes to the client that created
        // the window. The call stands before "&& sent" so that the release goes out even if the
        // press failed.
        sent = XSendEvent (display, (Window) window, False, 0, &event) != 0 && sent;
    }

    // XSendEvent only queues a request, so true means that both events were queued, not that the
    // client handled them.
    XFlush (display);
    XCloseDisplay (display);
    return sent;
}

bool HostXWindows::pressKey (unsigned long window, Key key)
{
    Display* display = XUserInput::openDisplay();
    if (display == nullptr)
        return false;

    // A key other than the four named here is sent as the up arrow.
    const KeySym symbol = key == Key::space       ? XK_space
                          : key == Key::returnKey ? XK_Return
                          : key == Key::tab       ? XK_Tab
                          : key == Key::escape    ? XK_Escape
                                                  : XK_Up;
    const auto keycode = XKeysymToKeycode (display, symbol);

    // Keycode 0 means that the keyboard map has no key for the symbol. The short-circuit below
    // then sends nothing, and a failed press also holds back the release.
    bool sent = keycode != 0;
    unsigned long time = 5000;
    for (const auto type : { KeyPress, KeyRelease })
    {
        XEvent event {};
        auto& k = event.xkey;
        k.type = type;
        k.display = display;
        k.window = (Window) window;
        k.root = DefaultRootWindow (display);
        k.time = time += 50;
        k.keycode = keycode;
        k.same_screen = True;
        sent = sent && XSendEvent (display, (Window) window, False, 0, &event) != 0;
    }

    XFlush (display);
    XCloseDisplay (display);
    return sent;
}

// Looks one level deep only, unlike descendantsOf, and keeps just viewable windows, so depth is
// always 1 and viewable always true.
std::vector<HostXWindows::WindowInfo> HostXWindows::desktopWindows()
{
    std::vector<WindowInfo> shown;
    if (Display* display = XUserInput::openDisplay())
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    shown.push_back ({ (unsigned long) children[i], 1, attributes.width, attributes.height, true });
            }
            if (children != nullptr)
                XFree (children);
        }
        XCloseDisplay (display);
    }
    return shown;
}
