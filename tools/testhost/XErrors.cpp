#include "testhost/XErrors.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>

// Xlib comes last: its macros (None, Status, KeyPress, ...) would clash with JUCE's names.
#include <X11/Xlib.h>

namespace vorlhost
{
namespace
{
std::atomic<int> survived { 0 };
XErrorHandler previousHandler = nullptr;

int handleXError (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
    {
        survived.fetch_add (1);
        std::fprintf (stderr, "X error survived: BadWindow (window 0x%lx vanished) in request %d\n",
                      (unsigned long) event->resourceid, (int) event->request_code);
        return 0;
    }
    return previousHandler != nullptr ? previousHandler (display, event) : 0;
}

// XSetErrorHandler of the process's libX11, the one JUCE loads too: the handler is global to it.
// libX11 stays loaded: it holds the handler.
decltype (&::XSetErrorHandler) setHandlerFunction()
{
    static const auto function = []() -> decltype (&::XSetErrorHandler)
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return nullptr;
        return reinterpret_cast<decltype (&::XSetErrorHandler)> (dlsym (x11, "XSetErrorHandler"));
    }();
    return function;
}
} // namespace

bool installXErrorHandler()
{
    static const bool installed = []
    {
        const auto setHandler = setHandlerFunction();
        if (setHandler == nullptr)
            return false;
        previousHandler = setHandler (handleXError);
        return true;
    }();
    return installed;
}

int survivedXErrors()
{
    return survived.load();
}

namespace detail
{
AnyFunction exchangeXErrorHandler (AnyFunction handler)
{
    const auto setHandler = setHandlerFunction();
    if (setHandler == nullptr)
        return nullptr;
    return reinterpret_cast<AnyFunction> (setHandler (reinterpret_cast<XErrorHandler> (handler)));
}

AnyFunction readXErrorHandler()
{
    const auto setHandler = setHandlerFunction();
    if (setHandler == nullptr)
        return nullptr;
    const auto current = setHandler (nullptr);
    setHandler (current);
    return reinterpret_cast<AnyFunction> (current);
}
} // namespace detail

} // namespace vorlhost
