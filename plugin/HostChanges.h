#pragma once

// What the plug-in's VST3 edit controller (Vst3Wrapper.cpp) and the processor's host-change hooks
// (HostChanges.cpp) share.
//
// A host may hold a lock of its own around any call it makes into the plug-in and take that lock
// in its component handler; it may make the call on its UI thread or, against the VST3 rule, on a
// worker thread, and the next one right after. So the plug-in never calls the host's handler from
// inside one of the host's calls and never waits for a thread that may be blocked in the handler.
// Every call to the handler (restartComponent, setDirty) is made after the host's call has
// returned:
//
// - on the host's UI thread, from inside the host's run loop, whenever the host offers one: the
//   frame of an attached view, or else the component handler or the host context (JUCE 8's
//   hosting offers one there, Ardour once an editor has been opened). The requests wake the loop
//   through a descriptor of the module's own, and one wake-up makes at most one call per kind of
//   request for the requests made before it: later ones wait for the loop's next pass.
// - in a host that offers no run loop at all (Ardour before its first editor, JUCE 7's hosting
//   without an editor), on a thread of the module's own, once no call of the host's into that
//   instance has run for a moment. The thread lives only while requests wait, never calls a
//   handler the host has let go of, and is gone before ModuleExit returns.
//
// A change the host starts (a program through the program parameter, a restore) reaches the host
// through restartComponent (kParamValuesChanged) alone, never as output parameter changes: a host
// that takes those into a copy of its own silently (Ardour) would otherwise find nothing to
// signal when the restart comes.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Steinberg::Vst
{
class IComponentHandler;
}

namespace vorlplugin
{

// Calls to one edit controller's component handler, made later (see above). Any thread.
class HostNotifier : public std::enable_shared_from_this<HostNotifier>
{
public:
    // The handler the host set (null to let go of it); this keeps a reference of its own.
    void setHandler (Steinberg::Vst::IComponentHandler* handler);
    // Asks for one restartComponent with these flags (and setDirty), merged with any request not
    // yet delivered.
    void request (int restartFlags, bool dirty = false);
    // Sends the request not yet delivered on its way, unless it is on its way already.
    void flush();

    // Makes the calls of the requests that wait now, at most one of each kind. From the host's run
    // loop, or from the module's own thread (see above).
    void deliver();

    ~HostNotifier();

private:
    std::mutex lock;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    int pendingFlags = 0;
    bool pendingDirty = false, queued = false;
};

// One call of the host's into the module (an edit controller's or a component's) runs while one
// of these lives. Any thread but the audio thread.
class HostCall
{
public:
    HostCall() noexcept;
    ~HostCall();
    HostCall (const HostCall&) = delete;
    HostCall& operator= (const HostCall&) = delete;
};

#if JUCE_LINUX || JUCE_BSD
// The module's requests on their way (Linux). Any thread unless stated.
namespace hostrequests
{
// The descriptor that a host run loop watches for them; reads ready when one waits.
int descriptor();
// Host UI thread, inside its run loop, when the descriptor reads ready: one pass.
void serveFromLoop();
// Whether a host run loop watches the descriptor now (host UI thread). Without one, the requests
// go out through the module's own thread.
void setLoopServes (bool serves);
// Whether a call of the host's into the module runs, or ended a moment ago.
bool isHostCallRecent() noexcept;
// Stops the module's thread and waits for it (ModuleExit); waiting requests are dropped.
void shutdown();
} // namespace hostrequests
#endif

// The edit controller's side of a change that the host started with a call of its own (a program
// through the program parameter, a state restore). Implemented by the plug-in's edit controller.
class HostChangeController
{
public:
    // Runs the change on the calling thread. The wrapper passes none of this thread's parameter
    // changes on, neither to the controller and the host at once nor with the next block, and no
    // edit reaches the host.
    virtual void runUntold (const std::function<void()>& change) = 0;
    // The controller's parameters take the processor's values (the program parameter its current
    // program), and the host is asked, after its call, to read every value again.
    virtual void followProcessor() = 0;

    // The controller's reference count.
    virtual void retain() = 0;
    virtual void drop() = 0;

protected:
    ~HostChangeController() = default;
};

} // namespace vorlplugin
