// The keyboard after a menu when the window manager (openbox) is slow to handle what the menu's
// closing did to the focus, as on a loaded machine: it is stopped (SIGSTOP) while a menu closes
// and for a while after. A menu that closes with the focus leaves it to the root window; openbox,
// when it gets round to that, gives it to a window of its own and counts no window as active. The
// host must have the keyboard once the window manager has caught up, however late that is; and
// when the user went to another window meanwhile, the editor must leave the keyboard there.

// (GoogleTest first: Xlib's macros, None among them, would clash with its names.)
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "FocusSupport.h"

#include <csignal>
#include <sys/types.h>

namespace
{

using focustest::popupWindows;
using focustest::pressAt;
using focustest::waitFor;

::Display* hostDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

unsigned long rootProperty (const char* name, ::Atom type)
{
    auto* display = hostDisplay();
    if (display == nullptr)
        return 0;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto atom = x->xInternAtom (display, name, True);
    ::Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (atom != 0
        && x->xGetWindowProperty (display, x->xDefaultRootWindow (display), atom, 0, 1, False, type, &actualType,
                                  &format, &items, &after, &data) == Success
        && data != nullptr && format == 32 && items == 1)
        value = *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        x->xFree (data);
    return value;
}

// What openbox does when it finds no window to give a lost focus to: its own window (the one
// its _NET_SUPPORTING_WM_CHECK names) gets the focus, and no window counts as active; or, when
// the user went to another window, that one gets it and counts as active.
void actAsWindowManager (unsigned long focus, unsigned long active)
{
    auto* display = hostDisplay();
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = x->xDefaultRootWindow (display);
    x->xSetInputFocus (display, (::Window) focus, RevertToPointerRoot, CurrentTime);
    const ::Window value = (::Window) active;
    x->xChangeProperty (display, root, x->xInternAtom (display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
    x->xSync (display, False);
}

// The window manager stopped while this lives.
class StoppedWindowManager
{
public:
    explicit StoppedWindowManager (pid_t p) : pid (p) { ::kill (pid, SIGSTOP); }
    ~StoppedWindowManager() { ::kill (pid, SIGCONT); }

private:
    pid_t pid;
    JUCE_DECLARE_NON_COPYABLE (StoppedWindowManager)
};

enum class Closing
{
    pick,  // Vary rate's menu, a press on an item
    escape // the preset menu, Escape
};

enum class Meanwhile
{
    nothing,
    ownWindowTakesFocus, // the window manager gives the focus to its own window a second later
    userGoesElsewhere    // a second later, another window gets the focus and counts as active
};

struct Case
{
    const char* name;
    Closing closing;
    int stoppedMs;
    Meanwhile meanwhile;
};

const Case cases[] = {
    { "a pick, the window manager stopped for 300 ms", Closing::pick, 300, Meanwhile::nothing },
    { "a pick, the window manager stopped for 2 s", Closing::pick, 2000, Meanwhile::nothing },
    { "a pick, the window manager taking the focus to its own window after a second", Closing::pick, 2000,
      Meanwhile::ownWindowTakesFocus },
    { "Escape, the window manager taking the focus to its own window after a second", Closing::escape, 2000,
      Meanwhile::ownWindowTakesFocus },
    { "a pick, the user going to another window after a second", Closing::pick, 2000,
      Meanwhile::userGoesElsewhere },
};

class BusyWindowManager : public focustest::EditorInHost
{
protected:
    void SetUp() override
    {
        EditorInHost::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        windowManager = (pid_t) rootProperty ("_OPENBOX_PID", XA_CARDINAL);
        supportWindow = rootProperty ("_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (windowManager <= 0 || supportWindow == 0)
            GTEST_SKIP() << "openbox is not running on the display";
    }

    // (popupWindows lists the other application's window too, below the menu.)
    bool openMenu (Closing closing)
    {
        others = popupWindows().size();
        if (closing == Closing::pick)
            window->click (places.controls[1].second);
        else
            pressAt (onScreen (places.presetName));
        const bool opened = waitFor ([this] { return popupWindows().size() == others + 1; });
        vorlhost::pumpMessages (300); // JUCE picks an item only once its menu has been up for 250 ms
        return opened;
    }

    void closeMenu (Closing closing)
    {
        if (closing == Closing::pick)
            pressAt (popupWindows().back().getCentre());
        else
            window->pressKey ("Escape");
    }

    bool menuClosed() const { return popupWindows().size() == others; }

    size_t others = 0;
    pid_t windowManager = 0;
    unsigned long supportWindow = 0;
};

TEST_F (BusyWindowManager, TheHostHasTheKeyboardOnceTheWindowManagerHasCaughtUp)
{
    ASSERT_EQ (places.controls[1].first, "Vary rate");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        auto* screen = vorlhost::XScreen::get (error);
        ASSERT_NE (screen, nullptr) << error;
        // Another application's window beside the editor's.
        const auto other = c.meanwhile == Meanwhile::userGoesElsewhere
                               ? screen->createWindow ({ 1000, 100, 200, 150 }, juce::Colours::grey)
                               : 0ul;
        window->focusHostWindow();
        ASSERT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "the host's window did not take the focus";
        ASSERT_TRUE (openMenu (c.closing)) << "the menu did not open";
        {
            const StoppedWindowManager stopped (windowManager);
            const auto start = juce::Time::getMillisecondCounter();
            closeMenu (c.closing);
            EXPECT_TRUE (waitFor ([this] { return menuClosed(); })) << "the menu did not close";
            if (c.meanwhile != Meanwhile::nothing)
            {
                vorlhost::pumpMessages (1000);
                if (c.meanwhile == Meanwhile::ownWindowTakesFocus)
                    actAsWindowManager (supportWindow, 0);
                else
                    actAsWindowManager (other, other);
            }
            const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
            vorlhost::pumpMessages (juce::jmax (100, c.stoppedMs - elapsed));
        }

        const auto keys = window->getKeysReceivedByHost().length();
        if (c.meanwhile == Meanwhile::userGoesElsewhere)
        {
            // The window manager gets round to the other window; the editor leaves it alone.
            vorlhost::pumpMessages (1000);
            EXPECT_EQ (screen->getFocusWindow(), other);
            screen->destroyWindow (other);
            continue;
        }
        EXPECT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); }))
            << "the focus is on 0x" << juce::String::toHexString ((juce::int64) screen->getFocusWindow());
        ASSERT_TRUE (window->pressKey ("k"));
        waitFor ([&] { return window->getKeysReceivedByHost().length() > keys; }, 1000);
        EXPECT_TRUE (window->getKeysReceivedByHost().endsWith ("K")) << "the host received: " << window->getKeysReceivedByHost();
    }
}

} // namespace
