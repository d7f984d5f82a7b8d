/*
 * Hosts a VST3 module directly through the SDK interfaces. It loads the bundle's shared object,
 * makes the audio effect component and its controller, connects them and seeds the controller with
 * the component's state. Impl acts as host application, component handler and plug-in frame, and
 * it counts each handler call by thread and by how it overlaps host calls, release or a split
 * restore. Host calls take the host lock through locked(). Edits and the processor's reported
 * values feed a map of shown values that stands for a DAW's controls. One process-wide RunLoop
 * serves every view's descriptors and timers, and it runs only inside runEventLoop.
 */
#include "testhost/SdkHost.h"

#include "testhost/XScreen.h"

// Defined just for this include and undefined right after it, so it affects no later header.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace vorlhost
{

using namespace Steinberg;

namespace
{
// IIDs are compared byte for byte as 16-byte TUIDs, with the FUID turned into its TUID form first.
bool sameIid (const TUID a, const FUID& b)
{
    return std::memcmp (a, b.toTUID(), sizeof (TUID)) == 0;
}

// The shared object inside a bundle.
juce::File moduleFileOf (const juce::File& bundle)
{
    // Looks under Contents for folders named *-linux, then for .so files inside them. If several
    // match, the last one found wins. When none match, an empty File is returned, which openModule
    // reports as no module.
    juce::File module;
    for (const auto& folder : bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.so"))
            module = file;
    return module;
}

// dlopen, ModuleEntry and GetPluginFactory, as a host loads a module.
IPluginFactory* openModule (const juce::File& bundle, void*& handle, juce::String& error)
{
    const auto module = moduleFileOf (bundle);
    if (! module.existsAsFile())
    {
        error = "no module in " + bundle.getFullPathName();
        return nullptr;
    }

    // RTLD_NOW resolves every symbol at load time, so unresolved symbols fail here rather than
    // later. RTLD_LOCAL keeps the module's symbols out of the global scope.
    handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = "the module does not load: " + juce::String (dlerror());
        return nullptr;
    }

    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (PLUGIN_API*) ();
    auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    // Both entry points must exist, and ModuleEntry must return true, before GetPluginFactory is
    // called.
    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
    {
        error = "the module has no working ModuleEntry and GetPluginFactory";
        return nullptr;
    }

    auto* factory = getFactory();
    if (factory == nullptr)
        error = "the module gives no factory";
    return factory;
}

// The module's factory; each module is loaded once per process this way and stays loaded.
IPluginFactory* factoryOf (const juce::File& bundle, juce::String& error)
{
    // Keyed by full path. A failed load is stored as null too, so later calls for that path return
    // null without trying to load again.
    static std::map<juce::String, IPluginFactory*> factories;
    const auto path = bundle.getFullPathName();
    if (const auto found = factories.find (path); found != factories.end())
        return found->second;

    void* handle = nullptr;
    auto* factory = openModule (bundle, handle, error);
    factories[path] = factory;
    return factory;
}

// The component handlers' calls that run now, of every instance.
std::atomic<int> handlerCallsRunning { 0 };

// The host's lock: a POSIX mutex, whose trylock answers "busy" also to the thread that holds it.
class HostLock
{
public:
    // The mutex has default attributes, so a second lock from the holding thread would not
    // succeed. The owner field is what lets heldByThisThread tell a re-entry from contention with
    // another thread.
    HostLock() { pthread_mutex_init (&mutex, nullptr); }
    ~HostLock() { pthread_mutex_destroy (&mutex); }

    void lock()
    {
        pthread_mutex_lock (&mutex);
        // The owner is written only after the mutex is taken and cleared before it is let go, so
        // it names a thread only while the mutex is held.
        owner.store (std::this_thread::get_id());
    }
    void unlock()
    {
        owner.store (std::thread::id());
        pthread_mutex_unlock (&mutex);
    }
    bool tryLock()
    {
        // trylock fails both when another thread holds the mutex and when this thread does;
        // callers use heldByThisThread to tell the two apart.
        if (pthread_mutex_trylock (&mutex) != 0)
            return false;
        owner.store (std::this_thread::get_id());
        return true;
    }
    bool heldByThisThread() const { return owner.load() == std::this_thread::get_id(); }

private:
    pthread_mutex_t mutex;
    std::atomic<std::thread::id> owner {};
};

// Interfaces of the host's own objects: they live as long as the host, so reference counts are
// not kept.
#define VORL_HOST_REFCOUNT \
    uint32 PLUGIN_API addRef() override { return 1000; } \
    uint32 PLUGIN_API release() override { return 1000; }

// The reference count and queryInterface of a host object that offers one interface.
#define VORL_HOST_OBJECT(Interface) \
    VORL_HOST_REFCOUNT \
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override \
    { \
        *obj = sameIid (iid, FUnknown::iid) || sameIid (iid, Interface::iid) ? static_cast<Interface*> (this) : nullptr; \
        return *obj != nullptr ? kResultOk : kNoInterface; \
    }

// The host's run loop: one for the process, as a DAW's UI thread has one loop that serves the
// views of all its plug-ins (every frame hands out the same IRunLoop).
class RunLoop final : public Linux::IRunLoop
{
public:
    VORL_HOST_OBJECT (Linux::IRunLoop)

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        // Registering one handler twice adds two entries. unregisterEventHandler removes every
        // entry for that handler.
        eventHandlers.push_back ({ handler, fd });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        eventHandlers.erase (std::remove_if (eventHandlers.begin(), eventHandlers.end(),
                                             [handler] (const auto& e) { return e.first == handler; }),
                             eventHandlers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        // A zero interval is rejected.
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;
        // The first firing is due one interval after registration, on the 32-bit millisecond
        // counter.
        timers.push_back ({ handler, (int) milliseconds, juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    // Runs the call on the thread that runs the loop, inside run(); any thread.
    void post (std::function<void()> call)
    {
        {
            const std::lock_guard<std::mutex> l (tasksLock);
            tasks.push_back (std::move (call));
        }
        // One byte on the non-blocking wake pipe makes a poll in run() return at once, so a posted
        // task runs without waiting out the timeout. This is safe to call from any thread.
        const char byte = 1;
        [[maybe_unused]] const auto written = write (wakePipe[1], &byte, 1);
    }

    void run (int milliseconds)
    {
        // The end time is fixed once, and negative durations count as 0. Because the loop is a
        // do-while, run (0) still makes exactly one pass.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
        do
        {
            // Tasks run both before and after the poll, so a task posted during the wait runs in
            // the same pass.
            runTasks();
            std::vector<pollfd> fds;
            // The wake pipe goes first so front() finds it. It is erased after the poll, leaving
            // only handler descriptors to scan.
            fds.push_back ({ wakePipe[0], POLLIN, 0 });
            for (const auto& [handler, fd] : eventHandlers)
                fds.push_back ({ fd, POLLIN, 0 });
            const auto now = juce::Time::getMillisecondCounter();
            // The wait is the shorter of the time left and the time to the earliest timer, and an
            // overdue timer makes it 0. For example, with 100 ms left and a timer due in 16 ms,
            // poll waits 16 ms.
            int wait = now < end ? (int) (end - now) : 0;
            for (const auto& t : timers)
                wait = juce::jmin (wait, t.due > now ? (int) (t.due - now) : 0);
            poll (fds.data(), (nfds_t) fds.size(), wait);
            if ((fds.front().revents & POLLIN) != 0)
            {
                char bytes[64];
                // Drains up to 64 wake bytes; bytes left over only wake the next poll early.
                [[maybe_unused]] const auto got = read (wakePipe[0], bytes, sizeof (bytes));
            }
            fds.erase (fds.begin());
            runTasks();

            // The handler table is copied before the loop because a callback may unregister
            // handlers. Each entry is looked up in the live table again first, so a handler
            // removed by an earlier callback in this pass is not called.
            for (const auto& ready : fds)
                if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    for (const auto& entry : std::vector<std::pair<Linux::IEventHandler*, int>> (eventHandlers))
                        if (entry.second == ready.fd
                            && std::find (eventHandlers.begin(), eventHandlers.end(), entry) != eventHandlers.end())
                        {
                            insideCallback = true;
                            // The per-callback counters start from zero for each descriptor
                            // callback, so countCallInCallback measures the handler calls made
                            // within this one callback.
                            restartsInCallback = dirtiesInCallback = 0;
                            const Timed timed (longestCallback);
                            entry.first->onFDIsSet (ready.fd); // still registered
                            insideCallback = false;
                        }

            const auto after = juce::Time::getMillisecondCounter();
            // Indexed, with the size read again on each step, because onTimer may unregister
            // timers. The next due time counts from now, not from the missed one, so a 16 ms timer
            // that runs 40 ms late fires once, not three times.
            for (size_t i = 0; i < timers.size(); ++i)
                if (timers[i].due <= after)
                {
                    timers[i].due = after + (juce::uint32) timers[i].interval;
                    auto* handler = timers[i].handler;
                    const Timed timed (longestCallback);
                    handler->onTimer(); // may unregister timers
                }
        } while (juce::Time::getMillisecondCounter() < end);
    }

    // Constructed on first use, which is also when the wake pipe is made.
    static RunLoop& get()
    {
        static RunLoop loop;
        return loop;
    }

    // Counts descriptors and timers together.
    int countRegistered() const { return (int) (eventHandlers.size() + timers.size()); }

    // Handler calls made inside the callback that runs now, by kind (on the loop's thread).
    void countCallInCallback (bool isRestart)
    {
        // Counts only while a descriptor callback runs on this thread. Calls from timers, or from
        // other threads, leave the figure alone.
        if (! insideCallback)
            return;
        auto& count = isRestart ? restartsInCallback : dirtiesInCallback;
        ++count;
        // Restarts and dirties are counted apart, and the figure kept is the highest single count
        // since the last takeMost.
        mostInOneCallback = std::max (mostInOneCallback.load(), count);
    }
    // exchange reads the value and resets it in one step.
    int takeMost() { return mostInOneCallback.exchange (0); }
    double takeLongest() { return longestCallback.exchange (0.0); }

private:
    RunLoop()
    {
        // Non-blocking, so a full pipe never stalls post() and the drain in run() never waits.
        // Close-on-exec keeps the pipe out of child processes.
        [[maybe_unused]] const auto made = pipe2 (wakePipe, O_NONBLOCK | O_CLOEXEC);
    }

    void runTasks()
    {
        for (;;)
        {
            std::function<void()> task;
            {
                const std::lock_guard<std::mutex> l (tasksLock);
                if (tasks.empty())
                    return;
                task = std::move (tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    int wakePipe[2] { -1, -1 };
    // thread_local statics: each thread has its own flag and counts, so a handler call on another
    // thread is never attributed to a callback running here.
    static inline thread_local bool insideCallback = false;
    static inline thread_local int restartsInCallback = 0, dirtiesInCallback = 0;
    std::atomic<int> mostInOneCallback { 0 };
    // The longest callback (milliseconds) since takeLongest, as its scope measures it.
    std::atomic<double> longestCallback { 0.0 };
    // Measures its own scope and raises `longest` when that scope took longer. It wraps each
    // descriptor and timer callback.
    struct Timed
    {
        explicit Timed (std::atomic<double>& l) : longest (l) {}
        ~Timed()
        {
            const auto took = juce::Time::getMillisecondCounterHiRes() - start;
            if (took > longest.load())
                longest.store (took);
        }
        std::atomic<double>& longest;
        const double start = juce::Time::getMillisecondCounterHiRes();
    };
    std::mutex tasksLock;
    std::deque<std::function<void()>> tasks;

    // Each handler paired with the descriptor it watches.
    std::vector<std::pair<Linux::IEventHandler*, int>> eventHandlers;
    struct Timer
    {
        Linux::ITimerHandler* handler;
        int interval;
        juce::uint32 due;
    };
    std::vector<Timer> timers;
};
// The run loop object of one view's frame, over the process's one loop and its table: it
// unregisters by handler, as the table does, and when the frame goes it takes back every handler
// and timer that was ever registered through it.
class FrameRunLoop final : public Linux::IRunLoop
{
public:
    // Adds to the process loop's table but remembers, per frame, what was registered through it.
    VORL_HOST_OBJECT (Linux::IRunLoop)

    ~FrameRunLoop()
    {
        // Every handler and timer ever registered through this frame is unregistered from the
        // shared loop, including ones the plug-in already took back; the loop's unregister simply
        // finds nothing for those.
        for (auto* handler : handlers)
            RunLoop::get().unregisterEventHandler (handler);
        for (auto* timer : timers)
            RunLoop::get().unregisterTimer (timer);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        // A set, so a handler registered twice is remembered once. Unregistering through the frame
        // leaves it in the set, which matters only at destruction.
        handlers.insert (handler);
        return RunLoop::get().registerEventHandler (handler, fd);
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        return RunLoop::get().unregisterEventHandler (handler);
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        timers.insert (handler);
        return RunLoop::get().registerTimer (handler, milliseconds);
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        return RunLoop::get().unregisterTimer (handler);
    }

private:
    std::set<Linux::IEventHandler*> handlers;
    std::set<Linux::ITimerHandler*> timers;
};

// One block's parameter changes, in storage of a fixed size as a host's audio thread keeps them:
// the host's own for the block, or the processor's output.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    VORL_HOST_OBJECT (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return count; }
    // Bounds-checked: null outside 0 to count − 1.
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A linear search first, so repeated adds for one parameter share one queue and get its
        // index back.
        for (index = 0; index < count; ++index)
            if (queues[(size_t) index].id == id)
                return &queues[(size_t) index];
        // When all 256 slots are in use the call returns null; process() skips the change in that
        // case.
        if (count == (int32) queues.size())
            return nullptr;
        // The slot is reset before reuse because clear() only zeroes the count, so points from an
        // earlier block do not carry over.
        queues[(size_t) count] = Queue();
        queues[(size_t) count].id = id;
        index = count++;
        return &queues[(size_t) index];
    }

    // Constant time; old queues are reset lazily in addParameterData when they are reused.
    void clear() { count = 0; }

    // Also the limit process() checks the caller's change list against.
    static constexpr size_t capacity = 256;

private:
    struct Queue final : public Vst::IParamValueQueue
    {
        VORL_HOST_OBJECT (Vst::IParamValueQueue)

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return points; }
        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& point) override
        {
            if (index < 0 || index >= points)
                return kResultFalse;
            offset = offsets[(size_t) index];
            point = values[(size_t) index];
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue point, int32& index) override
        {
            // Sixteen points per queue; any more are refused with kResultFalse.
            if (points == (int32) values.size())
                return kResultFalse;
            offsets[(size_t) points] = offset;
            values[(size_t) points] = point;
            index = points++;
            return kResultTrue;
        }

        Vst::ParamID id = 0;
        int32 points = 0;
        std::array<int32, 16> offsets {};
        std::array<Vst::ParamValue, 16> values {};
    };

    // Fixed arrays, so building a block's changes allocates nothing.
    std::array<Queue, capacity> queues;
    int32 count = 0;
};
} // namespace

//==============================================================================
struct SdkHost::Impl : public Vst::IHostApplication,
                       public Vst::IComponentHandler,
                       public Vst::IComponentHandler2,
                       public IPlugFrame
{
    // Impl lives as long as the SdkHost, so it keeps no reference count either.
    VORL_HOST_REFCOUNT

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = nullptr;
        // One object answers for four interfaces, and FUnknown maps to its IHostApplication side.
        // A run loop is handed out only when offersRunLoopWithoutView allows it.
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, Vst::IHostApplication::iid))
            *obj = static_cast<Vst::IHostApplication*> (this);
        else if (sameIid (iid, Vst::IComponentHandler::iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (sameIid (iid, Vst::IComponentHandler2::iid))
            *obj = static_cast<Vst::IComponentHandler2*> (this);
        else if (sameIid (iid, IPlugFrame::iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (sameIid (iid, Linux::IRunLoop::iid) && offersRunLoopWithoutView())
            *obj = static_cast<Linux::IRunLoop*> (&RunLoop::get());
        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    // The host's context and component handler (this object) answer for a run loop as the
    // options say; the view's frame (below) always does.
    bool offersRunLoopWithoutView() const
    {
        // always: Impl offers the loop at every query. onceAViewWasOpened: only after the first
        // openView, since viewWasOpened is never cleared. Any other setting offers none.
        return options.handlerRunLoop == Options::HandlerRunLoop::always
            || (options.handlerRunLoop == Options::HandlerRunLoop::onceAViewWasOpened && viewWasOpened);
    }

    // The view's frame: the host's run loop (the view's own with runLoopPerView), and sizes.
    struct ViewFrame final : public IPlugFrame
    {
        // A separate object, so the view's frame can always answer for a run loop while Impl's own
        // answer follows the options.
        explicit ViewFrame (Impl& ownerIn) : owner (ownerIn) {}
        VORL_HOST_REFCOUNT

        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            *obj = nullptr;
            if (sameIid (iid, FUnknown::iid) || sameIid (iid, IPlugFrame::iid))
                *obj = static_cast<IPlugFrame*> (this);
            else if (sameIid (iid, Linux::IRunLoop::iid))
                *obj = owner.frameLoop != nullptr ? static_cast<Linux::IRunLoop*> (owner.frameLoop.get())
                                                  : static_cast<Linux::IRunLoop*> (&RunLoop::get());
            return *obj != nullptr ? kResultOk : kNoInterface;
        }
        tresult PLUGIN_API resizeView (IPlugView* requester, ViewRect* newSize) override
        {
            return owner.resizeView (requester, newSize);
        }

        Impl& owner;
    };
    ViewFrame frame { *this };
    // Set by openView and never cleared here.
    bool viewWasOpened = false;

    // IHostApplication
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const juce::String text ("Vorl SDK host");
        std::memset (name, 0, sizeof (Vst::String128));
        // At most 127 characters are copied, and the array is zeroed first, so the last of the 128
        // TChars stays a terminator.
        for (int i = 0; i < text.length() && i < 127; ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        // The host creates no objects for the plug-in; any request gets null.
        return kNotImplemented;
    }

    // IComponentHandler: every call takes the host's lock, or hands itself to the UI thread.
    template <typename Call>
    tresult handle (bool isRestart, Call&& call)
    {
        // The process-wide count is raised for the whole call, including any sleep or wait. Leave
        // lowers it again on every return path.
        ++handlerCallsRunning;
        struct Leave
        {
            ~Leave() { --handlerCallsRunning; }
        } leave;
        {
            const std::lock_guard<std::mutex> g (callsLock);
            // Records whether the call overlapped a locked host call, came after release, or fell
            // between setState's two halves.
            calls.duringHostCalls += hostCallsRunning.load() > 0 ? 1 : 0;
            calls.afterRelease += released.load() ? 1 : 0;
            calls.betweenRestoreHalves += betweenRestoreHalves.load() ? 1 : 0;
        }
        // Optional delay that lengthens every handler call by handlerMilliseconds before it
        // proceeds.
        if (options.handlerMilliseconds > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (options.handlerMilliseconds));

        // Off the UI thread with this option on, the call is posted to the run loop and this
        // thread blocks until it has run. It runs only while the UI thread is inside runEventLoop,
        // and `result` is read only after `done` is set under doneLock.
        if (options.handlerWaitsForUiThread && std::this_thread::get_id() != uiThread)
        {
            {
                const std::lock_guard<std::mutex> g (callsLock);
                ++calls.offUiThread;
            }
            std::mutex doneLock;
            std::condition_variable doneSignal;
            bool done = false;
            tresult result = kResultFalse;
            RunLoop::get().post ([&]
            {
                result = call();
                const std::lock_guard<std::mutex> l (doneLock);
                done = true;
                doneSignal.notify_all();
            });
            std::unique_lock<std::mutex> l (doneLock);
            doneSignal.wait (l, [&] { return done; });
            return result;
        }

        // On the UI thread, or with the option off, the re-entry check decides whether the call
        // runs here.
        if (! enterHandler (isRestart))
            return kResultFalse;
        return call();
    }

    bool enterHandler (bool isRestart)
    {
        // Three cases. Free: the lock is taken and released at once, and the call runs without
        // holding it. Held by this thread: the call came from inside a host call, so it is counted
        // as re-entered and refused. Held by another thread: wait until that thread lets go, then
        // run.
        if (lock.tryLock())
        {
            lock.unlock();
            return true;
        }
        if (lock.heldByThisThread())
        {
            const std::lock_guard<std::mutex> g (callsLock);
            ++(isRestart ? calls.reenteredRestarts : calls.reenteredEdits);
            return false;
        }
        lock.lock(); // another thread: wait, as a host whose handlers lock would
        lock.unlock();
        return true;
    }

    // Callers already hold callsLock when they call this.
    void countThread()
    {
        if (std::this_thread::get_id() != uiThread)
            ++calls.offUiThread;
    }

    // The pointer to member selects which counter this edit raises.
    tresult countEdit (int HandlerCalls::*counter)
    {
        return handle (false, [this, counter]
        {
            const std::lock_guard<std::mutex> g (callsLock);
            ++(calls.*counter);
            countThread();
            return kResultOk;
        });
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return countEdit (&HandlerCalls::begins); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        // Shown before handle runs and whatever it returns, so an edit refused as re-entered still
        // updates shown and copy.
        showHostValue (id, value);
        return countEdit (&HandlerCalls::performs);
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return countEdit (&HandlerCalls::ends); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // Counted before handle, so restarts that are later refused still count toward the most
        // calls in one callback.
        RunLoop::get().countCallInCallback (true);
        return handle (true, [this, flags]
        {
            {
                const std::lock_guard<std::mutex> g (callsLock);
                ++calls.restarts;
                calls.valuesChanged += (flags & Vst::kParamValuesChanged) != 0 ? 1 : 0;
                countThread();
            }
            // As a DAW's controls follow: every value read again, here; or, with a silent copy,
            // only the values that differ from the copy.
            if ((flags & Vst::kParamValuesChanged) != 0)
                if (const ControllerUse use { *this }; use.granted)
                {
                    // Reached only while ControllerUse is granted, that is, while the controller
                    // exists and is not being released. With a silent copy, only values that
                    // differ from the copy reach shown; otherwise every value is read again.
                    if (options.reports == Options::Reports::intoSilentCopy)
                        showChangesAgainstCopy();
                    else
                        readShownValues();
                }
            // A test hook that runs inside the handler, after the counts.
            if (options.duringRestart)
                options.duringRestart();
            return kResultOk;
        });
    }

    // IComponentHandler2: the host's copy of the state is out of date (a DAW marks its session
    // unsaved). Taken like a restart.
    tresult PLUGIN_API setDirty (TBool) override
    {
        RunLoop::get().countCallInCallback (false);
        // Passed as a restart, so a re-entered setDirty counts among reenteredRestarts.
        return handle (true, [this]
        {
            const std::lock_guard<std::mutex> g (callsLock);
            ++calls.dirties;
            countThread();
            return kResultOk;
        });
    }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kNotImplemented; }
    tresult PLUGIN_API startGroupEdit() override { return kNotImplemented; }
    tresult PLUGIN_API finishGroupEdit() override { return kNotImplemented; }

    // Reads every parameter from the controller before taking shownLock. It then replaces shown
    // and copy wholesale, so ids the controller no longer lists drop out of both.
    void readShownValues()
    {
        std::map<Vst::ParamID, double> values;
        for (int32 i = 0, n = controller->getParameterCount(); i < n; ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk)
                values[info.id] = controller->getParamNormalized (info.id);
        }
        const std::lock_guard<std::mutex> g (shownLock);
        shown = values;
        copy = std::move (values);
    }

    // Updates shown only where the controller's value differs from the copy. For example, with
    // copy 0.5, shown 0.3 and the controller at 0.5, shown stays 0.3: a value that reached the
    // copy silently is never shown.
    void showChangesAgainstCopy()
    {
        for (int32 i = 0, n = controller->getParameterCount(); i < n; ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) != kResultOk)
                continue;
            const auto value = controller->getParamNormalized (info.id);
            const std::lock_guard<std::mutex> g (shownLock);
            if (const auto found = copy.find (info.id); found == copy.end() || found->second != value)
            {
                copy[info.id] = value;
                shown[info.id] = value;
            }
        }
    }

    // The host's own edit: shown, and in its copy.
    void showHostValue (Vst::ParamID id, double value)
    {
        // An edit from the host updates the shown value and the copy together.
        const std::lock_guard<std::mutex> g (shownLock);
        shown[id] = value;
        copy[id] = value;
    }

    // IPlugFrame: the host follows the size the view asks for.
    tresult PLUGIN_API resizeView (IPlugView* requester, ViewRect* newSize) override
    {
        // Only the view this host currently holds may resize; any other requester gets
        // kInvalidArgument.
        if (requester == nullptr || newSize == nullptr || requester != view)
            return kInvalidArgument;
        resizeWindowAndView (newSize->getWidth(), newSize->getHeight());
        return kResultTrue;
    }

    void resizeWindowAndView (int width, int height)
    {
        // Ignored when there is no view or either side is not positive.
        if (view == nullptr || width <= 0 || height <= 0)
            return;
        // The window is resized first, then the view is told through onSize with origin (0, 0).
        // viewBounds keeps the window's position and takes the new size.
        if (screen != nullptr)
            screen->resizeWindow (window, width, height);
        viewBounds.setSize (width, height);
        ViewRect rect (0, 0, width, height);
        view->onSize (&rect);
    }

    // The handler's own use of the controller, which may run on another thread than the host's
    // UI thread: the host lets go of the controller only once no such use runs, and none begins
    // afterwards (as a host guards its model).
    struct ControllerUse
    {
        // The check and the count happen under the same lock that stopControllerUse waits on, so a
        // use can never be granted after that wait has begun.
        explicit ControllerUse (Impl& xIn) : x (xIn)
        {
            const std::lock_guard<std::mutex> g (x.controllerUseLock);
            granted = x.controller != nullptr && ! x.controllerGoing;
            x.controllerUsers += granted ? 1 : 0;
        }
        ~ControllerUse()
        {
            if (! granted)
                return;
            const std::lock_guard<std::mutex> g (x.controllerUseLock);
            --x.controllerUsers;
            // Wakes stopControllerUse so it rechecks the user count.
            x.controllerFree.notify_all();
        }
        Impl& x;
        bool granted = false;
    };

    // Waits until the handler no longer uses the controller, and keeps it from doing so again.
    void stopControllerUse()
    {
        std::unique_lock<std::mutex> g (controllerUseLock);
        // controllerGoing is set before the wait, so no new use is granted while waiting; the wait
        // ends once the count reaches zero.
        controllerGoing = true;
        controllerFree.wait (g, [this] { return controllerUsers == 0; });
    }

    // Runs a host call holding the host's lock.
    template <typename Call>
    auto locked (Call&& call)
    {
        // Locks and then counts. Unlock undoes both in reverse order on any exit from call.
        lock.lock();
        ++hostCallsRunning;
        struct Unlock
        {
            Impl& x;
            ~Unlock()
            {
                --x.hostCallsRunning;
                x.lock.unlock();
            }
        } unlock { *this };
        // The return type follows call's, so void calls work too.
        return call();
    }

    Options options;
    HostLock lock;
    // Above zero while a call inside locked() runs; handle reads it to count overlaps.
    std::atomic<int> hostCallsRunning { 0 };
    std::atomic<bool> released { false };
    std::atomic<bool> betweenRestoreHalves { false };
    std::mutex controllerUseLock;
    std::condition_variable controllerFree;
    // Guarded by controllerUseLock, as is controllerGoing.
    int controllerUsers = 0;
    bool controllerGoing = false;
    // Guards shown, copy, lateReports and nextBlock.
    mutable std::mutex shownLock;
    std::map<Vst::ParamID, double> shown;
    std::map<Vst::ParamID, double> copy; // the host's own copy of the values (Reports::intoSilentCopy)
    std::map<Vst::ParamID, double> lateReports; // not yet handed back (Reports::handedBackLate)
    std::vector<ParameterChange> nextBlock; // the host's changes for its next block
    std::vector<ParameterChange> automatableCopies; // kept with the last saved state
    std::unique_ptr<FrameRunLoop> frameLoop; // while a window holds the view, with runLoopPerView
    bool viewAttached = false;
    // Reused every block; clear() only resets the count.
    ParameterChanges inputChanges, outputChanges;
    // Whichever thread constructs Impl is treated as the UI thread.
    const std::thread::id uiThread = std::this_thread::get_id();
    mutable std::mutex callsLock;
    HandlerCalls calls;

    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    Vst::IAudioProcessor* processor = nullptr; // set once processing has started
    // One block, with the host's parameter changes; adds the output's energy.
    bool process (const std::vector<ParameterChange>& changes, double& energy, bool withAudio = true);
    bool playing = false;
    // Advanced by 512 for each block processed while playing, and used as the block's project time
    // in samples.
    double playedSamples = 0.0;

    IPlugView* view = nullptr;
    XScreen* screen = nullptr;
    // X window id, or 0 when there is none.
    unsigned long window = 0;
    juce::Rectangle<int> viewBounds;
};

#undef VORL_HOST_OBJECT
#undef VORL_HOST_REFCOUNT

//==============================================================================
SdkHost::SdkHost() : impl (std::make_unique<Impl>()) {}

std::unique_ptr<SdkHost> SdkHost::load (const juce::File& bundle, juce::String& error)
{
    return load (bundle, error, Options {});
}

std::unique_ptr<SdkHost> SdkHost::load (const juce::File& bundle, juce::String& error, const Options& options)
{
    // The factory is cached per bundle path, so every SdkHost made from one bundle shares it.
    auto* factory = factoryOf (bundle, error);
    if (factory == nullptr)
        return nullptr;
    return loadFrom (factory, error, options);
}

std::unique_ptr<SdkHost> SdkHost::load (SdkModule& module, juce::String& error, const Options& options)
{
    if (module.getFactory() == nullptr)
    {
        error = "the module is not loaded";
        return nullptr;
    }
    // Uses the factory of a module the caller loaded and can unload.
    return loadFrom (static_cast<IPluginFactory*> (module.getFactory()), error, options);
}

std::unique_ptr<SdkHost> SdkHost::loadFrom (void* pluginFactory, juce::String& error, const Options& options)
{
    auto* factory = static_cast<IPluginFactory*> (pluginFactory);
    std::unique_ptr<SdkHost> host (new SdkHost());
    auto& x = *host->impl;
    x.factory = factory;
    x.options = options;

    // Takes the first class in the audio effect category whose instance can be made, moving on to
    // the next class if createInstance fails.
    for (int32 i = 0; i < factory->countClasses() && x.component == nullptr; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&x.component));
    }
    // Impl is handed over as the host application context.
    if (x.component == nullptr || x.component->initialize (static_cast<Vst::IHostApplication*> (&x)) != kResultOk)
    {
        error = "the module makes no audio effect component";
        return nullptr;
    }

    TUID controllerId {};
    // Each step must succeed in order: the controller class id, creating the controller, then
    // initializing it. The failure return goes through the destructor's release().
    if (x.component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&x.controller)) != kResultOk
        || x.controller == nullptr || x.controller->initialize (static_cast<Vst::IHostApplication*> (&x)) != kResultOk)
    {
        error = "the module makes no edit controller";
        return nullptr;
    }

    // The handler is set before the two sides are connected and before any state reaches the
    // controller.
    x.controller->setComponentHandler (&x);
    x.component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&x.componentPoint));
    x.controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&x.controllerPoint));
    if (x.componentPoint != nullptr && x.controllerPoint != nullptr)
    {
        // Connected in both directions so messages can flow either way.
        x.componentPoint->connect (x.controllerPoint);
        x.controllerPoint->connect (x.componentPoint);
    }

    // The controller starts from the component's state, as hosts arrange after creating both.
    MemoryStream stream;
    if (x.component->getState (&stream) == kResultOk)
    {
        // The stream is rewound after the component writes it, so the controller reads from the
        // start.
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        x.controller->setComponentState (&stream);
    }
    // shown and copy start from the controller's values. The counts are cleared so set-up calls do
    // not show in tests.
    x.readShownValues();
    host->clearCalls();
    return host;
}

