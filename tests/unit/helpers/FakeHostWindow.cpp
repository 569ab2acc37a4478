// Kept apart from the JUCE sources: Xlib's own names (Font, Window, …) clash with JUCE's.
#include "unit/helpers/FakeHostWindow.h"

#include "common/XUserInput.h"

#include <X11/Xlib.h>

FakeHostWindow::FakeHostWindow (int width, int height)
{
    display = XUserInput::openDisplay();
    if (display == nullptr)
        return;

    XSetWindowAttributes attributes {};
    attributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask;
    top = XCreateWindow (display, DefaultRootWindow (display), 40, 40, (unsigned int) width, (unsigned int) height, 0,
                         CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    // At -1, -1 with a size of 1 x 1 it covers only the pixel outside the parent's corner, so it
    // is never visible, yet once mapped it can hold the focus.
    key = XCreateSimpleWindow (display, top, -1, -1, 1, 1, 0, 0, 0);
    XSelectInput (display, key, KeyPressMask | KeyReleaseMask | FocusChangeMask);

    // With no events selected here, a key event that nothing inside this window takes propagates
    // up to the top window, whose mask selects it, and is counted there.
    attributes.event_mask = 0;
    embedding = XCreateWindow (display, top, 0, 0, (unsigned int) width, (unsigned int) height, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWEventMask, &attributes);

    // The focus can only go to a viewable window, which needs its parent mapped as well as itself.
    XMapWindow (display, key);
    XMapWindow (display, embedding);
    XMapWindow (display, top);
    XSync (display, False);
}

FakeHostWindow::~FakeHostWindow()
{
    if (display == nullptr)
        return;

    XDestroyWindow (display, top);
    XSync (display, False);
    XCloseDisplay (display);
}

void FakeHostWindow::focusKeyWindow()
{
    if (display == nullptr)
        return;

    XSetInputFocus (display, key, RevertToParent, CurrentTime);
    XSync (display, False);
}

void FakeHostWindow::focusTopWindow()
{
    if (display == nullptr)
        return;

    XSetInputFocus (display, top, RevertToParent, CurrentTime);
    XSync (display, False);
}

int FakeHostWindow::takeKeyPresses()
{
    if (display == nullptr)
        return 0;

    // The round trip brings events already sent by the server into the local queue before XPending
    // looks; releases and focus changes are drained uncounted.
    XSync (display, False);
    int presses = 0;
    while (XPending (display) > 0)
    {
        XEvent event {};
        XNextEvent (display, &event);
        if (event.type == KeyPress)
            ++presses;
    }
    return presses;
}
