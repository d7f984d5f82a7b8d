/*
 * Opens one X connection for the whole process, loading libX11 and, when present, libXtst at run
 * time, and keeps each X function it uses as a pointer in Impl. get() builds the single XScreen
 * once, and open() fills Impl; a failed open leaves no connection and one fixed reason that every
 * later call receives. The other members call through those pointers, and most end with sync(), so
 * the server has acted, and any X error has reached the process's handler, before they return.
 * Pointer and key input work only when libXtst loads and the server reports the XTEST extension.
 */
#include "testhost/XScreen.h"

#include <dlfcn.h>

// Xlib comes last: its macros (None, Status, KeyPress, ...) would clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vorlhost
{

// Filled only by open(); every member function except the destructor assumes open() succeeded,
// which get() guarantees by handing out only a successfully opened XScreen.
struct XScreen::Impl
{
    // Handles from dlopen; the destructor closes them.
    void* x11 = nullptr;
    void* xtst = nullptr;
    Display* display = nullptr;

    // Function pointers looked up by name in libX11, so the test host does not need the library at
    // link time.
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XInternAtom) internAtom = nullptr;
    decltype (&::XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype (&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype (&::XGetImage) getImage = nullptr;
    decltype (&::XSync) syncDisplay = nullptr;
    decltype (&::XCreateWindow) createWindow = nullptr;
    decltype (&::XMapRaised) mapRaised = nullptr;
    decltype (&::XResizeWindow) resizeWindow = nullptr;
    decltype (&::XDestroyWindow) destroyWindow = nullptr;
    decltype (&::XGetInputFocus) getInputFocus = nullptr;
    decltype (&::XQueryTree) queryTree = nullptr;
    decltype (&::XFree) freeData = nullptr;
    decltype (&::XStringToKeysym) stringToKeysym = nullptr;
    decltype (&::XKeysymToKeycode) keysymToKeycode = nullptr;

    using FakeMotion = int (*) (Display*, int screen, int x, int y, unsigned long delay);
    using FakeButton = int (*) (Display*, unsigned int button, int isPress, unsigned long delay);
    using FakeKey = int (*) (Display*, unsigned int keycode, int isPress, unsigned long delay);
    using QueryExtension = int (*) (Display*, int*, int*, int*, int*);
    // Looked up in libXtst; they are used only while pointerControl is true.
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    FakeKey fakeKey = nullptr;
    // True only when libXtst loaded, all four of its functions were found and the server answered
    // the extension query.
    bool pointerControl = false;

    ~Impl()
    {
        // The display is closed before libX11 is unloaded, because closeDisplay points into that
        // library.
        if (display != nullptr && closeDisplay != nullptr)
            closeDisplay (display);
        if (xtst != nullptr)
            dlclose (xtst);
        if (x11 != nullptr)
            dlclose (x11);
    }
};

namespace
{
// Stores the dlsym result, cast to the pointer's own type, in fn; false when the symbol is
// missing, so a chain of && calls stops at the first gap.
template <typename Fn>
bool load (void* library, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn> (dlsym (library, name));
    return fn != nullptr;
}
} // namespace

XScreen* XScreen::get (juce::String& error)
{
    // These statics make the connection a single attempt per process: with no DISPLAY, the first
    // call fails, and every later call returns null with the same reason without trying again.
    static std::unique_ptr<XScreen> shared;
    static juce::String failure;
    static bool tried = false;

    if (! tried)
    {
        tried = true;
        // When open fails, this object is destroyed at the end of the block, and its Impl
        // destructor unloads whatever open() had loaded.
        std::unique_ptr<XScreen> screen (new XScreen());
        if (screen->open (failure))
            shared = std::move (screen);
    }

    if (shared == nullptr)
        error = failure;
    return shared.get();
}

XScreen::~XScreen() = default;

bool XScreen::open (juce::String& error)
{
    impl = std::make_unique<Impl>();
    auto& x = *impl;

    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so every lookup goes
    // through dlsym on this handle.
    x.x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x.x11 == nullptr)
    {
        error = "libX11.so.6 could not be loaded";
        return false;
    }

    // All sixteen libX11 functions are required; one missing symbol fails the open.
    if (! (load (x.x11, "XOpenDisplay", x.openDisplay) && load (x.x11, "XCloseDisplay", x.closeDisplay)
           && load (x.x11, "XInternAtom", x.internAtom) && load (x.x11, "XDefaultRootWindow", x.defaultRootWindow)
           && load (x.x11, "XGetWindowAttributes", x.getWindowAttributes) && load (x.x11, "XGetImage", x.getImage)
           && load (x.x11, "XSync", x.syncDisplay) && load (x.x11, "XCreateWindow", x.createWindow)
           && load (x.x11, "XMapRaised", x.mapRaised) && load (x.x11, "XResizeWindow", x.resizeWindow)
           && load (x.x11, "XDestroyWindow", x.destroyWindow) && load (x.x11, "XGetInputFocus", x.getInputFocus)
           && load (x.x11, "XQueryTree", x.queryTree) && load (x.x11, "XFree", x.freeData)
           && load (x.x11, "XStringToKeysym", x.stringToKeysym) && load (x.x11, "XKeysymToKeycode", x.keysymToKeycode)))
    {
        error = "libX11.so.6 lacks a function the test host needs";
        return false;
    }

    // A null name makes Xlib use the DISPLAY environment variable.
    x.display = x.openDisplay (nullptr);
    if (x.display == nullptr)
    {
        error = "no X display (is DISPLAY set? run under scripts/xvfb-run.sh)";
        return false;
    }

    // libXtst is optional: without it, or without its functions, open still succeeds, and only
    // pointer and key input are unavailable.
    x.xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    Impl::QueryExtension query = nullptr;
    if (x.xtst != nullptr && load (x.xtst, "XTestFakeMotionEvent", x.fakeMotion)
        && load (x.xtst, "XTestFakeButtonEvent", x.fakeButton) && load (x.xtst, "XTestFakeKeyEvent", x.fakeKey)
        && load (x.xtst, "XTestQueryExtension", query))
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // The library alone is not enough; the server must also report XTEST, which a nonzero
        // answer confirms.
        x.pointerControl = query (x.display, &eventBase, &errorBase, &major, &minor) != 0;
    }
    return true;
}

