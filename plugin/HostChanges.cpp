// Changes that a host starts with a call of its own (a program through the program parameter, a
// state restore) reach JUCE's VST3 edit controller without reaching the host from inside that
// call; the host is asked to read every value again once its call has returned (HostChanges.h).
//
// JUCE's wrapper passes a parameter change made on the message thread to its edit controller and
// to the host at once (setParamNormalized, then beginEdit, performEdit and endEdit on the host's
// component handler), and one made on another thread with the next processed block, over the
// edits the host made since. A host that holds a lock of its own around the call and takes it in
// its handler deadlocks on the first, and a host recording automation takes the program's values,
// told inside gestures, for the user's edits. So the change runs on the host's calling thread,
// whichever it is, with the wrapper passing nothing on; the controller then takes the processor's
// values, and the host hears one restartComponent (kParamValuesChanged) later. During a restore the wrapper passes
// nothing to the controller at all; its values are brought to the processor's afterwards.

#include "plugin/HostChanges.h"

#include "framework/processor/BaseProcessor.h"

#include <juce_events/juce_events.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <pthread.h>
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

namespace vorlplugin
{

//==============================================================================
namespace
{
// Each instance's calls, by its processor; an entry lives as long as its component or controller
// holds it.
std::mutex instancesLock;
std::map<const void*, std::weak_ptr<InstanceCalls>> instances;

using Clock = std::chrono::steady_clock;

// How long the controller's half of a restore, and a batch of the host's calls, may keep the
// module's thread waiting: hosts make such calls back to back, and one that never ends them is told
// all the same.
constexpr auto longestWait = std::chrono::milliseconds (40);
// How long after the host's last call the next one of a batch may come.
constexpr auto batchGap = std::chrono::milliseconds (1);
} // namespace

std::shared_ptr<InstanceCalls> InstanceCalls::of (const void* processor)
{
    if (processor == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> l (instancesLock);
    for (auto it = instances.begin(); it != instances.end();)
        it = it->second.expired() && it->first != processor ? instances.erase (it) : std::next (it);
    auto& entry = instances[processor];
    auto found = entry.lock();
    if (found == nullptr)
    {
        found = std::make_shared<InstanceCalls>();
        entry = found;
    }
    return found;
}

void InstanceCalls::begin() noexcept
{
    const std::lock_guard<std::mutex> l (lock);
    ++running;
}

void InstanceCalls::end() noexcept
{
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> l (lock);
    --running;
    lastEnd = now;
}

void InstanceCalls::componentStateRestored() noexcept
{
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> l (lock);
    restoreHalfDone = true;
    componentRestoredAt = now;
}

void InstanceCalls::controllerStateRestored() noexcept
{
    const std::lock_guard<std::mutex> l (lock);
    restoreHalfDone = false;
}

bool InstanceCalls::tryBeginHandlerCall (Clock::time_point requested) noexcept
{
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> l (lock);
    if (running > 0)
        return false;
    if (restoreHalfDone && now - componentRestoredAt < longestWait)
        return false;
    restoreHalfDone = false;
    return now - lastEnd >= batchGap || now - requested >= longestWait;
}

HostCall::HostCall (InstanceCalls* instanceIn) noexcept : instance (instanceIn)
{
    if (instance != nullptr)
        instance->begin();
}

HostCall::~HostCall()
{
    if (instance != nullptr)
        instance->end();
}

//==============================================================================
HostNotifier::~HostNotifier()
{
    if (handler2 != nullptr)
        handler2->release();
    if (handler != nullptr)
        handler->release();
}

void HostNotifier::setHandler (Steinberg::Vst::IComponentHandler* newHandler)
{
    Steinberg::Vst::IComponentHandler2* newHandler2 = nullptr;
    if (newHandler != nullptr)
    {
        newHandler->addRef();
        if (newHandler->queryInterface (Steinberg::Vst::IComponentHandler2::iid, (void**) &newHandler2) != Steinberg::kResultOk)
            newHandler2 = nullptr;
    }

    Steinberg::Vst::IComponentHandler* old = nullptr;
    Steinberg::Vst::IComponentHandler2* old2 = nullptr;
    {
        const std::lock_guard<std::mutex> l (lock);
        old = std::exchange (handler, newHandler);
        old2 = std::exchange (handler2, newHandler2);
        if (handler == nullptr)
        {
            pendingFlags = 0;
            pendingDirty = false;
        }
    }
    if (old2 != nullptr)
        old2->release();
    if (old != nullptr)
        old->release();
}

void HostNotifier::setInstance (std::shared_ptr<InstanceCalls> newInstance)
{
    const std::lock_guard<std::mutex> l (lock);
    instance = std::move (newInstance);
}

void HostNotifier::request (int restartFlags, bool dirty)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        if (pendingFlags == 0 && ! pendingDirty)
            requestedAt = Clock::now();
        pendingFlags |= restartFlags;
        pendingDirty = pendingDirty || dirty;
    }
    flush();
}

