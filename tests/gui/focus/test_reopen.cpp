// Closing and reopening the host's window around the editor under openbox (which destroys the
// frame it put around the window when the window is hidden), with the host telling the editor
// about focus as an XEmbed host does, while windows of other clients take the focus and vanish.
// The host's X error handler is one that, like a desktop host's, treats any error that reaches
// it from a connection it does not know as fatal: errors on the plug-in's own connection must
// never get there.

// (GoogleTest first: Xlib's macros, None among them, would clash with its names.)
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "FocusSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

using focustest::waitFor;

// The host's own JUCE connection, the other client's, and what reached the handler from any
// other connection.
std::atomic<::Display*> hostDisplay { nullptr };
std::atomic<::Display*> otherClient { nullptr };
XErrorHandler previousHandler = nullptr;
std::atomic<int> foreignErrors { 0 };
char firstError[160] = {};

int strictHostHandler (::Display* display, XErrorEvent* event)
{
    // The host's own JUCE asks about the other client's windows too, and survives their going.
    if ((display == hostDisplay.load() && event->error_code == BadWindow) || display == otherClient.load())
        return 0;
    if (display == hostDisplay.load())
        return previousHandler != nullptr ? previousHandler (display, event) : 0;
    if (foreignErrors.fetch_add (1) == 0)
        std::snprintf (firstError, sizeof (firstError), "error %d in request %d about 0x%lx", (int) event->error_code,
                       (int) event->request_code, (unsigned long) event->resourceid);
    return 0;
}

class Reopen : public focustest::EditorInHost
{
protected:
    void SetUp() override
    {
        auto* system = juce::XWindowSystem::getInstance();
        if (system == nullptr || system->getDisplay() == nullptr)
            GTEST_SKIP() << "no X display";
        hostDisplay = system->getDisplay();
        static const bool installed = [] {
            previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (strictHostHandler);
            return true;
        }();
        ASSERT_TRUE (installed);
        EditorInHost::SetUp();
    }

    // The plug-in's window: inside the window the host embeds it in, one level below the host's
    // top-level window.
    ::Window pluginWindow() const
    {
        auto* x = juce::X11Symbols::getInstance();
        auto* display = hostDisplay.load();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        ::Window found = 0;
        for (const auto child : children (display, (::Window) window->getHostWindow()))
            for (const auto grandChild : children (display, child))
                found = grandChild;
        x->xSync (display, False);
        return found;
    }

    static std::vector<::Window> children (::Display* display, ::Window w)
    {
        auto* x = juce::X11Symbols::getInstance();
        ::Window root = 0, parent = 0;
        ::Window* list = nullptr;
        unsigned int count = 0;
        std::vector<::Window> result;
        if (x->xQueryTree (display, w, &root, &parent, &list, &count) != 0)
            result.assign (list, list + count);
        if (list != nullptr)
            x->xFree (list);
        return result;
    }

    // An XEmbed host's focus message to its client.
    void sendFocus (::Window client, bool in) const
    {
        auto* x = juce::X11Symbols::getInstance();
        auto* display = hostDisplay.load();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = x->xInternAtom (display, "_XEMBED", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = in ? 4 : 5; // XEMBED_FOCUS_IN, XEMBED_FOCUS_OUT
        x->xSendEvent (display, client, False, NoEventMask, &event);
        x->xFlush (display);
    }
};

// Another client whose windows take the focus and vanish, over and over, on a thread of its own.
// It goes on only as far as the host lets it (allow): JUCE handles its connection's events until
// none is left, so a client that never paused, on a loaded machine, kept the host's event loop
// inside one callback for good.
struct VanishingFocus
{
    VanishingFocus()
    {
        auto* x = juce::X11Symbols::getInstance();
        display = x->xOpenDisplay (nullptr);
        otherClient = display;
        if (display != nullptr)
            thread = std::thread ([this] { run(); });
    }

    ~VanishingFocus()
    {
        stop = true;
        allowed.notify_all();
        if (thread.joinable())
            thread.join();
        if (display != nullptr)
            juce::X11Symbols::getInstance()->xCloseDisplay (display);
    }

    void run()
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto root = x->xDefaultRootWindow (display);
        while (! stop)
        {
            {
                std::unique_lock<std::mutex> l (lock);
                allowed.wait (l, [this] { return stop || cycles > 0; });
                if (stop)
                    return;
                --cycles;
            }
            XSetWindowAttributes attributes {};
            attributes.override_redirect = True;
            const auto w = x->xCreateWindow (display, root, 0, 0, 4, 4, 0, CopyFromParent, InputOutput, nullptr,
                                             CWOverrideRedirect, &attributes);
            x->xMapWindow (display, w);
            x->xSetInputFocus (display, w, RevertToPointerRoot, CurrentTime);
            x->xSync (display, False);
            x->xDestroyWindow (display, w);
            x->xSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    // Lets the other client take the focus this many more times.
    void allow (int count)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            cycles += count;
        }
        allowed.notify_all();
    }

    ::Display* display = nullptr;
    std::atomic<bool> stop { false };
    std::mutex lock;
    std::condition_variable allowed;
    int cycles = 0;
    std::thread thread;
};

TEST_F (Reopen, NoErrorOfThePluginsConnectionReachesTheHostsHandler)
{
    auto* frame = window->getEditor().getTopLevelComponent();
    ASSERT_NE (frame, nullptr);
    VanishingFocus others;
    ASSERT_NE (others.display, nullptr);

    // Focus messages, alternating, the first one given, while the other client takes the focus.
    const auto tellFocus = [this, &others] (::Window client, bool in)
    {
        for (int i = 0; i < 20; ++i, in = ! in)
        {
            sendFocus (client, in);
            others.allow (10);
            vorlhost::pumpMessages (10);
        }
    };
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        const auto client = pluginWindow();
        ASSERT_NE (client, 0u) << "cycle " << cycle;
        // Closed: the window manager's frame goes, and the host's window loses the focus.
        frame->setVisible (false);
        tellFocus (client, false);
        // Shown again, in front and focused.
        frame->setVisible (true);
        frame->toFront (true);
        tellFocus (client, true);
        window->click (places.controls.back().second);
    }
    vorlhost::pumpMessages (200);
    EXPECT_EQ (foreignErrors.load(), 0) << "the first: " << firstError;
}

} // namespace
