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
// values, and the host hears one restartComponent (kParamValuesChanged) later and the values that
// changed as output parameter changes of the next block. During a restore the wrapper passes
// nothing to the controller at all; its values are brought to the processor's afterwards.

#include "plugin/HostChanges.h"

#include "framework/processor/BaseProcessor.h"

#include <juce_events/juce_events.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <utility>

namespace vorlplugin
{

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

void HostNotifier::flush()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        if (posted || handler == nullptr || (pendingFlags == 0 && ! pendingDirty))
            return;
        posted = true;
    }
    post();
}

// Through JUCE's message queue, which the host's run loop serves while a view is attached to it.
// The message holds the notifier, not the controller: once the controller has let go of the
// handler, a late message calls nothing.
void HostNotifier::post()
{
    auto self = shared_from_this();
    if (! juce::MessageManager::callAsync ([self] { self->deliver(); }))
    {
        const std::lock_guard<std::mutex> l (lock);
        posted = false;
    }
}

void HostNotifier::deliver()
{
    int flags = 0;
    bool dirty = false;
    Steinberg::Vst::IComponentHandler* target = nullptr;
    {
        const std::lock_guard<std::mutex> l (lock);
        posted = false;
        // JUCE's own message thread serves the queue while no host run loop does: it is not the
        // host's UI thread, and JUCE waits for it without a bound. The request waits for a view.
        if (handler == nullptr || ! isInsideHostRunLoop())
            return;
        flags = std::exchange (pendingFlags, 0);
        dirty = std::exchange (pendingDirty, false);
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
    controller->followProcessor (true);
}

void afterRestore (juce::AudioProcessor& processor)
{
    if (const auto controller = findController (processor))
        controller->followProcessor (false);
}
} // namespace

void installHostChangeHooks()
{
    tessary::setHostChangeHooks ({ &runQuietly, &afterRestore });
}

} // namespace vorlplugin