SdkHost::~SdkHost()
{
    release();
}

void SdkHost::release()
{
    auto& x = *impl;
    // Repeat calls return here, so the destructor's call after an explicit release does nothing.
    if (x.released)
        return;
    closeView();
    // Processing is stopped and the component deactivated before the processor interface from
    // queryInterface is released.
    if (x.processor != nullptr)
    {
        x.processor->setProcessing (false);
        x.component->setActive (false);
        x.processor->release();
    }
    // Disconnected in both directions before either point is released.
    if (x.componentPoint != nullptr && x.controllerPoint != nullptr)
    {
        x.componentPoint->disconnect (x.controllerPoint);
        x.controllerPoint->disconnect (x.componentPoint);
    }
    if (x.componentPoint != nullptr)
        x.componentPoint->release();
    if (x.controllerPoint != nullptr)
        x.controllerPoint->release();
    if (x.controller != nullptr)
    {
        // Handler uses are drained and blocked, and the handler detached, before the controller
        // goes. released is set before terminate, so handler calls made during terminate count as
        // afterRelease.
        x.stopControllerUse();
        x.controller->setComponentHandler (nullptr);
        x.released = true;
        x.controller->terminate();
        x.controller->release();
        x.controller = nullptr;
    }
    if (x.component != nullptr)
    {
        x.component->terminate();
        x.component->release();
        x.component = nullptr;
    }
    x.released = true;
}

