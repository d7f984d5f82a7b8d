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
//   without an editor), on a thread of the module's own ("Vorl requests"). It begins a call for
//   an instance only while no call of the host's into that instance runs and no restore of it is
//   half done (the component's state taken, the controller's not yet), never once the host has
//   begun to let go of the instance's handler, and never once the module is exiting. Calls of the
//   host's into other instances do not hold it up. The module's exit waits a quarter of a second
//   at the most for a handler call that has not returned (a host that hands it to the UI thread
//   that is unloading the module); it then leaves the module mapped for the call to return into,
//   and the thread, once back, touches nothing that a later load of the module uses.
//
// A change the host starts (a program through the program parameter, a restore) reaches the host
// through restartComponent (kParamValuesChanged) alone, never as output parameter changes: a host
// that takes those into a copy of its own silently (Ardour) would otherwise find nothing to
// signal when the restart comes.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace Steinberg::Vst
{
class IComponentHandler;
class IComponentHandler2;
}

namespace vorlplugin
{

// The host's calls into one instance of the plug-in (its audio component's and its edit
// controller's, which share the processor), as the module's own thread must know them. Any thread
// but the audio thread.
class InstanceCalls
{
public:
    // The one object of the instance whose processor this is.
    static std::shared_ptr<InstanceCalls> of (const void* processor);

    // A host call into the instance begins or ends.
    void begin() noexcept;
    void end() noexcept;
    // The component's state was restored: the controller's of the same restore comes next.
    void componentStateRestored() noexcept;
    // The controller's state was restored (at the end of its setComponentState).
    void controllerStateRestored() noexcept;

    // The module's own thread: whether a handler call for a request made at `requested` may begin
    // now. Never while a host call into the instance runs, nor while a restore of it is half done
    // (for 40 ms at the most); and while the host's last call ended less than a millisecond ago
    // (the next call of a batch comes at once), for 40 ms after the request at the most.
    bool tryBeginHandlerCall (std::chrono::steady_clock::time_point requested) noexcept;

    // Held around what reads or writes the edit controller's parameter values: the host's calls
    // and a handler that the module's own thread called may read them at once. Never held while
    // the host is called.
    std::recursive_mutex values;

private:
    std::mutex lock;
    int running = 0;
    std::chrono::steady_clock::time_point lastEnd {}, componentRestoredAt {};
    bool restoreHalfDone = false;
};

// Calls to one edit controller's component handler, made later (see above). Any thread.
class HostNotifier : public std::enable_shared_from_this<HostNotifier>
{
public:
    // The handler the host set (null to let go of it); this keeps a reference of its own.
    void setHandler (Steinberg::Vst::IComponentHandler* handler);
    // The instance whose calls the module's own thread waits for.
    void setInstance (std::shared_ptr<InstanceCalls> instance);
    // Asks for one restartComponent with these flags (and setDirty), merged with any request not
    // yet delivered.
    void request (int restartFlags, bool dirty = false);
    // Sends the request not yet delivered on its way, unless it is on its way already.
    void flush();

    // Makes the calls of the requests that wait now, at most one of each kind, from the host's run
    // loop.
    void deliver();
    // The same from the module's own thread: nothing once `stopping` is set; false, with the
    // requests kept, while the instance is busy (InstanceCalls).
    bool deliverFromOwnThread (const std::atomic<bool>& stopping);

    ~HostNotifier();

private:
    bool deliver (const std::atomic<bool>* stopping);
    bool isLetGo (const std::atomic<bool>* stopping) const noexcept;

    mutable std::mutex lock;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    Steinberg::Vst::IComponentHandler2* handler2 = nullptr; // the same object's, when it has one
    std::shared_ptr<InstanceCalls> instance;
    int pendingFlags = 0;
    bool pendingDirty = false, queued = false;
    std::chrono::steady_clock::time_point requestedAt {}; // of the oldest request not yet delivered
};

// One call of the host's into an instance (its edit controller or its component) runs while one of
// these lives; null for an instance not yet known (a controller not yet connected). Any thread but
// the audio thread.
class HostCall
{
public:
    explicit HostCall (InstanceCalls* instance) noexcept;
    ~HostCall();
    HostCall (const HostCall&) = delete;
    HostCall& operator= (const HostCall&) = delete;

private:
    InstanceCalls* const instance;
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
// The module is entered (ModuleEntry): requests are taken from now on.
void start();
// Stops the module's thread (ModuleExit): waiting requests are dropped, and the thread is waited
// for a quarter of a second at the most (see above).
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
