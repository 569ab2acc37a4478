#include "platform/HostKeyboardFocus.h"

// Xlib's own names (Font, Window, …) clash with the framework's: this file includes no JUCE header.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <vector>

namespace
{
// Errors raised while an ErrorTrap is in place; message thread only, as the class is.
int trappedErrors = 0;

int countTrappedError (Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}
} // namespace

/** libX11, loaded at run time, and our own display connection. */
struct HostKeyboardFocus::Connection
{
    ~Connection()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            dlclose (library);
    }

    /** Loads libX11; false when it or one of its functions is missing. */
    bool load()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        return library != nullptr && bind (openDisplay, "XOpenDisplay") && bind (closeDisplay, "XCloseDisplay")
               && bind (getInputFocus, "XGetInputFocus") && bind (setInputFocus, "XSetInputFocus")
               && bind (queryTree, "XQueryTree") && bind (getWindowAttributes, "XGetWindowAttributes")
               && bind (freeData, "XFree") && bind (sync, "XSync") && bind (setErrorHandler, "XSetErrorHandler");
    }

    bool connect (const std::string& displayName)
    {
        display = openDisplay (displayName.empty() ? nullptr : displayName.c_str());
        return display != nullptr;
    }

    /** Catches the X errors of the requests made while it exists (a window may vanish at any
        time), instead of handing them to whatever handler the host or the framework installed. */
    struct ErrorTrap
    {
        explicit ErrorTrap (Connection& c) : connection (c), errorsBefore (trappedErrors)
        {
            previous = connection.setErrorHandler (countTrappedError);
        }

        ~ErrorTrap()
        {
            connection.sync (connection.display, False);
            connection.setErrorHandler (previous);
        }

        /** Forgets the errors of the requests made so far. */
        void restart()
        {
            connection.sync (connection.display, False);
            errorsBefore = trappedErrors;
        }

        /** Whether a request since the start (or restart) failed. */
        bool caughtAny()
        {
            connection.sync (connection.display, False);
            return trappedErrors != errorsBefore;
        }

        Connection& connection;
        int errorsBefore;
        XErrorHandler previous = nullptr;

        ErrorTrap (const ErrorTrap&) = delete;
        ErrorTrap& operator= (const ErrorTrap&) = delete;
    };

    Window root() const { return DefaultRootWindow (display); }

    Window focus()
    {
        Window window = None;
        int revertTo = 0;
        getInputFocus (display, &window, &revertTo);
        return window;
    }

    bool isNoWindow (Window window) const { return window == None || window == PointerRoot || window == root(); }

    /** The window's parent: None for the root and for a window that no longer exists. */
    Window parentOf (Window window)
    {
        Window rootReturn = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (queryTree (display, window, &rootReturn, &parent, &children, &count) == 0)
            return None;
        if (children != nullptr)
            freeData (children);
        return parent;
    }

    std::vector<Window> childrenOf (Window window)
    {
        Window rootReturn = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        if (queryTree (display, window, &rootReturn, &parent, &children, &count) == 0)
            return found;
        if (children != nullptr)
        {
            found.assign (children, children + count);
            freeData (children);
        }
        return found;
    }

    bool isInside (Window window, Window ancestor)
    {
        for (; window != None; window = parentOf (window))
            if (window == ancestor)
                return true;
        return false;
    }

    /** The window below the root that holds this one (the window manager's frame, if any). */
    Window topLevelOf (Window window)
    {
        const auto rootWindow = root();
        for (auto parent = parentOf (window); parent != None; window = parent, parent = parentOf (window))
            if (parent == rootWindow)
                return window;
        return None;
    }

    /** Whether the window lies in the same top-level window as ours, but not inside ours: a
        window of the host's, not one of another program, nor one of our own menus or dialogs. */
    bool isHostWindowAround (Window window, Window ours)
    {
        const auto top = topLevelOf (window);
        return top != None && top == topLevelOf (ours) && ! isInside (window, ours);
    }

    bool isShown (Window window)
    {
        XWindowAttributes attributes {};
        return getWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    /** A toolkit's key window: 1 x 1, outside its parent's area (never seen, never under the
        pointer), shown, and some client takes key presses on it. GTK's is an ordinary window,
        JUCE's an input-only one. */
    bool isKeyWindow (Window window)
    {
        XWindowAttributes a {};
        return getWindowAttributes (display, window, &a) != 0 && a.map_state == IsViewable && a.width == 1
               && a.height == 1 && a.x + a.width + 2 * a.border_width <= 0 && a.y + a.height + 2 * a.border_width <= 0
               && (a.all_event_masks & KeyPressMask) != 0;
    }

    /** The key window nearest to ours among the children of the windows around ours. */
    Window keyWindowAround (Window ours)
    {
        const auto rootWindow = root();
        auto child = ours;
        for (auto ancestor = parentOf (ours); ancestor != None && ancestor != rootWindow;
             child = ancestor, ancestor = parentOf (ancestor))
            for (const auto candidate : childrenOf (ancestor))
                if (candidate != child && isKeyWindow (candidate))
                    return candidate;
        return None;
    }

    template <typename Function>
    bool bind (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (library, name));
        return function != nullptr;
    }

    void* library = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    int (*getInputFocus) (Display*, Window*, int*) = nullptr;
    int (*setInputFocus) (Display*, Window, int, Time) = nullptr;
    Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    int (*freeData) (void*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
};

