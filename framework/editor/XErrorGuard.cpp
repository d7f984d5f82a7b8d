// JUCE's X11 declarations (its loaded Xlib symbols and its display) come with its header when
// this is defined first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/editor/XErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace tessary::xerrors
{

#if JUCE_LINUX || JUCE_BSD

namespace
{

// Xlib's per-connection hook for an error code (XESetWireToError, declared in Xlibint.h): Xlib
// calls it for each error of that code the connection receives, after its own bookkeeping for
// the failed request (the request's reply, an asynchronous reply's handler) and before the
// process-wide handler; an answer of False drops the error there. The last argument is the
// error as it came from the server.
using ErrorHook = int (*) (::Display*, XErrorEvent*, void*);
using SetErrorHook = ErrorHook (*) (::Display*, int, ErrorHook);

// Every error of the plug-in's connection is the plug-in's own: none goes on to the host.
int dropError (::Display*, XErrorEvent*, void*)
{
    return 0;
}

// The hook's setter in the libX11 that JUCE has loaded (nothing is loaded here).
SetErrorHook findSetErrorHook()
{
    void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    auto* set = reinterpret_cast<SetErrorHook> (dlsym (library, "XESetWireToError"));
    dlclose (library); // JUCE's own handle keeps the library loaded as long as its display
    return set;
}

// The display that has the hooks, until JUCE's shutdown; it was made after JUCE's window system,
// so it goes before the window system closes the display. The hooks stay with the display to
// the end: errors still arriving while it closes are the plug-in's too, and Xlib frees the hooks
// with the display, so nothing of them is left when the module may be unloaded.
struct HookedDisplay : public juce::DeletedAtShutdown
{
    explicit HookedDisplay (::Display* d) : display (d) {}

    ~HookedDisplay() override
    {
        if (instance == this)
            instance = nullptr;
    }

    ::Display* const display;
    static inline HookedDisplay* instance = nullptr;
};

} // namespace

void keepOwnErrorsFromHost()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr || (HookedDisplay::instance != nullptr && HookedDisplay::instance->display == display))
        return;

    auto* set = findSetErrorHook();
    if (set == nullptr)
        return;
    {
        // All at once for a JUCE thread that may be reading the connection (the setter takes the
        // connection's lock itself, which JUCE's lock lets this thread take again).
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Error codes are one byte; 0 is no error.
        for (int code = 1; code < 256; ++code)
            set (display, code, dropError);
    }
    delete HookedDisplay::instance;
    HookedDisplay::instance = new HookedDisplay (display);
}

#else

void keepOwnErrorsFromHost() {}

#endif

} // namespace tessary::xerrors