int SdkHost::countHandlerCallsRunning()
{
    // Counts across every host instance in the process.
    return handlerCallsRunning.load();
}

// Runs the action holding the host lock. Handler calls from other threads wait for it to end;
// handler calls on this thread count as re-entered and are refused.
void SdkHost::whileLocked (const std::function<void()>& action)
{
    auto& lock = impl->lock;
    lock.lock();
    action();
    lock.unlock();
}

SdkHost::HandlerCalls SdkHost::getCalls() const
{
    // Copied under the lock so the caller gets one consistent set.
    const std::lock_guard<std::mutex> g (impl->callsLock);
    return impl->calls;
}

void SdkHost::clearCalls()
{
    const std::lock_guard<std::mutex> g (impl->callsLock);
    impl->calls = {};
}

unsigned int SdkHost::findParameter (const juce::String& title) const
{
    // Titles are compared as UTF-16 text; the first match wins, and kNoParamId is returned when
    // nothing matches.
    for (int32 i = 0, n = impl->controller->getParameterCount(); i < n; ++i)
    {
        Vst::ParameterInfo info {};
        if (impl->controller->getParameterInfo (i, info) == kResultOk
            && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))) == title)
            return info.id;
    }
    return Vst::kNoParamId;
}

unsigned int SdkHost::getProgramParameter() const
{
    // The first parameter flagged as a program change.
    for (int32 i = 0, n = impl->controller->getParameterCount(); i < n; ++i)
    {
        Vst::ParameterInfo info {};
        if (impl->controller->getParameterInfo (i, info) == kResultOk
            && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return info.id;
    }
    return Vst::kNoParamId;
}

int SdkHost::getProgramParameterFlags() const
{
    for (int32 i = 0, n = impl->controller->getParameterCount(); i < n; ++i)
    {
        Vst::ParameterInfo info {};
        if (impl->controller->getParameterInfo (i, info) == kResultOk
            && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return info.flags;
    }
    return 0;
}

int SdkHost::getNumPrograms() const
{
    for (int32 i = 0, n = impl->controller->getParameterCount(); i < n; ++i)
    {
        Vst::ParameterInfo info {};
        if (impl->controller->getParameterInfo (i, info) == kResultOk
            && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return info.stepCount + 1;
    }
    return 0;
}

double SdkHost::getParameter (unsigned int id) const
{
    // Read straight from the controller, not from the shown map.
    return impl->controller->getParamNormalized (id);
}

double SdkHost::getShownValue (unsigned int id) const
{
    const std::lock_guard<std::mutex> g (impl->shownLock);
    const auto found = impl->shown.find (id);
    // −1 marks an id never shown, since normalised values lie from 0 to 1.
    return found != impl->shown.end() ? found->second : -1.0;
}

juce::StringArray SdkHost::findStaleShownValues() const
{
    juce::StringArray stale;
    for (int32 i = 0, n = impl->controller->getParameterCount(); i < n; ++i)
    {
        Vst::ParameterInfo info {};
        if (impl->controller->getParameterInfo (i, info) == kResultOk
            && std::abs (getShownValue (info.id) - impl->controller->getParamNormalized (info.id)) > 1.0e-6)
            stale.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))));
    }
    return stale;
}

