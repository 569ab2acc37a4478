// Handing the X keyboard focus back from an embedded window of ours to the host's windows around
// it, on plain X windows laid out as hosts lay them out. Kept apart from the JUCE sources: Xlib's
// own names (Font, Window, …) clash with JUCE's.
#include "common/XUserInput.h"
#include "platform/HostKeyboardFocus.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <iterator>
#include <map>

namespace
{
/** The windows of a host and of the plug-in, named by what they are. */
enum class Role
{
    nothing,     // no window: None as the focus, or 0 as a result
    pointerRoot, // the focus follows the pointer
    root,
    hostTop,     // the host's top-level window
    keyWindow,   // its 1 x 1 key window outside its area, as GTK and JUCE keep one
    hostField,   // a window of the host's beside ours
    socket,      // the host's window that ours is embedded in
    ours,        // our window, made by a connection of its own as the framework's would be
    oursChild,   // a window inside ours
    otherApp,    // another program's top-level window
    otherTop     // a second top-level window of the host's
};

const char* nameOf (Role role)
{
    switch (role)
    {
        case Role::nothing: return "nothing";
        case Role::pointerRoot: return "pointer root";
        case Role::root: return "root";
        case Role::hostTop: return "host's top-level window";
        case Role::keyWindow: return "host's key window";
        case Role::hostField: return "a window of the host's beside ours";
        case Role::socket: return "host's socket window";
        case Role::ours: return "our window";
        case Role::oursChild: return "a window inside ours";
        case Role::otherApp: return "another program's window";
        case Role::otherTop: return "another top-level window of the host";
    }
    return "?";
}

int errorsReported = 0;

int reportError (Display*, XErrorEvent*)
{
    ++errorsReported;
    return 0;
}

/** The host's key window: none, GTK's (an ordinary window) or JUCE's (an input-only one). */
enum class KeyWindow { none, gtk, juce };

/** A host's window with a key window (optional) and a socket window, our window embedded in the
    socket with a child of its own, and two more top-level windows. Two 1 x 1 windows in the
    host's window are no key windows: one lies inside its area, the other takes no keys. */
class HostLayout
{
public:
    explicit HostLayout (KeyWindow keyWindow, bool oursOnTheDesktop = false)
    {
        host = XUserInput::openDisplay();
        plugin = XUserInput::openDisplay();
        if (host == nullptr || plugin == nullptr)
            return;

        const auto rootWindow = DefaultRootWindow (host);
        windows[Role::root] = rootWindow;
        windows[Role::hostTop] = makeWindow (host, rootWindow, 0, 0, 600, 400, KeyPressMask);
        const long keyEvents = KeyPressMask | KeyReleaseMask | FocusChangeMask;
        if (keyWindow == KeyWindow::gtk)
            windows[Role::keyWindow] = makeWindow (host, windows[Role::hostTop], -1, -1, 1, 1, keyEvents);
        if (keyWindow == KeyWindow::juce)
        {
            XSetWindowAttributes attributes {};
            attributes.event_mask = keyEvents;
            windows[Role::keyWindow] = XCreateWindow (host, windows[Role::hostTop], -1, -1, 1, 1, 0, 0, InputOnly,
                                                      CopyFromParent, CWEventMask, &attributes);
            XMapWindow (host, windows[Role::keyWindow]);
        }
        makeWindow (host, windows[Role::hostTop], 0, 0, 1, 1, keyEvents);
        makeWindow (host, windows[Role::hostTop], -1, -1, 1, 1, FocusChangeMask);
        windows[Role::socket] = makeWindow (host, windows[Role::hostTop], 50, 50, 500, 300, 0);
        windows[Role::hostField] = makeWindow (host, windows[Role::hostTop], 0, 0, 40, 20, KeyPressMask);
        windows[Role::otherTop] = makeWindow (host, rootWindow, 700, 0, 200, 200, KeyPressMask);
        windows[Role::otherApp] = makeWindow (plugin, rootWindow, 0, 500, 200, 200, KeyPressMask);
        XSync (host, False);

        const auto ourParent = oursOnTheDesktop ? rootWindow : windows[Role::socket];
        windows[Role::ours] = makeWindow (plugin, ourParent, 0, 0, 500, 300, KeyPressMask | ButtonPressMask);
        windows[Role::oursChild] = makeWindow (plugin, windows[Role::ours], 10, 10, 100, 100, KeyPressMask);
        XSync (plugin, False);
    }

