// JUCE's X11 declarations (its loaded Xlib symbols and its display) come with its own header
// when this is defined first; the calls below use JUCE's connection, since an X client can
// change only its own event selection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/editor/HostKeyboard.h"
#include "framework/editor/XErrorGuard.h"

namespace tessary::hostkeyboard
{

bool isMenu (const juce::ComponentPeer* peer)
{
    return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0
           && (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresMouseClicks) == 0;
}

bool isMenuShowing()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i); isMenu (peer) && peer->getComponent().isVisible())
            return true;
    return false;
}

// Set while the editor keeps the keyboard for a menu, and then for the looks left in which it
// gives it back.
static const juce::Identifier keptForMenu ("vxKeyboardKeptForMenu");
constexpr int looksAfterMenu = 10;

bool isHandingBack (juce::Component& component)
{
    return component.getProperties().contains (keptForMenu);
}

#if JUCE_LINUX || JUCE_BSD

namespace
{

using juce::X11Symbols;

constexpr long keyEvents = KeyPressMask | KeyReleaseMask;

struct EmbeddedWindow
{
    ::Display* display = nullptr;
    ::Window window = 0;
    ::Window root = 0;
    ::Window parent = 0;
};

::Window parentOf (::Display* display, ::Window w, ::Window& root)
{
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (X11Symbols::getInstance()->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        X11Symbols::getInstance()->xFree (children);
    return parent;
}

// The component's own X window when a host has embedded it in a window of its own.
bool findEmbeddedWindow (juce::Component& component, EmbeddedWindow& result)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = component.getPeer();
    if (system == nullptr || peer == nullptr || system->getDisplay() == nullptr)
        return false;

    result.display = system->getDisplay();
    result.window = (::Window) peer->getNativeHandle();
    if (result.window == 0)
        return false;
    result.parent = parentOf (result.display, result.window, result.root);
    return result.parent != 0 && result.parent != result.root;
}

// Whether w is the window or one of its descendants. Only our own windows are asked about (the
// window that holds the focus may be another client's, and gone by the time it is asked about).
bool isWithin (::Display* display, ::Window w, ::Window ours, int depth = 0)
{
    if (w == ours)
        return true;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (depth >= 4 || X11Symbols::getInstance()->xQueryTree (display, ours, &root, &parent, &children, &count) == 0)
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && ! found; ++i)
        found = isWithin (display, w, children[i], depth + 1);
    if (children != nullptr)
        X11Symbols::getInstance()->xFree (children);
    return found;
}

// The host's top-level window around ours: the nearest ancestor a window manager knows as a
// client window (it carries WM_STATE), else the ancestor just under the root.
::Window hostTopLevel (const EmbeddedWindow& e)
{
    const auto wmState = X11Symbols::getInstance()->xInternAtom (e.display, "WM_STATE", True);
    ::Window w = e.parent;
    for (int depth = 0; w != 0 && depth < 64; ++depth)
    {
        if (wmState != 0)
        {
            ::Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const auto status = X11Symbols::getInstance()->xGetWindowProperty (e.display, w, wmState, 0, 0, False,
                                                                               AnyPropertyType, &type, &format, &items,
                                                                               &after, &data);
            if (data != nullptr)
                X11Symbols::getInstance()->xFree (data);
            if (status == Success && type != 0)
                return w;
        }
        ::Window root = 0;
        const auto parent = parentOf (e.display, w, root);
        if (parent == 0 || parent == root)
            return w;
        w = parent;
    }
    return e.parent;
}

// Whether the X focus lies in our window or in a window JUCE opened beside it for the editor
// (a popup menu: JUCE focuses it when it is clicked).
bool holdsFocus (const EmbeddedWindow& e, ::Window focus)
{
    if (focus == 0 || focus == PointerRoot)
        return false;
    if (isWithin (e.display, focus, e.window))
        return true;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            isMenu (peer) && isWithin (e.display, focus, (::Window) peer->getNativeHandle()))
            return true;
    return false;
}