bool SdkHost::setParameter (unsigned int id, double normalised)
{
    // The controller is set under the host lock, and the shown value is updated after the lock is
    // let go.
    const auto done = impl->locked ([&] { return impl->controller->setParamNormalized (id, normalised) == kResultOk; });
    impl->showHostValue (id, normalised);
    return done;
}

bool SdkHost::setProgram (int index)
{
    const auto id = getProgramParameter();
    const int count = getNumPrograms();
    // Needs a program parameter with at least two programs, and an index in range.
    if (id == Vst::kNoParamId || count < 2 || index < 0 || index >= count)
        return false;
    // Programs are spread evenly over 0 to 1: with 8 programs, index 3 gives 3 / 7 ≈ 0.4286.
    const auto value = (double) index / (double) (count - 1);
    // The program also goes into nextBlock, so it reaches the processor in the next block's input
    // changes. shownLock is taken inside the host lock.
    if (impl->options.programInNextBlock)
    {
        // As Ardour picks one: its lock held around both.
        return impl->locked ([&]
        {
            {
                const std::lock_guard<std::mutex> g (impl->shownLock);
                impl->nextBlock.push_back ({ id, value });
            }
            const auto done = impl->controller->setParamNormalized (id, value) == kResultOk;
            impl->showHostValue (id, value);
            return done;
        });
    }
    return setParameter (id, value);
}

