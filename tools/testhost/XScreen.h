#pragma once

// The X display as a user's screen and pointer, for the test host's editor support: reads what
// is on the screen (a hosted editor draws into a child window of its own, so only the screen
// shows it) and moves and clicks the pointer through the XTEST extension, as a user's mouse
// does. libX11 and libXtst are loaded on first use; nothing here needs them at link time.
//
// Message thread only.

#include <juce_graphics/juce_graphics.h>

struct _XDisplay; // Xlib's Display

namespace vorlhost
{

class XScreen
{
public:
    // The shared connection to $DISPLAY, or null (with a reason) when there is none.
    static XScreen* get (juce::String& error);

    // Creates the window-manager atoms JUCE 7.0.5 looks up without creating (a bare Xvfb has
    // none, and JUCE's first window then dies with BadAtom). Call before JUCE opens a window;
    // the atoms live as long as this connection.
    void internWindowManagerAtoms();

    // The root window's size.
    juce::Rectangle<int> getScreenArea();

    // The pixels of an area of the screen (clipped to it), as an ARGB image; invalid when the
    // area lies off the screen.
    juce::Image grab (juce::Rectangle<int> screenArea);

    // Pointer input through XTEST; false when the extension is missing.
    bool hasPointerControl();
    bool movePointer (juce::Point<int> screenPosition);
    bool setButton (int button, bool down);
    // A key press and release through XTEST, by its X keysym name ("space", "5", "Return").
    bool pressKey (const char* keysymName);

    // The window that holds the X keyboard focus (0 for none, 1 for PointerRoot), and whether a
    // window is the other one or lies inside it.
    unsigned long getFocusWindow();
    bool isInside (unsigned long window, unsigned long ancestor);
    // A window's parent (0 when it cannot be read) and its number of child windows.
    unsigned long getParent (unsigned long window);
    int countChildren (unsigned long window);

    // A plain, mapped top-level window of the host's own at the given screen bounds (placed there
    // without a window manager's say), filled with the given colour: a parent for a plug-in's
    // embedded view. 0 when it cannot be made.
    unsigned long createWindow (juce::Rectangle<int> screenBounds, juce::Colour background);
    void resizeWindow (unsigned long window, int width, int height);
    void destroyWindow (unsigned long window);

    // Waits until the server has handled every request of this connection.
    void sync();

    // The connection itself, for an X error handler that tells its errors from other connections'.
    _XDisplay* getDisplay() const noexcept;

    // A request about a window that no client has (the top of the resource-id space), as one about
    // another client's window that has just gone: it fails with BadWindow on this connection, and
    // the process's X error handler has had the error when this returns.
    void askAboutVanishedWindow();

    ~XScreen();

private:
    XScreen() = default;
    bool open (juce::String& error);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace vorlhost
