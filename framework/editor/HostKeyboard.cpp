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

// How the hand-back follows the window manager. A menu that closes with the X focus (JUCE
// focuses a menu's window on a press) leaves it to the root window, and the window manager then
// takes it somewhere, or nowhere, when it gets round to the events of the menu's window: openbox,
// finding no window to fall back to, gives it to a window of its own and counts no window as
// active. On a loaded machine that may come long after the host was given the keyboard, so no
// time is long enough to wait. Instead the window manager is asked a question that it answers
// in turn with everything else it is told (its frame extents for a window of ours, which it
// writes as a property of that window: _NET_REQUEST_FRAME_EXTENTS of the EWMH); once the answer
// has come, it has handled every focus change that the server made before the question, the
// closed menu's and the host's among them, and whatever it did about them has been done. The
// host is given the keyboard at each look where it lacks it, and the hand-back ends at the first
// answer to a question asked after the host last got it, if the host still has it then. It also
// ends when the window manager names another client as active (the user went there), when a
// text field of the editor takes the keyboard, and, for a window manager that never answers,
// after lookLimit looks. Without a window manager that answers such questions there is nothing
// to follow, and the focus is looked at countedLooks times.
struct HandBackSteps
{
    static constexpr int countedLooks = 10;
    static constexpr int lookLimit = 600;

    static ::Atom atom (::Display* display, const char* name)
    {
        return X11Symbols::getInstance()->xInternAtom (display, name, True);
    }

    // The first 32-bit item of a window's property of that type, or 0.
    static unsigned long firstItem (::Display* display, ::Window w, ::Atom property, ::Atom type)
    {
        ::Atom actualType = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (property != 0
            && X11Symbols::getInstance()->xGetWindowProperty (display, w, property, 0, 1, False, type, &actualType,
                                                              &format, &items, &after, &data) == Success
            && data != nullptr && format == 32 && items >= 1)
            value = *reinterpret_cast<unsigned long*> (data);
        if (data != nullptr)
            X11Symbols::getInstance()->xFree (data);
        return value;
    }

    // Whether a window manager is running that says it answers _NET_REQUEST_FRAME_EXTENTS: its
    // check window names itself (a stale property of one that has gone does not), and the
    // request is among those the root window lists as supported.
    static bool windowManagerAnswers (const EmbeddedWindow& e)
    {
        auto* x = X11Symbols::getInstance();
        const auto checkAtom = atom (e.display, "_NET_SUPPORTING_WM_CHECK");
        const auto check = firstItem (e.display, e.root, checkAtom, XA_WINDOW);
        if (check == 0 || firstItem (e.display, (::Window) check, checkAtom, XA_WINDOW) != check)
            return false;

        const auto request = atom (e.display, "_NET_REQUEST_FRAME_EXTENTS");
        const auto supported = atom (e.display, "_NET_SUPPORTED");
        if (request == 0 || supported == 0)
            return false;
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (x->xGetWindowProperty (e.display, e.root, supported, 0, 1024, False, XA_ATOM, &type, &format, &items,
                                   &after, &data) == Success
            && data != nullptr && format == 32)
        {
            const auto* atoms = reinterpret_cast<const unsigned long*> (data);
            for (unsigned long i = 0; i < items && ! found; ++i)
                found = atoms[i] == request;
        }
        if (data != nullptr)
            x->xFree (data);
        return found;
    }

    // Whether the focus lies on the host's top-level window or on one of its own inside it (the
    // way up from the focus passes the host's window before ours or the root).
    static bool isHosts (const EmbeddedWindow& e, ::Window host, ::Window focus)
    {
        auto w = focus;
        for (int depth = 0; w != 0 && w != PointerRoot && depth < 32; ++depth)
        {
            if (w == host)
                return true;
            ::Window root = 0;
            const auto parent = w == e.window ? 0 : parentOf (e.display, w, root);
            if (parent == 0 || w == root)
                return false;
            w = parent;
        }
        return false;
    }

