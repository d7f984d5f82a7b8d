// A press meant to close a menu that reaches the editor only after the menu has closed, as on a
// loaded machine under a click-to-focus window manager (openbox): the press makes the window
// manager give the X focus to the host's window, JUCE closes the menu on losing the focus, and
// the press, which the window manager lets through only after it has moved the focus, arrives
// later still. Here the test holds the press back itself: a passive grab of its own on the root
// window catches it (a grab there comes before the window manager's on the host's window), the
// focus goes to the host's window as the window manager gives it, and once the menu has closed
// the press is let through to the window manager and on to the editor, with the time it was
// made at. It must not open the menu again; a click after it does.

// (GoogleTest first: Xlib's macros, None among them, would clash with its names.)
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "FocusSupport.h"

#include <dlfcn.h>

namespace
{

using focustest::popupWindows;
using focustest::pressAt;
using focustest::waitFor;

// The grab calls of the libX11 that JUCE has loaded (JUCE's own table has none of them), on the
// host's JUCE connection: the held press goes to that connection, which has no window of its
// own at the root and so does nothing with it.
struct PressHolder
{
    decltype (&::XGrabButton) grabButton = nullptr;
    decltype (&::XUngrabButton) ungrabButton = nullptr;
    decltype (&::XAllowEvents) allowEvents = nullptr;
    ::Display* display = nullptr;
    ::Window root = 0;
    unsigned int button = 0;

    bool load()
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        display = system != nullptr ? system->getDisplay() : nullptr;
        void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (display == nullptr || library == nullptr)
            return false;
        grabButton = reinterpret_cast<decltype (grabButton)> (dlsym (library, "XGrabButton"));
        ungrabButton = reinterpret_cast<decltype (ungrabButton)> (dlsym (library, "XUngrabButton"));
        allowEvents = reinterpret_cast<decltype (allowEvents)> (dlsym (library, "XAllowEvents"));
        dlclose (library);
        root = juce::X11Symbols::getInstance()->xDefaultRootWindow (display);
        return grabButton != nullptr && ungrabButton != nullptr && allowEvents != nullptr;
    }

    // From now on a press of the button freezes the pointer until it is let through.
    void hold (unsigned int b)
    {
        button = b;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        grabButton (display, button, AnyModifier, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeSync,
                    GrabModeAsync, 0, 0);
        juce::X11Symbols::getInstance()->xSync (display, False);
    }

    // The held press goes on as if the grab had not been there.
    void letThrough()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        allowEvents (display, ReplayPointer, CurrentTime);
        ungrabButton (display, button, AnyModifier, root);
        juce::X11Symbols::getInstance()->xSync (display, False);
    }

    // What the window manager does with a press on the host's window: the host's window gets
    // the focus.
    void focus (unsigned long window)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSetInputFocus (display, (::Window) window, RevertToParent, CurrentTime);
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
};

struct Case
{
    const char* name;
    int button;
};

const Case cases[] = {
    { "Vary rate", 1 },  // a combo box: its menu opens on the press
    { "preset name", 1 }, // a button: its menu opens on the release after the press
    { "knob", 3 },        // a knob's menu: it opens on a right press
};

using LatePress = focustest::EditorInHost;

TEST_F (LatePress, APressMadeBeforeTheMenuClosedDoesNotOpenItAgain)
{
    PressHolder holder;
    ASSERT_TRUE (holder.load()) << "no X display or libX11";
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    ASSERT_EQ (places.controls[1].first, "Vary rate");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String name (c.name);
        const auto place = onScreen (name == "Vary rate" ? places.controls[1].second
                                     : name == "knob"    ? places.knob
                                                         : places.presetName);
        window->focusHostWindow();
        ASSERT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "the host's window did not take the focus";

        // (popupWindows lists other clients' override-redirect windows too.)
        const auto others = popupWindows().size();
        pressAt (place, c.button);
        ASSERT_TRUE (waitFor ([&] { return popupWindows().size() == others + 1; })) << "the menu did not open";
        vorlhost::pumpMessages (300); // JUCE takes a press on a menu once it has been up for 250 ms

        // The press meant to close it is held; meanwhile the host's window gets the focus, and
        // JUCE closes the menu.
        holder.hold ((unsigned int) c.button);
        screen->movePointer (place);
        screen->setButton (c.button, true);
        holder.focus (window->getHostWindow());
        const bool closed = waitFor ([&] { return popupWindows().size() == others; });
        vorlhost::pumpMessages (200); // the menu's own finishing, after its window has gone
        holder.letThrough();
        vorlhost::pumpMessages (100);
        screen->setButton (c.button, false);
        ASSERT_TRUE (closed) << "the menu did not close when the host's window took the focus";

        // The editor handles the press at once when it comes (its connection has nothing else to
        // read); a menu it opens shows within a frame or two.
        EXPECT_FALSE (waitFor ([&] { return popupWindows().size() > others; }, 1500))
            << "the press made while the menu was open opened it again";
        if (popupWindows().size() > others)
        {
            window->pressKey ("Escape");
            ASSERT_TRUE (waitFor ([&] { return popupWindows().size() == others; }));
            continue;
        }

        // The next click, made after the menu closed, opens it.
        pressAt (place, c.button);
        EXPECT_TRUE (waitFor ([&] { return popupWindows().size() == others + 1; })) << "a later click did not open the menu";
        vorlhost::pumpMessages (300);
        window->pressKey ("Escape");
        ASSERT_TRUE (waitFor ([&] { return popupWindows().size() == others; })) << "Escape did not close the menu";
    }
}

} // namespace
