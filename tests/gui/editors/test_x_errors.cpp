// The host's X error handler: a request about a window that no longer exists (another client's,
// gone between two requests) is survived; any other protocol error still ends the process.

#include "testhost/XErrors.h"
#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

// Xlib comes last: its macros would clash with JUCE's and GoogleTest's names.
#include <X11/Xlib.h>

namespace
{
// A connection of its own, for a request that is malformed in itself.
struct Xlib
{
    Xlib()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        load ("XOpenDisplay", openDisplay);
        load ("XCloseDisplay", closeDisplay);
        load ("XChangeProperty", changeProperty);
        load ("XDefaultRootWindow", rootWindow);
        load ("XSync", sync);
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

    void* library = nullptr;
    Display* display = nullptr;
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XChangeProperty) changeProperty = nullptr;
    decltype (&::XDefaultRootWindow) rootWindow = nullptr;
    decltype (&::XSync) sync = nullptr;
};
} // namespace

TEST (HostXErrors, AVanishedWindowIsSurvivedAndOtherErrorsStayFatal)
{
    ASSERT_TRUE (vorlhost::installXErrorHandler());
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    if (screen == nullptr)
        GTEST_SKIP() << error;

    const int before = vorlhost::survivedXErrors();
    screen->askAboutVanishedWindow();
    screen->askAboutVanishedWindow();
    EXPECT_EQ (vorlhost::survivedXErrors(), before + 2);

    // The process still talks to the server on that connection.
    EXPECT_FALSE (screen->getScreenArea().isEmpty());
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