    static void dropQuestion (HandBack& h)
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        if (h.question != 0 && system != nullptr && system->getDisplay() == h.display)
            X11Symbols::getInstance()->xDestroyWindow ((::Display*) h.display, (::Window) h.question);
        h.question = 0;
    }

    static void end (HandBack& h)
    {
        dropQuestion (h);
        h.phase = HandBack::Phase::idle;
        h.looks = 0;
    }

    // Asks the window manager for the frame extents of a new window of ours (never mapped: an
    // input-only window at the root) and lets go of the last question's window.
    static void ask (const EmbeddedWindow& e, HandBack& h)
    {
        dropQuestion (h);
        auto* x = X11Symbols::getInstance();
        XSetWindowAttributes attributes {};
        const auto w = x->xCreateWindow (e.display, e.root, -1, -1, 1, 1, 0, 0, InputOnly, nullptr, 0, &attributes);
        if (w == 0)
            return;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = atom (e.display, "_NET_REQUEST_FRAME_EXTENTS");
        event.xclient.format = 32;
        x->xSendEvent (e.display, e.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
        h.question = w;
        h.display = e.display;
        h.handedSinceQuestion = false;
    }

    static bool answered (const EmbeddedWindow& e, const HandBack& h)
    {
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const auto extents = atom (e.display, "_NET_FRAME_EXTENTS");
        const bool present = extents != 0
                             && X11Symbols::getInstance()->xGetWindowProperty (e.display, (::Window) h.question,
                                                                               extents, 0, 4, False, AnyPropertyType,
                                                                               &type, &format, &items, &after, &data)
                                    == Success
                             && type != 0;
        if (data != nullptr)
            X11Symbols::getInstance()->xFree (data);
        return present;
    }

    static void noteHandedToHost (HandBack& h) { h.handedSinceQuestion = true; }

    static void handToHost (const EmbeddedWindow& e, HandBack& h)
    {
        X11Symbols::getInstance()->xSetInputFocus (e.display, (::Window) h.host, RevertToParent, CurrentTime);
        noteHandedToHost (h);
    }

    // The editor keeps the keyboard for a menu that is showing.
    static void keepForMenu (HandBack& h)
    {
        dropQuestion (h);
        h.phase = HandBack::Phase::keptForMenu;
        h.looks = 0;
    }

    // A look after the menus have closed, the focus not with our windows.
    static void look (const EmbeddedWindow& e, HandBack& h)
    {
        if (h.phase == HandBack::Phase::keptForMenu)
        {
            h.host = hostTopLevel (e);
            h.phase = windowManagerAnswers (e) ? HandBack::Phase::following : HandBack::Phase::counting;
        }
        if (++h.looks > (h.phase == HandBack::Phase::counting ? countedLooks : lookLimit))
            return end (h);

        // The answer is read before the focus: whatever the window manager did before it answered
        // has been done by the time the server reads the focus.
        const bool caughtUp = h.question != 0 && answered (e, h);
        const auto active = activeClient (e);
        if (active != 0 && active != (::Window) h.host)
            return end (h); // the user went to another window
        const bool hostHasIt = isHosts (e, (::Window) h.host, currentFocus (e));

        if (h.phase == HandBack::Phase::counting)
        {
            if (! hostHasIt)
                handToHost (e, h);
            return;
        }
        if (caughtUp)
        {
            if (hostHasIt && ! h.handedSinceQuestion)
                return end (h);
            dropQuestion (h);
        }
        if (! hostHasIt)
            handToHost (e, h);
        if (h.question == 0)
            ask (e, h);
    }
};

HandBack::~HandBack()
{
    HandBackSteps::dropQuestion (*this);
}

void releaseToHost (juce::Component& component, HandBack& handBack)
{
    xerrors::keepOwnErrorsFromHost();
    EmbeddedWindow e;
    if (! findEmbeddedWindow (component, e))
        return HandBackSteps::end (handBack); // no host to hand the keyboard to (any more)

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto focus = currentFocus (e);
    if (isMenuShowing())
    {
        // An open menu needs the keys (JUCE hands them to it from any of our windows), and JUCE
        // closes it as soon as the focus leaves our windows: the focus stays with us, or comes to
        // our window, until the menu has closed.
        HandBackSteps::keepForMenu (handBack);
        selectKeyEvents (e, true);
        if (! holdsFocus (e, focus))
            X11Symbols::getInstance()->xSetInputFocus (e.display, e.window, RevertToParent, CurrentTime);
    }
    else
    {
        selectKeyEvents (e, false);
        if (holdsFocus (e, focus))
        {
            X11Symbols::getInstance()->xSetInputFocus (e.display, hostTopLevel (e), RevertToParent, CurrentTime);
            HandBackSteps::noteHandedToHost (handBack);
        }
        if (handBack.isActive())
            HandBackSteps::look (e, handBack);
    }
    X11Symbols::getInstance()->xFlush (e.display);
}

void claimForEditor (juce::Component& component, HandBack& handBack)
{
    HandBackSteps::end (handBack); // the editor takes the keyboard now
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

HandBack::~HandBack() = default;
void releaseToHost (juce::Component&, HandBack&) {}
void claimForEditor (juce::Component&, HandBack&) {}

#endif

} // namespace tessary::hostkeyboard
