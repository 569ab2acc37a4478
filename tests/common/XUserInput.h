#pragma once

struct _XDisplay;

/** The user's mouse and keyboard on the X display, through the X server's test extension (XTest):
    the server itself picks the window under the pointer for a click, and for a key the window
    with the keyboard focus (or the one under the pointer inside it), as for real input. The calls
    share one display connection of this process and return false when nothing could be sent. */
namespace XUserInput
{
/** Opens a connection to the X display, trying again for a moment while the server turns
    connections away (a virtual server accepts only a few at once); null when there is none. */
_XDisplay* openDisplay();

enum class Key { space, returnKey, tab, escape, up };

/** Moves the pointer to (x, y) of the window, then presses and releases the left button there. */
bool clickAt (unsigned long window, int x, int y);

/** Presses and releases a key. */
bool pressKey (Key key);

/** Presses and releases the keys of a text of lower-case letters, one after the other. */
bool type (const char* letters);

/** Moves the pointer to the bottom right corner of the screen, away from the test windows. */
bool parkPointer();

/** The window that has the keyboard focus: 0 for none, 1 for whichever window the pointer is
    in, else a window id. */
unsigned long inputFocus();

/** Whether the window is the other one or lies inside it. */
bool isInside (unsigned long window, unsigned long ancestor);
} // namespace XUserInput
