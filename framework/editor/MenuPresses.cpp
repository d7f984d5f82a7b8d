// JUCE's X11 declarations (its loaded Xlib symbols and its display) come with its header when
// this is defined first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/editor/MenuPresses.h"
#include "framework/editor/HostKeyboard.h"
#include "framework/editor/XErrorGuard.h"

#include <cstdint>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace tessary::menupresses
{

namespace
{

// The menu watched last. The generation tells a closing menu's callback whether its menu is
// still the one watched.
struct Watch
{
    juce::Component::SafePointer<juce::Component> owner;
    int generation = 0;
    bool open = false;
    // The X server's time once the menu had closed, when it could be read.
    std::optional<std::uint32_t> closedAt;
};

Watch& watched()
{
    static Watch watch;
    return watch;
}

#if JUCE_LINUX || JUCE_BSD

using juce::X11Symbols;

// JUCE hands an X event to its windows right after reading it through its table of Xlib
// functions, and a press reaches the component's mouseDown within that hand-over (nothing is
// read in between): the event read last is the one being handled. JUCE's MouseEvent::eventTime
// is the server's time moved by an offset JUCE fixes at its first event, which it does not tell.
// So the table's reader is wrapped to keep the last event's type and, for a press, its time.
// The table is this module's own JUCE's; a new table (JUCE opens its display anew after its last
// user has gone) is wrapped again at the next watched menu.
using ReadEvent = int (*) (::Display*, XEvent*);
ReadEvent juceReadEvent = nullptr;
int lastReadType = 0;
std::uint32_t lastReadPressTime = 0;

int readEvent (::Display* display, XEvent* event)
{
    const int result = juceReadEvent (display, event);
    lastReadType = event->type;
    if (event->type == ButtonPress)
        lastReadPressTime = (std::uint32_t) event->xbutton.time;
    return result;
}

void keepPressTimes()
{
    auto* symbols = X11Symbols::getInstanceWithoutCreating();
    if (symbols == nullptr || symbols->xNextEvent == &readEvent)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juceReadEvent = symbols->xNextEvent;
    symbols->xNextEvent = &readEvent;
}

std::optional<std::uint32_t> pressTime()
{
    auto* symbols = X11Symbols::getInstanceWithoutCreating();
    if (symbols == nullptr || symbols->xNextEvent != &readEvent || lastReadType != ButtonPress)
        return std::nullopt;
    return lastReadPressTime;
}

// Xlib's XCheckIfEvent in the libX11 that JUCE has loaded (JUCE's table lacks it).
using CheckIfEvent = int (*) (::Display*, XEvent*, int (*) (::Display*, XEvent*, XPointer), XPointer);

CheckIfEvent findCheckIfEvent()
{
    static const CheckIfEvent found = []
    {
        void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            return CheckIfEvent {};
        auto* f = reinterpret_cast<CheckIfEvent> (dlsym (library, "XCheckIfEvent"));
        dlclose (library); // JUCE's own handle keeps the library loaded as long as its display
        return f;
    }();
    return found;
}

struct Stamp
{
    ::Window window;
    ::Atom atom;
};

int isStamp (::Display*, XEvent* event, XPointer argument)
{
    const auto& stamp = *reinterpret_cast<const Stamp*> (argument);
    return event->type == PropertyNotify && event->xproperty.window == stamp.window
           && event->xproperty.atom == stamp.atom;
}

// The server's time now, the way X clients read it: a zero-length append to a property of one
// of our windows (JUCE's windows ask for property events), whose notice carries the time the
// server made the change at. One round trip; the notice is taken out of the queue.
std::optional<std::uint32_t> serverTime (juce::Component& component)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    auto* peer = component.getPeer();
    auto* checkIfEvent = findCheckIfEvent();
    if (display == nullptr || peer == nullptr || checkIfEvent == nullptr)
        return std::nullopt;

    xerrors::keepOwnErrorsFromHost();
    auto* x = X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    Stamp stamp { (::Window) peer->getNativeHandle(), x->xInternAtom (display, "_VX_TIMESTAMP", False) };
    if (stamp.window == 0 || stamp.atom == 0)
        return std::nullopt;
    const unsigned char nothing = 0;
    x->xChangeProperty (display, stamp.window, stamp.atom, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
    x->xSync (display, False); // the notice is in the queue once the server has answered
    XEvent event {};
    if (checkIfEvent (display, &event, isStamp, reinterpret_cast<XPointer> (&stamp)) == 0)
        return std::nullopt;
    return (std::uint32_t) event.xproperty.time;
}

#else

void keepPressTimes() {}
std::optional<std::uint32_t> pressTime() { return std::nullopt; }
std::optional<std::uint32_t> serverTime (juce::Component&) { return std::nullopt; }

#endif

void menuClosed (juce::Component::SafePointer<juce::Component> owner, int generation)
{
    auto& watch = watched();
    if (watch.generation != generation || owner == nullptr)
        return;
    watch.open = false;
    watch.closedAt = serverTime (*owner);
}

} // namespace

void watchMenu (juce::Component& owner)
{
    auto* menu = juce::Component::getCurrentlyModalComponent();
    if (menu == nullptr || ! hostkeyboard::isMenu (menu->getPeer()))
        return;

    keepPressTimes();
    auto& watch = watched();
    watch.owner = &owner;
    watch.open = true;
    watch.closedAt.reset();
    const int generation = ++watch.generation;
    juce::ModalComponentManager::getInstance()->attachCallback (
        menu, juce::ModalCallbackFunction::create (
                  [owner = juce::Component::SafePointer<juce::Component> (&owner), generation] (int)
                  { menuClosed (owner, generation); }));
}

bool isPressForClosedMenu (const juce::Component& owner)
{
    const auto& watch = watched();
    if (watch.owner.getComponent() != &owner)
        return false;
    // JUCE lets a press through once it has closed the menu for it, before the menu is finished.
    if (watch.open)
        return true;
    const auto press = pressTime();
    return press && watch.closedAt && (std::int32_t) (*press - *watch.closedAt) < 0;
}

} // namespace tessary::menupresses

namespace tessary
{

void MenuComboBox::showPopup()
{
    juce::ComboBox::showPopup();
    menupresses::watchMenu (*this);
}

void MenuComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (! menupresses::isPressForClosedMenu (*this))
        juce::ComboBox::mouseDown (e);
}

} // namespace tessary