void HostNotifier::deliver()
{
    deliver (nullptr);
}

bool HostNotifier::deliverFromOwnThread (const std::atomic<bool>& stopping)
{
    return deliver (&stopping);
}

bool HostNotifier::isLetGo (const std::atomic<bool>* stopping) const noexcept
{
    return handler == nullptr || (stopping != nullptr && stopping->load());
}

bool HostNotifier::deliver (const std::atomic<bool>* stopping)
{
    int flags = 0;
    bool dirty = false;
    Steinberg::Vst::IComponentHandler* target = nullptr;
    Steinberg::Vst::IComponentHandler2* target2 = nullptr;
    std::shared_ptr<InstanceCalls> calls;
    {
        const std::lock_guard<std::mutex> l (lock);
        queued = false;
        if (isLetGo (stopping) || (pendingFlags == 0 && ! pendingDirty))
            return true;
        // From the module's own thread: not while the host calls into the instance, and the
        // check and the call's beginning are one step for the host's calls (they count in
        // InstanceCalls before anything else).
        if (stopping != nullptr && instance != nullptr && ! instance->tryBeginHandlerCall (requestedAt))
        {
            queued = true;
            return false;
        }
        flags = std::exchange (pendingFlags, 0);
        dirty = std::exchange (pendingDirty, false);
        target = handler;
        target->addRef();
        if (dirty && handler2 != nullptr)
        {
            target2 = handler2;
            target2->addRef();
        }
    }

    if (target2 != nullptr)
    {
        target2->setDirty (true);
        target2->release();
    }
    if (flags != 0)
    {
        // The host may have let go of the handler while it took the first call.
        bool letGo = false;
        if (target2 != nullptr)
        {
            const std::lock_guard<std::mutex> l (lock);
            letGo = isLetGo (stopping) || handler != target;
        }
        if (! letGo)
            target->restartComponent (flags);
    }
    target->release();
    return true;
}

#if JUCE_LINUX || JUCE_BSD
//==============================================================================
namespace
{
// The requests of one load of the module on their way: woken through the module's eventfd, which
// the serving host run loop watches, or, while none does, served by a thread of the module's own.
// Everything that thread touches is in here, so that a thread left in a handler call at the
// module's exit touches nothing of a later load's once it is back.
class Requests
{
public:
    ~Requests()
    {
        if (courier.joinable())
            courier.detach(); // not reached: the thread holds this object while it runs
    }

    void add (std::shared_ptr<HostNotifier> notifier, int fd)
    {
        const std::lock_guard<std::mutex> l (lock);
        if (stopping)
            return;
        ready.push_back (std::move (notifier));
        if (loopServes)
            [[maybe_unused]] const auto written = eventfd_write (fd, 1);
        else
            wakeCourier (l);
    }

    // One pass: the requests that wait now; those made meanwhile wake the loop again.
    void serveFromLoop (int fd)
    {
        std::vector<std::shared_ptr<HostNotifier>> batch;
        {
            const std::lock_guard<std::mutex> l (lock);
            eventfd_t count = 0;
            [[maybe_unused]] const auto got = eventfd_read (fd, &count);
            batch.swap (ready);
        }
        for (const auto& notifier : batch)
            notifier->deliver();
    }