juce::MemoryBlock SdkHost::getState()
{
    MemoryStream stream;
    // The component's state is read under the host lock; an empty block is returned when it fails.
    if (! impl->locked ([&] { return impl->component->getState (&stream) == kResultOk; }))
        return {};
    if (impl->options.restoresAutomatableCopies)
    {
        // Qtractor's copies: six decimals, stepped values truncated.
        auto& x = *impl;
        x.automatableCopies.clear();
        for (int32 i = 0, n = x.controller->getParameterCount(); i < n; ++i)
        {
            Vst::ParameterInfo info {};
            if (x.controller->getParameterInfo (i, info) != kResultOk || (info.flags & Vst::ParameterInfo::kCanAutomate) == 0)
                continue;
            const auto value = x.controller->getParamNormalized (info.id);
            // Stepped values are floored and others rounded to six decimals. For example, a
            // stepped 0.4286 becomes 0, and a continuous 0.1234567 becomes 0.123457.
            x.automatableCopies.push_back ({ info.id, info.stepCount > 0 ? std::floor (value) : std::round (value * 1.0e6) / 1.0e6 });
        }
    }
    return { stream.getData(), (size_t) stream.getSize() };
}

bool SdkHost::setState (const juce::MemoryBlock& state)
{
    MemoryStream stream (const_cast<void*> (state.getData()), (TSize) state.getSize());
    // With a gap of 0, both halves run in one locked call. With a positive gap, the controller
    // half runs later, after a sleep with the lock released.
    const auto gap = impl->options.restoreGapMilliseconds;
    const auto done = impl->locked ([&]
    {
        // The controller's answer tells nothing (the SDK's own base answers kNotImplemented).
        if (impl->component->setState (&stream) != kResultOk)
            return false;
        // With a gap set, the controller's half is left to the code after the lock.
        if (gap != 0)
            return true;
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        impl->controller->setComponentState (&stream);
        return true;
    });
    if (done && gap > 0)
    {
        // While this flag is up, handler calls count as betweenRestoreHalves. It is lowered under
        // the host lock just before the controller half runs.
        impl->betweenRestoreHalves = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (gap));
        impl->locked ([&]
        {
            impl->betweenRestoreHalves = false;
            stream.seek (0, IBStream::kIBSeekSet, nullptr);
            return impl->controller->setComponentState (&stream);
        });
    }
    // A DAW reads every value back after a restore.
    if (done)
        impl->locked ([&] { impl->readShownValues(); });
    // Each saved copy is set on the controller, shown, and queued so the processor receives it in
    // the next block.
    if (done && impl->options.restoresAutomatableCopies)
        for (const auto& change : impl->automatableCopies)
        {
            impl->locked ([&] { return impl->controller->setParamNormalized (change.id, change.normalised); });
            impl->showHostValue (change.id, change.normalised);
            const std::lock_guard<std::mutex> g (impl->shownLock);
            impl->nextBlock.push_back (change);
        }
    return done;
}