HostKeyboardFocus::HostKeyboardFocus (std::string nameOfDisplay) : displayName (std::move (nameOfDisplay))
{
}

HostKeyboardFocus::~HostKeyboardFocus() = default;

HostKeyboardFocus::Connection* HostKeyboardFocus::getConnection()
{
    if (connection == nullptr)
    {
        connection = std::make_unique<Connection>();
        if (! connection->load())
            connectAttemptsLeft = 0;
    }

    // A busy X server may turn a connection away for a moment: a few later calls try again.
    if (connection->display == nullptr && connectAttemptsLeft > 0)
    {
        --connectAttemptsLeft;
        connection->connect (displayName);
    }

    return connection->display != nullptr ? connection.get() : nullptr;
}

void HostKeyboardFocus::noteFocusOutside (unsigned long ourWindow)
{
    auto* c = getConnection();
    if (c == nullptr || ourWindow == 0)
        return;

    Connection::ErrorTrap trap (*c);
    const auto focus = c->focus();
    if (c->isNoWindow (focus) || focus == notedWindow)
        return;

    if (c->isHostWindowAround (focus, static_cast<Window> (ourWindow)))
        notedWindow = focus;
}

unsigned long HostKeyboardFocus::handBack (unsigned long ourWindow)
{
    auto* c = getConnection();
    if (c == nullptr || ourWindow == 0)
        return 0;

    Connection::ErrorTrap trap (*c);
    const auto ours = static_cast<Window> (ourWindow);
    const auto parent = c->parentOf (ours);
    if (parent == None || parent == c->root())
        return 0;

    const auto focus = c->focus();
    if (! c->isNoWindow (focus) && ! c->isInside (focus, ours))
        return 0;

    Window target = None;
    if (notedWindow != 0 && c->isShown (notedWindow) && c->isHostWindowAround (notedWindow, ours))
        target = notedWindow;

    // A window around ours gets the keys only while the pointer is outside ours (the X server
    // sends them to the window under the pointer inside the focus window): a key window does better.
    if (target == None || c->isInside (ours, target))
        if (const auto keyWindow = c->keyWindowAround (ours); keyWindow != None)
            target = keyWindow;

    if (target == None && c->isShown (parent))
        target = parent;

    if (target == None)
        return 0;

    // Only an error of this request itself means that the focus did not move (the noted window
    // may have been gone when it was looked at).
    trap.restart();
    c->setInputFocus (c->display, target, RevertToParent, CurrentTime);
    return trap.caughtAny() ? 0 : target;
}