    void setLoopServes (bool serves, int fd)
    {
        const std::lock_guard<std::mutex> l (lock);
        loopServes = serves;
        if (ready.empty() || stopping)
            return;
        if (loopServes)
            [[maybe_unused]] const auto written = eventfd_write (fd, 1);
        else
            wakeCourier (l);
    }

    // Drops what waits and stops the thread; true when it has ended (and is joined), false when it
    // is still inside a handler call after the wait, and is left to return.
    bool stop (std::chrono::milliseconds wait)
    {
        std::thread ended;
        std::vector<std::shared_ptr<HostNotifier>> dropped;
        {
            std::unique_lock<std::mutex> l (lock);
            stopping = true;
            dropped.swap (ready);
            wake.notify_all();
            if (! courier.joinable())
                return true;
            if (! left.wait_for (l, wait, [this] { return courierLeft; }))
            {
                courier.detach();
                return false;
            }
            ended = std::move (courier);
        }
        ended.join();
        return true;
    }

private:
    void wakeCourier (const std::lock_guard<std::mutex>&)
    {
        if (! courier.joinable())
            courier = std::thread ([self = self()] { self->serveFromOwnThread(); });
        wake.notify_one();
    }

    std::shared_ptr<Requests> self();

    // Delivers each request once its instance takes it (HostNotifier::deliverFromOwnThread),
    // looking again each millisecond while an instance is busy; otherwise waits to be woken.
    void serveFromOwnThread()
    {
        pthread_setname_np (pthread_self(), "Vorl requests");
        std::unique_lock<std::mutex> l (lock);
        while (! stopping)
        {
            if (loopServes || ready.empty())
            {
                wake.wait (l);
                continue;
            }
            std::vector<std::shared_ptr<HostNotifier>> batch;
            batch.swap (ready);
            l.unlock();

            std::vector<std::shared_ptr<HostNotifier>> later;
            for (auto& notifier : batch)
                if (! notifier->deliverFromOwnThread (stopping))
                    later.push_back (std::move (notifier));
            batch.clear();
            if (stopping)
                later.clear(); // dropped, as at the exit

            l.lock();
            if (later.empty() || stopping)
                continue;
            ready.insert (ready.begin(), std::make_move_iterator (later.begin()), std::make_move_iterator (later.end()));
            later.clear();
            wake.wait_for (l, std::chrono::milliseconds (1));
        }
        courierLeft = true;
        left.notify_all();
    }

    std::mutex lock;
    std::condition_variable wake, left;
    std::vector<std::shared_ptr<HostNotifier>> ready;
    bool loopServes = false, courierLeft = false;
    std::atomic<bool> stopping { false };
    std::thread courier;

    friend class RequestQueue;
    std::weak_ptr<Requests> weakSelf;
};

std::shared_ptr<Requests> Requests::self()
{
    return weakSelf.lock();
}

// The module's requests: its eventfd, and the requests of the load that runs now.
class RequestQueue
{
public:
    static RequestQueue& get()
    {
        static RequestQueue queue;
        return queue;
    }

    ~RequestQueue()
    {
        shutdown();
        if (fd >= 0)
            close (fd);
    }

    int descriptor() const noexcept { return fd; }

    void add (std::shared_ptr<HostNotifier> notifier)
    {
        if (auto r = current())
            r->add (std::move (notifier), fd);
    }

    void serveFromLoop()
    {
        if (auto r = current())
            r->serveFromLoop (fd);
        else
        {
            eventfd_t count = 0;
            [[maybe_unused]] const auto got = eventfd_read (fd, &count);
        }
    }

    void setLoopServes (bool serves)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            loopServes = serves;
        }
        if (auto r = current())
            r->setLoopServes (serves, fd);
    }

    void start()
    {
        const std::lock_guard<std::mutex> l (lock);
        accepting = true;
    }

    // A handler call that does not return (a host that hands it to its UI thread and waits, while
    // that thread unloads the module) must not hold the host: after a quarter of a second the
    // thread is left to finish it, and the module stays mapped for it to return into.
    void shutdown()
    {
        std::shared_ptr<Requests> r;
        {
            const std::lock_guard<std::mutex> l (lock);
            accepting = false;
            r = std::move (requests);
        }
        if (r != nullptr && ! r->stop (std::chrono::milliseconds (250)))
            keepModuleMapped();
    }