    ~HostLayout()
    {
        for (const auto role : { Role::ours, Role::otherApp, Role::hostTop, Role::otherTop })
            if (windows.count (role) != 0)
                destroy (role);
        if (plugin != nullptr)
            XCloseDisplay (plugin);
        if (host != nullptr)
            XCloseDisplay (host);
    }

    bool isReady() const { return host != nullptr && plugin != nullptr; }

    unsigned long operator[] (Role role) const
    {
        if (role == Role::nothing)
            return None;
        if (role == Role::pointerRoot)
            return PointerRoot;
        const auto found = windows.find (role);
        return found == windows.end() ? 0ul : found->second;
    }

    void focus (Role role)
    {
        XSetInputFocus (host, (*this)[role], RevertToParent, CurrentTime);
        XSync (host, False);
    }

    unsigned long focusWindow()
    {
        Window window = None;
        int revertTo = 0;
        XGetInputFocus (host, &window, &revertTo);
        return window;
    }

    Role roleOf (unsigned long window) const
    {
        for (const auto role : { Role::nothing, Role::pointerRoot })
            if (window == (*this)[role])
                return role;
        for (const auto& [role, id] : windows)
            if (id == window)
                return role;
        return Role::nothing;
    }

    /** Destroys a window with the windows inside it (and forgets them). */
    void destroy (Role role)
    {
        XDestroyWindow (role == Role::ours || role == Role::oursChild || role == Role::otherApp ? plugin : host,
                        windows[role]);
        XSync (host, False);
        XSync (plugin, False);
        for (auto i = windows.begin(); i != windows.end();)
            i = i->first != Role::root && ! exists (i->second) ? windows.erase (i) : std::next (i);
    }

private:
    bool exists (Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (host, window, &attributes) != 0;
    }

    static Window makeWindow (Display* display, Window parent, int x, int y, unsigned int w, unsigned int h, long events)
    {
        XSetWindowAttributes attributes {};
        attributes.event_mask = events;
        const auto window = XCreateWindow (display, parent, x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                           CWEventMask, &attributes);
        XMapWindow (display, window);
        return window;
    }

    Display* host = nullptr;
    Display* plugin = nullptr;
    std::map<Role, Window> windows;
};
} // namespace

TEST (HostKeyboardFocus, GivesTheFocusInOurWindowBackToTheHostsWindow)
{
    struct Case
    {
        const char* what;
        KeyWindow keyWindow;
        Role focusWhenNoted; // where the focus is when the pointer comes in (nothing: not noted)
        Role focusBefore;    // where it is when it is handed back
        Role expected;       // where it is afterwards
    };
    const auto gtk = KeyWindow::gtk, juce = KeyWindow::juce, none = KeyWindow::none;
    const Case cases[] = {
        { "to the window that had it before", gtk, Role::keyWindow, Role::ours, Role::keyWindow },
        { "to the noted window before the key window", gtk, Role::hostField, Role::ours, Role::hostField },
        { "to the noted window around ours without a key window", none, Role::hostTop, Role::ours, Role::hostTop },
        { "to the key window before a noted window around ours", gtk, Role::hostTop, Role::ours, Role::keyWindow },
        { "to GTK's key window when none was noted", gtk, Role::nothing, Role::ours, Role::keyWindow },
        { "to JUCE's key window when none was noted", juce, Role::nothing, Role::ours, Role::keyWindow },
        { "to the parent without a key window", none, Role::nothing, Role::ours, Role::socket },
        { "from a window inside ours", juce, Role::nothing, Role::oursChild, Role::keyWindow },
        { "when no window has it", gtk, Role::nothing, Role::nothing, Role::keyWindow },
        { "when it follows the pointer", gtk, Role::nothing, Role::pointerRoot, Role::keyWindow },
        { "when the root has it", none, Role::nothing, Role::root, Role::socket },
        { "never from another program", gtk, Role::keyWindow, Role::otherApp, Role::otherApp },
        { "never from the host", gtk, Role::nothing, Role::socket, Role::socket },
        { "never from another window of the host", gtk, Role::keyWindow, Role::otherTop, Role::otherTop },
        { "not to another program's window noted", gtk, Role::otherApp, Role::ours, Role::keyWindow },
        { "not to another top-level window noted", none, Role::otherTop, Role::ours, Role::socket },
        { "not to a window inside ours noted", none, Role::oursChild, Role::ours, Role::socket },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostLayout layout (c.keyWindow);
        ASSERT_TRUE (layout.isReady());

        HostKeyboardFocus hostFocus;
        if (c.focusWhenNoted != Role::nothing)
        {
            layout.focus (c.focusWhenNoted);
            hostFocus.noteFocusOutside (layout[Role::ours]);
        }

        layout.focus (c.focusBefore);
        const auto given = hostFocus.handBack (layout[Role::ours]);

        const auto after = layout.focusWindow();
        EXPECT_EQ (after, layout[c.expected]) << "the focus is with " << nameOf (layout.roleOf (after));
        EXPECT_EQ (given, c.expected == c.focusBefore ? 0ul : layout[c.expected]);
    }
}