void XScreen::internWindowManagerAtoms()
{
    // Passing False for only_if_exists makes the server create any of these atoms it does not have
    // yet.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        impl->internAtom (impl->display, name, False);
    sync();
}

juce::Rectangle<int> XScreen::getScreenArea()
{
    XWindowAttributes attributes {};
    // A failed query yields an empty rectangle, which makes grab return an invalid image.
    if (impl->getWindowAttributes (impl->display, impl->defaultRootWindow (impl->display), &attributes) == 0)
        return {};
    return { 0, 0, attributes.width, attributes.height };
}

juce::Image XScreen::grab (juce::Rectangle<int> screenArea)
{
    // Clipping example: on a 1920 x 1080 screen, the area (-10, -10, 100, 100) becomes (0, 0, 90,
    // 90).
    const auto area = screenArea.getIntersection (getScreenArea());
    if (area.isEmpty())
        return {};

    // Waits until this connection's earlier requests, such as mapping a window, have been handled
    // before the pixels are read.
    sync();
    XImage* image = impl->getImage (impl->display, impl->defaultRootWindow (impl->display), area.getX(), area.getY(),
                                    (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    juce::Image result (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
        // Fast path for 32-bit little-endian pixels whose masks put red, green and blue in the low
        // three bytes: each row is copied word by word.
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst
                            && image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
        for (int y = 0; y < area.getHeight(); ++y)
        {
            auto* dest = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
            if (direct)
            {
                const auto* src = reinterpret_cast<const juce::uint32*> (image->data + (size_t) y * (size_t) image->bytes_per_line);
                // The pixel's top byte is dropped and alpha is forced to opaque, since a screen
                // image has no alpha.
                for (int i = 0; i < area.getWidth(); ++i)
                    dest[i] = 0xff000000u | (src[i] & 0x00ffffffu);
            }
            else
            {
                for (int i = 0; i < area.getWidth(); ++i)
                {
                    // XGetPixel and XDestroyImage come from Xutil.h as macros that call through
                    // the image's own function table, so they need no dlsym.
                    const auto pixel = XGetPixel (image, i, y);
                    // The fixed shifts of 16 and 8 take each channel's 8 bits from the same
                    // positions the fast path uses.
                    const auto r = (juce::uint32) ((pixel & image->red_mask) >> 16) & 0xffu;
                    const auto g = (juce::uint32) ((pixel & image->green_mask) >> 8) & 0xffu;
                    const auto b = (juce::uint32) (pixel & image->blue_mask) & 0xffu;
                    dest[i] = 0xff000000u | (r << 16) | (g << 8) | b;
                }
            }
        }
    }
    // Frees the XImage and its pixel data once they have been copied into the JUCE image.
    XDestroyImage (image);
    return result;
}

bool XScreen::hasPointerControl()
{
    return impl->pointerControl;
}

bool XScreen::movePointer (juce::Point<int> p)
{
    if (! impl->pointerControl)
        return false;
    // Screen -1 means the current screen, and a delay of 0 sends the event at once.
    impl->fakeMotion (impl->display, -1, p.x, p.y, 0);
    sync();
    return true;
}

bool XScreen::setButton (int button, bool down)
{
    if (! impl->pointerControl)
        return false;
    // The button uses X's numbering, for example 1; down chooses a press or a release.
    impl->fakeButton (impl->display, (unsigned int) button, down ? True : False, 0);
    sync();
    return true;
}

unsigned long XScreen::createWindow (juce::Rectangle<int> bounds, juce::Colour background)
{
    // Empty bounds return 0 without sending a request to the server.
    if (bounds.isEmpty())
        return 0;

    XSetWindowAttributes attributes {};
    // override_redirect keeps a window manager from placing or decorating the window, so it
    // appears exactly at bounds.
    attributes.override_redirect = True;
    // The alpha byte is dropped, because the background pixel takes only the colour's RGB part.
    attributes.background_pixel = background.getARGB() & 0x00ffffffu;
    const auto window = impl->createWindow (impl->display, impl->defaultRootWindow (impl->display), bounds.getX(),
                                            bounds.getY(), (unsigned int) bounds.getWidth(), (unsigned int) bounds.getHeight(),
                                            0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel, &attributes);
    // The window is mapped only if it was created; the sync still runs, so a failed create has
    // reported its error by the time this returns.
    if (window != 0)
        impl->mapRaised (impl->display, window);
    sync();
    return window;
}

void XScreen::resizeWindow (unsigned long window, int width, int height)
{
    // A zero id or a size that is not positive sends no request; the sync runs either way.
    if (window != 0 && width > 0 && height > 0)
        impl->resizeWindow (impl->display, window, (unsigned int) width, (unsigned int) height);
    sync();
}

void XScreen::destroyWindow (unsigned long window)
{
    if (window != 0)
        impl->destroyWindow (impl->display, window);
    sync();
}

bool XScreen::pressKey (const char* keysymName)
{
    if (! impl->pointerControl)
        return false;
    // An unknown keysym name, or one with no key on the current keyboard map, gives keycode 0 and
    // returns false without sending any event.
    const auto keycode = impl->keysymToKeycode (impl->display, impl->stringToKeysym (keysymName));
    if (keycode == 0)
        return false;
    // A press followed by a release with no delay, as a single key tap.
    impl->fakeKey (impl->display, keycode, True, 0);
    impl->fakeKey (impl->display, keycode, False, 0);
    sync();
    return true;
}

unsigned long XScreen::getFocusWindow()
{
    Window focus = 0;
    int revert = 0;
    // The revert-to value is read but not used.
    impl->getInputFocus (impl->display, &focus, &revert);
    return focus;
}

namespace
{
// The window's parent and root, and its number of children; false when it cannot be read.
template <typename Impl>
bool queryTree (Impl& x, unsigned long window, Window& parent, Window& root, unsigned int& count)
{
    // Ids 0 and 1 (None and PointerRoot) are refused before any request is made; the tree call
    // fills root and parent.
    Window* children = nullptr;
    if (window <= 1 || x.queryTree (x.display, window, &root, &parent, &children, &count) == 0)
        return false;
    // The list of children is not needed, only their count, so it is freed with XFree straight
    // away.
    if (children != nullptr)
        x.freeData (children);
    return true;
}
} // namespace

bool XScreen::isInside (unsigned long window, unsigned long ancestor)
{
    // Walks up through parents for at most 64 levels and stops at a top-level window, whose parent
    // is the root. For example, with a child C of an embedded window E in top-level T, asking
    // whether C is inside T visits C, then E, then T and returns true.
    for (int depth = 0; window > 1 && depth < 64; ++depth)
    {
        if (window == ancestor)
            return true;
        Window root = 0, parent = 0;
        unsigned int count = 0;
        if (! queryTree (*impl, window, parent, root, count) || parent == root)
            return false;
        window = parent;
    }
    return false;
}

unsigned long XScreen::getParent (unsigned long window)
{
    Window root = 0, parent = 0;
    unsigned int count = 0;
    // Yields 0 both for an unreadable window and for ids 0 and 1.
    return queryTree (*impl, window, parent, root, count) ? parent : 0;
}

int XScreen::countChildren (unsigned long window)
{
    Window root = 0, parent = 0;
    unsigned int count = 0;
    return queryTree (*impl, window, parent, root, count) ? (int) count : 0;
}

void XScreen::sync()
{
    // False keeps this connection's queued events instead of discarding them.
    impl->syncDisplay (impl->display, False);
}

_XDisplay* XScreen::getDisplay() const noexcept
{
    return impl->display;
}

void XScreen::askAboutVanishedWindow()
{
    XWindowAttributes attributes {};
    // Because sync follows, the BadWindow error has already passed through the installed X error
    // handler by the time this returns.
    impl->getWindowAttributes (impl->display, (Window) 0x1ffffffe, &attributes);
    sync();
}

} // namespace vorlhost
