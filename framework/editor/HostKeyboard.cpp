// JUCE's X11 declarations (its loaded Xlib symbols and its display) come with its own header
// when this is defined first; the calls below use JUCE's connection, since an X client can
// change only its own event selection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/editor/HostKeyboard.h"

namespace tessary::hostkeyboard
{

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

bool isInside (::Display* display, ::Window w, ::Window ancestor)
{
    ::Window root = 0;
    for (int depth = 0; w != 0 && depth < 64; ++depth)
    {
        if (w == ancestor)
            return true;
        w = parentOf (display, w, root);
        if (w == root)
            return false;
    }
    return false;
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
    if (isInside (e.display, focus, e.window))
        return true;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0
            && isInside (e.display, focus, (::Window) peer->getNativeHandle()))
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
    EmbeddedWindow e;
    if (! findEmbeddedWindow (component, e))
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    selectKeyEvents (e, false);
    if (holdsFocus (e, currentFocus (e)))
        X11Symbols::getInstance()->xSetInputFocus (e.display, hostTopLevel (e), RevertToParent, CurrentTime);
    X11Symbols::getInstance()->xFlush (e.display);
}

void claimForEditor (juce::Component& component)
{
    EmbeddedWindow e;
    if (! findEmbeddedWindow (component, e))
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    selectKeyEvents (e, true);
    if (! isInside (e.display, currentFocus (e), e.window))
        X11Symbols::getInstance()->xSetInputFocus (e.display, e.window, RevertToParent, CurrentTime);
    X11Symbols::getInstance()->xFlush (e.display);
}

#else

void releaseToHost (juce::Component&) {}
void claimForEditor (juce::Component&) {}

#endif

} // namespace tessary::hostkeyboard
