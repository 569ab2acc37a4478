// Kept apart from the JUCE sources: Xlib's own names (Font, Window, …) clash with JUCE's.
#include "common/TestEnvironment.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>

namespace
{
// Without a window manager some property requests fail harmlessly; report them only on request.
int logAndContinue (Display*, XErrorEvent* event)
{
    if (std::getenv ("KORVENDEL_LOG_X_ERRORS") != nullptr)
        std::fprintf (stderr, "X error ignored: code %d, request %d\n", event->error_code, event->request_code);
    return 0;
}
} // namespace

void TestEnvironment::installTolerantXErrorHandler()
{
    XSetErrorHandler (logAndContinue);
}
