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
#include <thread>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

namespace vorlplugin
{

namespace
{
// The host's calls into the module that run now, and when the last one ended.
std::atomic<int> hostCallsRunning { 0 };
std::atomic<juce::uint32> lastHostCallEnd { 0 };
} // namespace

HostCall::HostCall() noexcept
{
    ++hostCallsRunning;
}

HostCall::~HostCall()
{
    lastHostCallEnd.store (juce::Time::getMillisecondCounter());
    --hostCallsRunning;
}

HostNotifier::~HostNotifier()
{
    if (handler != nullptr)
        handler->release();
}

void HostNotifier::setHandler (Steinberg::Vst::IComponentHandler* newHandler)
{
    if (newHandler != nullptr)
        newHandler->addRef();

    Steinberg::Vst::IComponentHandler* old = nullptr;
    {
        const std::lock_guard<std::mutex> l (lock);
        old = std::exchange (handler, newHandler);
    }
    if (old != nullptr)
        old->release();
}

void HostNotifier::request (int restartFlags, bool dirty)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        pendingFlags |= restartFlags;
        pendingDirty = pendingDirty || dirty;
    }
    flush();
}

void HostNotifier::deliver()
{
    int flags = 0;
    bool dirty = false;
    Steinberg::Vst::IComponentHandler* target = nullptr;
    {
        const std::lock_guard<std::mutex> l (lock);
        queued = false;
        if (handler == nullptr)
            return;
        flags = std::exchange (pendingFlags, 0);
        dirty = std::exchange (pendingDirty, false);
        if (flags == 0 && ! dirty)
            return;
        target = handler;
        target->addRef();
    }

    if (dirty)
        if (Steinberg::FUnknownPtr<Steinberg::Vst::IComponentHandler2> handler2 (target); handler2 != nullptr)
            handler2->setDirty (true);
    if (flags != 0)
        target->restartComponent (flags);
    target->release();
}

#if JUCE_LINUX || JUCE_BSD
//==============================================================================
namespace hostrequests
{
bool isHostCallRecent() noexcept
{
    // The host's next call of a batch (a component's state, then its controller's) comes at once.
    constexpr juce::uint32 quietMilliseconds = 5;
    return hostCallsRunning.load() > 0 || juce::Time::getMillisecondCounter() - lastHostCallEnd.load() < quietMilliseconds;
}
} // namespace hostrequests

namespace
{
// The requests on their way: woken through an eventfd that the serving host run loop watches, or,
// while none does, served by a thread of the module's own.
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
        const std::lock_guard<std::mutex> l (lock);
        if (stopping)
            return;
        ready.push_back (std::move (notifier));
        wakeLocked();
    }

    // One pass: the requests that wait now; those made meanwhile wake the loop again.
    void serveFromLoop()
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

    void setLoopServes (bool serves)
    {
        const std::lock_guard<std::mutex> l (lock);
        loopServes = serves;
        if (! ready.empty())
            wakeLocked();
    }

    // A handler call that does not return (a host that hands it to its UI thread and waits, while
    // that thread unloads the module) must not hang the host: after a while the thread is left to
    // finish it, and the module stays mapped for it to return into.
    void shutdown()
    {
        std::thread finished;
        std::vector<std::shared_ptr<HostNotifier>> dropped;
        {
            const std::lock_guard<std::mutex> l (lock);
            stopping = true;
            dropped.swap (ready);
        }
        for (int waited = 0; waited < 3000; waited += 5)
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                if (! courierRuns)
                    break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        {
            const std::lock_guard<std::mutex> l (lock);
            finished = std::move (courier);
            if (courierRuns)
            {
                keepModuleMapped();
                finished.detach();
            }
            courierRuns = false;
        }
        if (finished.joinable())
            finished.join();
        const std::lock_guard<std::mutex> l (lock);
        stopping = false;
    }

private:
    RequestQueue() : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    static void keepModuleMapped()
    {
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&keepModuleMapped), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }

    void wakeLocked()
    {
        if (loopServes)
        {
            [[maybe_unused]] const auto written = eventfd_write (fd, 1);
            return;
        }
        if (courierRuns)
            return;
        // The last thread has left its loop (or never ran): it is done but for its return.
        if (courier.joinable())
            courier.join();
        courierRuns = true;
        courier = std::thread ([this] { serveFromOwnThread(); });
    }

    // Delivers each request once no call of the host's runs, and ends as soon as none waits or a
    // host run loop serves them.
    void serveFromOwnThread()
    {
        for (;;)
        {
            std::vector<std::shared_ptr<HostNotifier>> batch;
            {
                const std::lock_guard<std::mutex> l (lock);
                if (stopping || loopServes || ready.empty())
                {
                    courierRuns = false;
                    if (loopServes && ! ready.empty())
                    {
                        [[maybe_unused]] const auto written = eventfd_write (fd, 1);
                    }
                    return;
                }
                batch.swap (ready);
            }

            std::vector<std::shared_ptr<HostNotifier>> later;
            for (auto& notifier : batch)
            {
                if (hostrequests::isHostCallRecent())
                    later.push_back (std::move (notifier));
                else
                    notifier->deliver();
            }
            if (later.empty())
                continue;
            {
                const std::lock_guard<std::mutex> l (lock);
                if (! stopping)
                    ready.insert (ready.begin(), later.begin(), later.end());
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    const int fd;
    std::mutex lock;
    std::vector<std::shared_ptr<HostNotifier>> ready;
    bool loopServes = false, stopping = false, courierRuns = false;
    std::thread courier;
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
