#pragma once

// What the plug-in's VST3 edit controller (Vst3Wrapper.cpp) and the processor's host-change hooks
// (HostChanges.cpp) share.
//
// A host may hold a lock of its own around any call it makes into the plug-in and take that lock
// in its component handler; it may make the call on its UI thread or, against the VST3 rule, on a
// worker thread, and the next one right after. So the plug-in never calls the host's handler from
// inside one of the host's calls, never from a thread of its own, and never waits for a thread
// that may be blocked in the handler. Every call to the handler (restartComponent, setDirty) is
// made on the host's UI thread from inside the host's run loop, while a view of the module is
// attached to it; until one is, the request waits. The values of a change that the host started
// without reading them back (a program through the program parameter) also reach it as the
// processor's output parameter changes of the next block, which a host takes in on every block,
// with or without a view.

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
    // Posts the request not yet delivered, unless it is on its way: when a host run loop has come,
    // a request that waited for one goes out through it.
    void flush();

    ~HostNotifier();

private:
    void post();
    void deliver();

    std::mutex lock;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    int pendingFlags = 0;
    bool pendingDirty = false, posted = false;
};

// Whether this thread is the host's UI thread, serving JUCE's messages from inside the host's
// run loop (a view of the module is attached to one). Implemented with the views, in
// Vst3Wrapper.cpp.
bool isInsideHostRunLoop();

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
    // program), and the host is asked, after its call, to read every value again. With
    // reportValues, the values that changed also go to the host with the next processed block.
    virtual void followProcessor (bool reportValues) = 0;

    // The controller's reference count.
    virtual void retain() = 0;
    virtual void drop() = 0;

protected:
    ~HostChangeController() = default;
};

} // namespace vorlplugin
