// Kept apart from the JUCE sources: Xlib's own names (Font, Window, …) clash with JUCE's.
#include "common/XUserInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace
{
KeySym symbolOf (XUserInput::Key key)
{
    switch (key)
    {
        case XUserInput::Key::space: return XK_space;
        case XUserInput::Key::returnKey: return XK_Return;
        case XUserInput::Key::tab: return XK_Tab;
        case XUserInput::Key::escape: return XK_Escape;
        case XUserInput::Key::up: return XK_Up;
    }
    // Reached only for a value outside the enumerators.
    return NoSymbol;
}

/** Presses and releases the key of a symbol. */
bool fakeKeyStroke (Display* display, KeySym symbol)
{
    // Key events carry keycodes, so the symbol goes through the server's current keyboard mapping.
    // Keycode 0 means that no key produces it, and nothing is sent.
    const auto keycode = XKeysymToKeycode (display, symbol);
    return keycode != 0 && XTestFakeKeyEvent (display, keycode, True, CurrentTime) != 0
           && XTestFakeKeyEvent (display, keycode, False, CurrentTime) != 0;
}

/** The connection that the calls share, opened on first use. */
Display* sharedDisplay()
{
    // Initialised once per process: a null result is kept too, so later calls fail at once instead
    // of repeating the wait in openDisplay().
    static Display* const display = XUserInput::openDisplay();
    return display;
}

/** Runs the input on the shared connection, if it has the test extension, and waits until the
    server has taken it in. */
template <typename Input>
bool withTestExtension (Input&& input)
{
    Display* display = sharedDisplay();
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The query comes first, so the input runs only when the server has the extension.
    const bool sent = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0 && input (display);
    // Requests may still sit in Xlib's buffer; this flushes them even when the input stopped
    // halfway. False keeps queued events.
    XSync (display, False);
    return sent;
}
} // namespace

bool XUserInput::clickAt (unsigned long window, int x, int y)
{
    // XTest moves the pointer in root coordinates: with the window's origin at (100, 50) on the
    // root, (10, 20) becomes (110, 70). The 50 is a delay in milliseconds before each button
    // event, so the press lasts a moment.
    return withTestExtension ([&] (Display* display) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        return XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child) != 0
               && XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime) != 0
               && XTestFakeButtonEvent (display, Button1, True, 50) != 0
               && XTestFakeButtonEvent (display, Button1, False, 50) != 0;
    });
}

bool XUserInput::pressKey (Key key)
{
    return withTestExtension ([&] (Display* display) { return fakeKeyStroke (display, symbolOf (key)); });
}

bool XUserInput::type (const char* letters)
{
    return withTestExtension ([&] (Display* display) {
        // The keysyms of a to z are consecutive: 'c' gives XK_a + 2. Another character ends the
        // loop with false, after the letters before it were typed.
        for (const char* c = letters; *c != 0; ++c)
            if (*c < 'a' || *c > 'z' || ! fakeKeyStroke (display, (KeySym) (XK_a + (*c - 'a'))))
                return false;
        return true;
    });
}

bool XUserInput::parkPointer()
{
    return withTestExtension ([] (Display* display) {
        const auto* screen = DefaultScreenOfDisplay (display);
        return XTestFakeMotionEvent (display, -1, WidthOfScreen (screen) - 1, HeightOfScreen (screen) - 1, CurrentTime) != 0;
    });
}

_XDisplay* XUserInput::openDisplay()
{
    // Up to 100 attempts with 10 ms pauses, so about a second of waiting before giving up.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (Display* display = XOpenDisplay (nullptr))
            return display;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return nullptr;
}

unsigned long XUserInput::inputFocus()
{
    // Without a connection the result is 0 as well, the same as for no focus.
    Display* display = sharedDisplay();
    if (display == nullptr)
        return 0;

    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    return (unsigned long) focus;
}

bool XUserInput::isInside (unsigned long window, unsigned long ancestor)
{
    Display* display = sharedDisplay();
    if (display == nullptr)
        return false;

    // Climbs from parent to parent; the root window's parent is 0, which ends the loop. Comparing
    // before climbing makes a window count as inside itself.
    for (Window w = (Window) window; w != 0;)
    {
        if (w == (Window) ancestor)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return false;
        // Xlib allocates the child list on each query, though only the parent is needed here.
        if (children != nullptr)
            XFree (children);
        w = parent;
    }
    return false;
}
