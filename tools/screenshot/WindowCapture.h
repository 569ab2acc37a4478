#pragma once

#include <cstdint>
#include <vector>

/** Reads what an X window shows on the screen, through a display connection of its own. Kept free
    of JUCE: Xlib's own names (Font, Window, …) clash with JUCE's. */
namespace WindowCapture
{
struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb; // row by row, 0xAARRGGBB, fully opaque
};

/** Installs an X error handler that carries on: under a bare X server without a window manager
    Xlib's default handler would end the process when JUCE sets a window property. */
void installTolerantErrorHandler();

/** Whether the window is mapped and all its ancestors are, so that it is on the screen. */
bool isViewable (unsigned long window);

/** The window's content as the screen shows it; empty when it cannot be read. */
Pixels capture (unsigned long window);
} // namespace WindowCapture
