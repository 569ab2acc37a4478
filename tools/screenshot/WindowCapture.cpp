/*
 * Copies a window's on-screen pixels into an ARGB buffer. The viewability check and the capture
 * each open and close their own display connection, so neither depends on the other. The error
 * handler is process-wide and must be in place first, or a failed request ends the process.
 */
#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// Xlib ignores the returned value; returning at all lets the failed call report failure to its
// caller.
int carryOn (Display*, XErrorEvent*)
{
    return 0;
}

/** Scales a colour channel that the visual's mask selects to 8 bits. */
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    // An empty mask has no set bit to stop the loop below.
    if (mask == 0)
        return 0;

    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;

    // Adding half the maximum rounds to nearest: mask 0xf800 gives shift 11 and maximum 31, so 16
    // becomes (4080 + 15) / 31 = 132.
    const unsigned long maximum = mask >> shift;
    return (std::uint32_t) ((((pixel & mask) >> shift) * 255 + maximum / 2) / maximum);
}
} // namespace

void WindowCapture::installTolerantErrorHandler()
{
    XSetErrorHandler (carryOn);
}

bool WindowCapture::isViewable (unsigned long window)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    const bool viewable = XGetWindowAttributes (display, (Window) window, &attributes) != 0
                          && attributes.map_state == IsViewable;
    XCloseDisplay (display);
    return viewable;
}

WindowCapture::Pixels WindowCapture::capture (unsigned long window)
{
    Pixels result;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return result;

    XSync (display, False);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, (Window) window, &attributes) != 0 && attributes.map_state == IsViewable)
    {
        // The window may be unmapped or shrunk since its attributes were read; a null image then
        // leaves the result empty.
        if (XImage* image = XGetImage (display, (Window) window, 0, 0, (unsigned int) attributes.width,
                                       (unsigned int) attributes.height, AllPlanes, ZPixmap))
        {
            result.width = attributes.width;
            result.height = attributes.height;
            result.argb.reserve ((size_t) result.width * (size_t) result.height);

            for (int y = 0; y < result.height; ++y)
                for (int x = 0; x < result.width; ++x)
                {
                    const unsigned long pixel = XGetPixel (image, x, y);
                    result.argb.push_back (0xff000000u | (channel (pixel, image->red_mask) << 16)
                                           | (channel (pixel, image->green_mask) << 8)
                                           | channel (pixel, image->blue_mask));
                }

            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return result;
}