//==============================================================================
bool SdkHost::openView (juce::Point<int> position, juce::String& error)
{
    auto& x = *impl;
    // Already open and attached: nothing to do.
    if (x.view != nullptr && x.viewAttached)
        return true;

    x.screen = XScreen::get (error);
    if (x.screen == nullptr)
        return false;
    // The window manager atoms are interned before any window is created.
    x.screen->internWindowManagerAtoms();

    // A view kept from an earlier detachView is reused; a new one is made only when none is held.
    if (x.view == nullptr)
        x.view = x.controller->createView (Vst::ViewType::kEditor);
    // The view must support embedding in an X11 window; otherwise it is released and dropped.
    if (x.view == nullptr || x.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "the controller makes no X11 view";
        if (x.view != nullptr)
            x.view->release();
        x.view = nullptr;
        return false;
    }

    // Created before setFrame, so the view's first run-loop query already finds its own loop.
    if (x.options.runLoopPerView)
        x.frameLoop = std::make_unique<FrameRunLoop>();
    x.view->setFrame (&x.frame);
    x.viewWasOpened = true;
    ViewRect size {};
    // Falls back to 400 by 300 when the view gives no usable size.
    if (x.view->getSize (&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
        size = ViewRect (0, 0, 400, 300);
    x.viewBounds = { position.x, position.y, size.getWidth(), size.getHeight() };
    x.window = x.screen->createWindow (x.viewBounds, windowColour());
    if (x.window == 0 || x.view->attached (reinterpret_cast<void*> (x.window), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        error = "the view does not attach to the host's window";
        // closeView also destroys any window made and releases the view.
        closeView();
        return false;
    }
    x.viewAttached = true;
    // 150 ms of the run loop so the view can draw before the caller reads the screen.
    runEventLoop (150);
    return true;
}

void SdkHost::closeView()
{
    auto& x = *impl;
    // Detached first, so the view hears removed() before its frame is cleared and it is released.
    detachView();
    if (x.view != nullptr)
    {
        x.view->setFrame (nullptr);
        x.view->release();
        x.view = nullptr;
    }
}

void SdkHost::detachView()
{
    auto& x = *impl;
    // With windowGoesBeforeView, the window is destroyed before the view hears removed();
    // otherwise only after.
    if (x.options.windowGoesBeforeView && x.screen != nullptr && x.window != 0)
    {
        x.screen->destroyWindow (x.window);
        x.window = 0;
    }
    if (x.view != nullptr && x.viewAttached)
        x.view->removed();
    x.viewAttached = false;
    // Reset after removed(), so whatever the view left registered through its frame is taken back
    // here.
    x.frameLoop.reset(); // the frame goes with its window
    if (x.screen != nullptr && x.window != 0)
        x.screen->destroyWindow (x.window);
    x.window = 0;
}

bool SdkHost::isViewOpen() const noexcept
{
    return impl->view != nullptr && impl->viewAttached;
}

bool SdkHost::setViewSize (int width, int height)
{
    if (impl->view == nullptr)
        return false;
    // Goes the same way as a resize the view asks for itself, then lets the view draw for 60 ms.
    impl->resizeWindowAndView (width, height);
    runEventLoop (60);
    return true;
}

juce::Rectangle<int> SdkHost::getViewScreenBounds() const
{
    // The position given to openView with the last size the host applied; the view is not asked.
    return impl->viewBounds;
}

juce::Rectangle<int> SdkHost::getViewSize() const
{
    ViewRect size {};
    if (impl->view == nullptr || impl->view->getSize (&size) != kResultOk)
        return {};
    return { size.getWidth(), size.getHeight() };
}

bool SdkHost::setViewContentScale (float scale)
{
    if (impl->view == nullptr)
        return false;
    IPlugViewContentScaleSupport* support = nullptr;
    // The interface obtained by queryInterface is released once it has been used.
    if (impl->view->queryInterface (IPlugViewContentScaleSupport::iid, (void**) &support) != kResultOk || support == nullptr)
        return false;
    const bool done = support->setContentScaleFactor (scale) == kResultTrue;
    support->release();
    runEventLoop (60);
    return done;
}

juce::Rectangle<int> SdkHost::checkViewSize (int width, int height)
{
    ViewRect rect (0, 0, width, height);
    // The size the view constrained the request to, or empty when there is no view or it refuses.
    if (impl->view == nullptr || impl->view->checkSizeConstraint (&rect) != kResultTrue)
        return {};
    return { rect.getWidth(), rect.getHeight() };
}

void SdkHost::runEventLoop (int milliseconds)
{
    // The one shared loop, so this also serves the views of every other host in the process.
    RunLoop::get().run (milliseconds);
}

bool SdkHost::processAudio (int numBlocks)
{
    double energy = 0.0;
    for (int block = 0; block < numBlocks; ++block)
        if (! impl->process ({}, energy))
            return false;
    // True only when every block succeeds and the total output energy is above zero.
    return energy > 0.0;
}

bool SdkHost::processAudio (const std::vector<ParameterChange>& changes)
{
    double energy = 0.0;
    return impl->process (changes, energy);
}

void SdkHost::setPlaying (bool playing)
{
    impl->playing = playing;
}

bool SdkHost::flushParameters (const std::vector<ParameterChange>& changes)
{
    double energy = 0.0;
    // A block with no samples and no buses that carries only parameter changes.
    return impl->process (changes, energy, false);
}

bool SdkHost::Impl::process (const std::vector<ParameterChange>& changes, double& energy, bool withAudio)
{
    auto& x = *this;
    constexpr int blockSize = 512;
    // Only the caller's list is checked against the capacity. Queued changes for new ids beyond
    // 256 queues, or beyond 16 points in one queue, are dropped by addChange.
    if (changes.size() > ParameterChanges::capacity)
        return false;
    // Processing starts lazily on the first block: 512 samples at 48 kHz, realtime, 32-bit. On any
    // failure the interface is released and false returned, so the next call tries again.
    if (x.processor == nullptr)
    {
        Vst::IAudioProcessor* processor = nullptr;
        if (x.component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk
            || processor == nullptr)
            return false;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
        const auto ready = processor->setupProcessing (setup) == kResultOk
                        && x.component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
                        && x.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
                        && x.component->setActive (true) == kResultOk;
        if (! ready)
        {
            processor->release();
            return false;
        }
        processor->setProcessing (true);
        x.processor = processor;
    }

    float in[2][blockSize], out[2][blockSize];
    float* inChannels[] = { in[0], in[1] };
    float* outChannels[] = { out[0], out[1] };
    // The seed is reset every block, so each block gets the same input noise, from −0.25 to 0.25.
    juce::Random random (1);
    for (auto* channel : inChannels)
        for (int i = 0; i < blockSize; ++i)
            channel[i] = random.nextFloat() * 0.5f - 0.25f;
    Vst::AudioBusBuffers input {}, output {};
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = inChannels;
    output.channelBuffers32 = outChannels;
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    if (withAudio)
    {
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
    }

    // Queued changes go in before the caller's, all at offset 0; a second change for one id
    // becomes another point in the same queue.
    x.inputChanges.clear();
    const auto addChange = [&x] (const ParameterChange& change)
    {
        int32 index = 0;
        if (auto* queue = x.inputChanges.addParameterData (change.id, index))
            queue->addPoint (0, change.normalised, index);
    };
    {
        const std::lock_guard<std::mutex> g (x.shownLock);
        for (const auto& change : x.nextBlock)
            addChange (change);
        x.nextBlock.clear();
    }
    for (const auto& change : changes)
        addChange (change);
    // Left null when there are no changes.
    if (x.inputChanges.getParameterCount() > 0)
        data.inputParameterChanges = &x.inputChanges;
    x.outputChanges.clear();
    data.outputParameterChanges = &x.outputChanges;

    Vst::ProcessContext context {};
    if (x.playing)
    {
        // A context is passed only while playing: tempo 120 at 48 kHz. The project time is taken
        // before the increment, so blocks start at 0, 512, 1024 and so on.
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = 48000.0;
        context.tempo = 120.0;
        context.projectTimeSamples = (int64) x.playedSamples;
        x.playedSamples += blockSize;
        data.processContext = &context;
    }

    if (x.processor->process (data) != kResultOk)
        return false;
    // The processor's reported values: shown, and handed to the controller.
    for (int32 i = 0, n = x.outputChanges.getParameterCount(); i < n; ++i)
    {
        // The last point of each queue stands for that parameter's reported value.
        auto* queue = x.outputChanges.getParameterData (i);
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (queue == nullptr || queue->getPoint (queue->getPointCount() - 1, offset, value) != kResultTrue)
            continue;
        const auto id = queue->getParameterId();
        {
            const std::lock_guard<std::mutex> g (x.shownLock);
            // intoSilentCopy puts the value into the copy only; handedBackLate holds it until
            // handBackReports. Otherwise it is shown now and handed to the controller under the
            // host lock, outside shownLock.
            if (x.options.reports == Options::Reports::intoSilentCopy)
            {
                x.copy[id] = value;
                continue;
            }
            if (x.options.reports == Options::Reports::handedBackLate)
            {
                x.lateReports[id] = value;
                continue;
            }
            x.shown[id] = value;
        }
        x.locked ([&] { return x.controller->setParamNormalized (id, value); });
    }
    if (! withAudio)
        return true;
    // Energy is summed over both channels; any non-finite sample fails the block.
    for (auto* channel : outChannels)
        for (int i = 0; i < blockSize; ++i)
        {
            if (! std::isfinite (channel[i]))
                return false;
            energy += (double) channel[i] * channel[i];
        }
    return true;
}

void SdkHost::handBackReports()
{
    std::map<Vst::ParamID, double> reports;
    {
        const std::lock_guard<std::mutex> g (impl->shownLock);
        // The reports are swapped out under the lock, so the controller calls below run without
        // shownLock.
        reports.swap (impl->lateReports);
    }
    for (const auto& report : reports)
        impl->locked ([&] { return impl->controller->setParamNormalized (report.first, report.second); });
}

int SdkHost::takeMostCallsInOneCallback()
{
    return RunLoop::get().takeMost();
}

double SdkHost::takeLongestCallback()
{
    return RunLoop::get().takeLongest();
}

int SdkHost::countRegisteredHandlers()
{
    return RunLoop::get().countRegistered();
}

//==============================================================================
std::unique_ptr<SdkModule> SdkModule::load (const juce::File& bundle, juce::String& error)
{
    // The path is recorded before loading, so isMapped can still check it after unload.
    std::unique_ptr<SdkModule> module (new SdkModule());
    module->path = moduleFileOf (bundle).getFullPathName();
    module->factory = openModule (bundle, module->handle, error);
    if (module->factory == nullptr)
        return nullptr;
    return module;
}

bool SdkModule::unload()
{
    if (handle != nullptr)
    {
        // The factory is released before ModuleExit. The exit is timed, and lastExit records
        // whether any handler call was running when it began.
        if (factory != nullptr)
            static_cast<IPluginFactory*> (factory)->release();
        factory = nullptr;
        using ExitFunction = bool (*)();
        // Reset first, so a module without ModuleExit reports default values.
        lastExit = {};
        if (auto exit = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit")))
        {
            lastExit.handlerCallRunning = handlerCallsRunning.load() > 0;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            exit();
            lastExit.milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
        }
        dlclose (handle);
        handle = nullptr;
    }
    // True when the shared object no longer appears in the process's memory map after dlclose.
    return ! isMapped();
}

bool SdkModule::isMapped() const
{
    // With no path recorded there is nothing to look for.
    if (path.isEmpty())
        return false;
    const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
    // The map lists resolved paths, so both the symlink target and the path as given are searched.
    return maps.contains (juce::File (path).getLinkedTarget().getFullPathName()) || maps.contains (path);
}

} // namespace vorlhost
