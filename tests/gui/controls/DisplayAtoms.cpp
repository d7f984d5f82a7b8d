// JUCE 7.0.5 looks the window-manager atoms up without creating them when it opens its display
// (at start-up, in main), and the first window of a process dies in Xlib when a bare virtual
// display lacks them. This suite's windows need them, so they are interned here, during static
// initialisation, before JUCE opens the display. libX11 is loaded at run time, as JUCE loads it.

#include <dlfcn.h>

#include <initializer_list>

namespace
{

bool internWindowManagerAtoms()
{
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);
    using CloseDisplay = int (*) (void*);

    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    const auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    bool done = false;
    if (openDisplay != nullptr && internAtom != nullptr && sync != nullptr && closeDisplay != nullptr)
    {
        if (void* display = openDisplay (nullptr))
        {
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                internAtom (display, name, 0);

            sync (display, 0);
            closeDisplay (display); // the display runs with -noreset, so the atoms stay
            done = true;
        }
    }

    dlclose (x11);
    return done;
}

[[maybe_unused]] const bool atomsInterned = internWindowManagerAtoms();

} // namespace
