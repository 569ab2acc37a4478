#pragma once

struct _XDisplay;

/** A host's window on the X display, laid out as GTK lays one out: a top-level window with a
    1 x 1 key window outside its area, which has the keyboard focus while the window is active,
    and a window inside it for a plug-in's window to be embedded in (what a host hands a VST3
    editor on Linux). Made and owned through a display connection of its own. */
class FakeHostWindow
{
public:
    FakeHostWindow (int width, int height);
    ~FakeHostWindow();

    bool isReady() const noexcept { return display != nullptr; }

    unsigned long getTopWindow() const noexcept { return top; }
    unsigned long getKeyWindow() const noexcept { return key; }
    unsigned long getEmbeddingWindow() const noexcept { return embedding; }

    /** Gives the keyboard focus to the key window, as the host's toolkit does when its window
        becomes the active one. */
    void focusKeyWindow();

    /** Gives the keyboard focus to the top-level window itself, as GTK does without a window
        manager: the X server then sends keys to the window under the pointer inside it. */
    void focusTopWindow();

    /** The key presses that reached the host's windows since the last call. */
    int takeKeyPresses();

private:
    _XDisplay* display = nullptr;
    unsigned long top = 0, key = 0, embedding = 0;

    FakeHostWindow (const FakeHostWindow&) = delete;
    FakeHostWindow& operator= (const FakeHostWindow&) = delete;
};