TEST (HostKeyboardFocus, ANotedWindowThatIsGoneGivesWayToTheKeyWindowAndRaisesNoErrorElsewhere)
{
    HostLayout layout (KeyWindow::gtk);
    ASSERT_TRUE (layout.isReady());

    // A window of the host's has the focus when the pointer comes in, and goes away meanwhile.
    HostKeyboardFocus hostFocus;
    layout.focus (Role::hostField);
    hostFocus.noteFocusOutside (layout[Role::ours]);
    ASSERT_EQ (hostFocus.getNotedWindow(), layout[Role::hostField]);
    layout.focus (Role::ours);
    layout.destroy (Role::hostField);

    // The host's own error handler hears of none of the requests about the vanished window.
    errorsReported = 0;
    auto previousHandler = XSetErrorHandler (reportError);
    EXPECT_EQ (hostFocus.handBack (layout[Role::ours]), layout[Role::keyWindow]);
    XSetErrorHandler (previousHandler);
    EXPECT_EQ (errorsReported, 0);
    EXPECT_EQ (layout.focusWindow(), layout[Role::keyWindow]);

    // Nor of those about our own window once it is gone: nothing is handed back then.
    const auto ourGoneWindow = layout[Role::ours];
    layout.destroy (Role::ours);
    layout.focus (Role::nothing);
    previousHandler = XSetErrorHandler (reportError);
    EXPECT_EQ (hostFocus.handBack (ourGoneWindow), 0ul);
    XSetErrorHandler (previousHandler);
    EXPECT_EQ (errorsReported, 0);
    EXPECT_EQ (layout.focusWindow(), layout[Role::nothing]);
}

TEST (HostKeyboardFocus, AWindowOfOursOnTheDesktopHasNoHostToHandTheFocusTo)
{
    HostLayout layout (KeyWindow::gtk, true);
    ASSERT_TRUE (layout.isReady());

    HostKeyboardFocus hostFocus;
    layout.focus (Role::keyWindow);
    hostFocus.noteFocusOutside (layout[Role::ours]);
    layout.focus (Role::ours);
    EXPECT_EQ (hostFocus.handBack (layout[Role::ours]), 0ul);
    EXPECT_EQ (layout.focusWindow(), layout[Role::ours]);
}

TEST (HostKeyboardFocus, WithoutADisplayNothingHappens)
{
    HostLayout layout (KeyWindow::gtk);
    ASSERT_TRUE (layout.isReady());
    layout.focus (Role::ours);

    HostKeyboardFocus hostFocus ("unix:987"); // no X server there
    hostFocus.noteFocusOutside (layout[Role::ours]);
    EXPECT_EQ (hostFocus.getNotedWindow(), 0ul);
    EXPECT_EQ (hostFocus.handBack (layout[Role::ours]), 0ul);
    EXPECT_EQ (layout.focusWindow(), layout[Role::ours]);
}
