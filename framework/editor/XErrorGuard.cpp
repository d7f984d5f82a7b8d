// JUCE's X11 declarations (its loaded Xlib symbols and its display) come with its header when
// this is defined first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/editor/XErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <atomic>
 #include <dlfcn.h>
#endif

namespace tessary::xerrors
{

#if JUCE_LINUX || JUCE_BSD

namespace
{

// Read by the handler on whichever thread met the error (Xlib calls it with that connection's
// lock held); written on the message thread.
std::atomic<::Display*> ownDisplay { nullptr };
std::atomic<XErrorHandler> previousHandler { nullptr };

int handleError (::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == ownDisplay.load())
        return 0;
    const auto previous = previousHandler.load();
    return previous != nullptr ? previous (display, event) : 0;
}

// Keeps this module loaded for the rest of the process: a handler installed after ours may
// still call ours as its previous one.
void keepModuleLoaded()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&handleError), &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Lives from the installation until JUCE's shutdown; it was made after JUCE's window system, so
// it goes before the window system closes the display.
struct Installation : public juce::DeletedAtShutdown
{
    explicit Installation (::Display* display)
    {
        ownDisplay = display;
        previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (handleError);
    }

    ~Installation() override
    {
        ownDisplay = nullptr;
        auto* x = juce::X11Symbols::getInstance();
        // Xlib tells which handler is installed only by replacing it.
        const auto current = x->xSetErrorHandler (previousHandler.load());
        if (current != handleError)
        {
            // Another handler came after ours: it stays, and ours stays callable.
            x->xSetErrorHandler (current);
            keepModuleLoaded();
        }
        else
        {
            previousHandler = nullptr;
        }
        if (instance == this)
            instance = nullptr;
    }

    static inline Installation* instance = nullptr;
};

} // namespace

void keepOwnErrorsFromHost()
{
    if (Installation::instance != nullptr)
        return;
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || system->getDisplay() == nullptr)
        return;
    Installation::instance = new Installation (system->getDisplay());
}

#else

void keepOwnErrorsFromHost() {}

#endif

} // namespace tessary::xerrors
