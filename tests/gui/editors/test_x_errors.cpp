// The host's X error handler: a request about a window that no longer exists (another client's,
// gone between two requests) is survived; any other protocol error still ends the process.

#include "testhost/XErrors.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

// Xlib comes last: its macros would clash with JUCE's and GoogleTest's names.
#include <X11/Xlib.h>

namespace
{
struct Xlib
{
    Xlib()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        load ("XOpenDisplay", openDisplay);
        load ("XCloseDisplay", closeDisplay);
        load ("XQueryTree", queryTree);
        load ("XChangeProperty", changeProperty);
        load ("XDefaultRootWindow", rootWindow);
        load ("XSync", sync);
        load ("XFree", free);
        if (openDisplay != nullptr)
            display = openDisplay (nullptr);
    }

    ~Xlib()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            dlclose (library);
    }

    template <typename Fn>
    void load (const char* name, Fn& fn)
    {
        fn = reinterpret_cast<Fn> (dlsym (library, name));
    }

    // Asks for the children of a window and waits for the server's answer.
    void queryChildrenOf (Window window)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (queryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            free (children);
        sync (display, False);
    }

    void* library = nullptr;
    Display* display = nullptr;
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XQueryTree) queryTree = nullptr;
    decltype (&::XChangeProperty) changeProperty = nullptr;
    decltype (&::XDefaultRootWindow) rootWindow = nullptr;
    decltype (&::XSync) sync = nullptr;
    decltype (&::XFree) free = nullptr;
};

// An id no client has: the top of the resource-id space.
constexpr Window vanishedWindow = 0x1ffffffe;
} // namespace

TEST (HostXErrors, AVanishedWindowIsSurvivedAndOtherErrorsStayFatal)
{
    ASSERT_TRUE (vorlhost::installXErrorHandler());
    Xlib x;
    if (x.display == nullptr)
        GTEST_SKIP() << "no X display";

    const int before = vorlhost::survivedXErrors();
    x.queryChildrenOf (vanishedWindow);
    x.queryChildrenOf (vanishedWindow);
    EXPECT_EQ (vorlhost::survivedXErrors(), before + 2);

    // The process still talks to the server.
    x.queryChildrenOf (x.rootWindow (x.display));
    EXPECT_EQ (vorlhost::survivedXErrors(), before + 2);

    // A property with an atom that does not exist is a fault of the request itself.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            Xlib child;
            const unsigned char data[] = { 1 };
            child.changeProperty (child.display, child.rootWindow (child.display), (Atom) 0x1ffffff0, (Atom) 31, 8,
                                  PropModeReplace, data, 1);
            child.sync (child.display, False);
        },
        "BadAtom");
}