// Adds the key events to our window's event selection, or takes them out.
void selectKeyEvents (const EmbeddedWindow& e, bool wanted)
{
    XWindowAttributes attributes {};
    if (X11Symbols::getInstance()->xGetWindowAttributes (e.display, e.window, &attributes) == 0)
        return;
    const long mask = attributes.your_event_mask;
    const long wantedMask = wanted ? (mask | keyEvents) : (mask & ~keyEvents);
    if (wantedMask != mask)
        X11Symbols::getInstance()->xSelectInput (e.display, e.window, wantedMask);
}

// The client window the window manager counts as active (0 for none or when it does not say).
::Window activeClient (const EmbeddedWindow& e)
{
    const auto atom = X11Symbols::getInstance()->xInternAtom (e.display, "_NET_ACTIVE_WINDOW", True);
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window active = 0;
    if (atom != 0
        && X11Symbols::getInstance()->xGetWindowProperty (e.display, e.root, atom, 0, 1, False, XA_WINDOW, &type,
                                                          &format, &items, &after, &data) == Success
        && data != nullptr && format == 32 && items == 1)
        active = (::Window) *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        X11Symbols::getInstance()->xFree (data);
    return active;
}

::Window currentFocus (const EmbeddedWindow& e)
{
    ::Window focus = 0;
    int revert = 0;
    X11Symbols::getInstance()->xGetInputFocus (e.display, &focus, &revert);
    return focus;
}

} // namespace

void releaseToHost (juce::Component& component)
{
    xerrors::keepOwnErrorsFromHost();
    EmbeddedWindow e;
    if (! findEmbeddedWindow (component, e))
        return;

    auto& properties = component.getProperties();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto focus = currentFocus (e);
    if (isMenuShowing())
    {
        // An open menu needs the keys (JUCE hands them to it from any of our windows), and JUCE
        // closes it as soon as the focus leaves our windows: the focus stays with us, or comes to
        // our window, until the menu has closed.
        properties.set (keptForMenu, looksAfterMenu);
        selectKeyEvents (e, true);
        if (! holdsFocus (e, focus))
            X11Symbols::getInstance()->xSetInputFocus (e.display, e.window, RevertToParent, CurrentTime);
    }
    else
    {
        auto looksLeft = (int) properties.getWithDefault (keptForMenu, 0);
        selectKeyEvents (e, false);
        if (holdsFocus (e, focus))
        {
            X11Symbols::getInstance()->xSetInputFocus (e.display, hostTopLevel (e), RevertToParent, CurrentTime);
        }
        else if (looksLeft > 0)
        {
            // A menu that closed with the focus (JUCE focuses a menu's window on a press) left it
            // to no one, and the window manager then counts no window as active, or it takes it
            // to a window of its own a little later; the host gets it back, at each look for a
            // while, unless the user has gone to another window meanwhile.
            const auto host = hostTopLevel (e);
            const auto active = activeClient (e);
            if (active == 0 || active == host)
            {
                if (focus != host)
                    X11Symbols::getInstance()->xSetInputFocus (e.display, host, RevertToParent, CurrentTime);
            }
            else
            {
                looksLeft = 0;
            }
        }
        if (--looksLeft > 0)
            properties.set (keptForMenu, looksLeft);
        else
            properties.remove (keptForMenu);
    }
    X11Symbols::getInstance()->xFlush (e.display);
}

void claimForEditor (juce::Component& component)
{
    component.getProperties().remove (keptForMenu); // the editor takes the keyboard now
    xerrors::keepOwnErrorsFromHost();
    EmbeddedWindow e;
    if (! findEmbeddedWindow (component, e))
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    selectKeyEvents (e, true);
    if (! isWithin (e.display, currentFocus (e), e.window))
        X11Symbols::getInstance()->xSetInputFocus (e.display, e.window, RevertToParent, CurrentTime);
    X11Symbols::getInstance()->xFlush (e.display);
}

#else

void releaseToHost (juce::Component&) {}
void claimForEditor (juce::Component&) {}

#endif

} // namespace tessary::hostkeyboard