private:
    RequestQueue() : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    std::shared_ptr<Requests> current()
    {
        const std::lock_guard<std::mutex> l (lock);
        if (requests == nullptr && accepting)
        {
            requests = std::make_shared<Requests>();
            requests->weakSelf = requests;
            requests->loopServes = loopServes;
        }
        return requests;
    }

    static void keepModuleMapped()
    {
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&keepModuleMapped), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }

    const int fd;
    std::mutex lock;
    std::shared_ptr<Requests> requests; // the running load's, made when first needed
    bool accepting = true, loopServes = false;
};
} // namespace

void HostNotifier::flush()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        if (queued || handler == nullptr || (pendingFlags == 0 && ! pendingDirty))
            return;
        queued = true;
    }
    RequestQueue::get().add (shared_from_this());
}

namespace hostrequests
{
int descriptor()
{
    return RequestQueue::get().descriptor();
}

void serveFromLoop()
{
    RequestQueue::get().serveFromLoop();
}

void setLoopServes (bool serves)
{
    RequestQueue::get().setLoopServes (serves);
}

void start()
{
    RequestQueue::get().start();
}

void shutdown()
{
    RequestQueue::get().shutdown();
}
} // namespace hostrequests

#else
//==============================================================================
// The host's UI thread is the message thread, whose queue the host's own loop serves.
void HostNotifier::flush()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        if (queued || handler == nullptr || (pendingFlags == 0 && ! pendingDirty))
            return;
        queued = true;
    }
    auto self = shared_from_this();
    if (! juce::MessageManager::callAsync ([self] { self->deliver(); }))
    {
        const std::lock_guard<std::mutex> l (lock);
        queued = false;
    }
}
#endif

//==============================================================================
namespace
{
// The wrapper's edit controller registers with the processor as one of its listeners, which JUCE
// keeps private and offers no other way to. An explicit instantiation may name a private member
// (access is not checked there); this one hands out the member pointers to the list and its lock.
struct ListenersOf
{
    using Type = juce::Array<juce::AudioProcessorListener*> juce::AudioProcessor::*;
    friend Type member (ListenersOf);
};

struct ListenerLockOf
{
    using Type = juce::CriticalSection juce::AudioProcessor::*;
    friend Type member (ListenerLockOf);
};

template <typename Tag, typename Tag::Type memberPointer>
struct HandOut
{
    friend typename Tag::Type member (Tag) { return memberPointer; }
};

template struct HandOut<ListenersOf, &juce::AudioProcessor::listeners>;
template struct HandOut<ListenerLockOf, &juce::AudioProcessor::listenerLock>;

struct Drop
{
    void operator() (HostChangeController* controller) const { controller->drop(); }
};
using ControllerReference = std::unique_ptr<HostChangeController, Drop>;

// The edit controller that serves this processor, or null (not hosted as a VST3, or the controller
// has let go of it). The reference is taken while the controller is still listed: it unlists
// itself when the host terminates it, before the host lets go of it.
ControllerReference findController (juce::AudioProcessor& processor)
{
    const juce::ScopedLock l (processor.*member (ListenerLockOf {}));
    for (auto* listener : processor.*member (ListenersOf {}))
        if (auto* controller = dynamic_cast<HostChangeController*> (listener))
        {
            controller->retain();
            return ControllerReference (controller);
        }
    return nullptr;
}

void runQuietly (juce::AudioProcessor& processor, const std::function<void()>& change)
{
    const auto controller = findController (processor);
    if (controller == nullptr)
    {
        change();
        return;
    }
    controller->runUntold (change);
    controller->followProcessor();
}

void afterRestore (juce::AudioProcessor& processor)
{
    if (const auto controller = findController (processor))
        controller->followProcessor();
}
} // namespace

void installHostChangeHooks()
{
    tessary::setHostChangeHooks ({ &runQuietly, &afterRestore });
}

} // namespace vorlplugin
