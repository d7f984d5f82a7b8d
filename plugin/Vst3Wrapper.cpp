// JUCE's VST3 client wrapper, built here so that its audio component can refuse a state whose
// private-data trailer does not fit inside the blob or holds other private data than its own, and
// so that its edit controller never calls the host from inside the host's own calls.
//
// The wrapper's component state ends, after the processor's own data, with eight zero bytes, the
// wrapper's private data, its 64-bit size and the marker "JUCEPrivateData". On a restore the
// wrapper takes that size as it stands and subtracts it from the blob's size: a size larger than
// the blob wraps around and the wrapper reads far outside it, which ends the host. The component
// the factory creates is the wrapper's own with setState checking the trailer first; every other
// call, interface and reference count is the wrapper's.

#define GetPluginFactory getJucePluginFactory
#define ModuleEntry juceModuleEntry
#define ModuleExit juceModuleExit
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef ModuleExit
#undef ModuleEntry
#undef GetPluginFactory

#include "plugin/HostChanges.h"

#include "framework/processor/BaseProcessor.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vorlplugin
{

using namespace Steinberg;

// The marker the wrapper writes at the very end of its state (its own constant is private).
constexpr char privateDataMarker[] = "JUCEPrivateData";

// Whether the private data is what the wrapper writes: nothing, or its tree with the bypass
// state alone. The wrapper reads anything else with the counts it holds, and a count of two
// billion properties in a blob of a few bytes keeps it busy for a minute and a half.
bool isWrittenPrivateData (const char* data, size_t size)
{
    if (size == 0)
        return true;

    for (const bool bypassed : { false, true })
    {
        juce::ValueTree tree (privateDataMarker);
        tree.setProperty ("Bypass", bypassed, nullptr);
        juce::MemoryOutputStream written;
        tree.writeToStream (written);
        if (written.getDataSize() == size && std::memcmp (written.getData(), data, size) == 0)
            return true;
    }
    return false;
}

// False if the blob ends with the marker but the size stored before it leaves no room for the
// private data, the size itself and the eight bytes ahead of the data, or if the private data is
// not what the wrapper writes.
bool isSoundTrailer (const char* data, size_t size)
{
    constexpr auto markerSize = sizeof (privateDataMarker) - 1;
    if (size < markerSize || std::memcmp (data + size - markerSize, privateDataMarker, markerSize) != 0)
        return true;

    constexpr auto fixedSize = markerSize + 2 * sizeof (juce::uint64);
    if (size < fixedSize)
        return false;

    juce::uint64 privateDataSize = 0;
    const auto* sizeField = data + size - markerSize - sizeof (juce::uint64);
    std::memcpy (&privateDataSize, sizeField, sizeof (juce::uint64));
    privateDataSize = juce::ByteOrder::swapIfBigEndian (privateDataSize);
    if (privateDataSize > size - fixedSize)
        return false;

    return isWrittenPrivateData (sizeField - privateDataSize, (size_t) privateDataSize);
}

// The factory keeps its classes to itself; an explicit instantiation may name a private member
// (access is not checked there), and this one hands out the member pointer to the list.
struct ClassesOf
{
    friend constexpr auto member (ClassesOf);
};

template <typename Tag, auto memberPointer>
struct ExposePrivate
{
    friend constexpr auto member (Tag) { return memberPointer; }
};

template struct ExposePrivate<ClassesOf, &juce::JucePluginFactory::classes>;


class GuardedComponent final : public juce::JuceVST3Component
{
public:
    explicit GuardedComponent (Vst::IHostApplication* host)
        : JuceVST3Component (host), calls (InstanceCalls::of (&getPluginInstance()))
    {
    }

    // The block's parameter changes are the host's, whatever thread it processes on.
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        const tessary::BaseProcessor::HostBlock fromHost (processor);
        return JuceVST3Component::process (data);
    }

    tresult PLUGIN_API getState (IBStream* state) override
    {
        const HostCall call (calls.get());
        return JuceVST3Component::getState (state);
    }

    tresult PLUGIN_API setActive (TBool state) override
    {
        const HostCall call (calls.get());
        return JuceVST3Component::setActive (state);
    }

    // Reads the whole stream (no more than the wrapper itself takes), and hands the wrapper the
    // same bytes in a stream of their own only when the trailer is sound. The bytes of a read that
    // reports an error are kept (a host's stream may say so for the short read at its end).
    tresult PLUGIN_API setState (IBStream* state) override
    {
        const HostCall call (calls.get());
        const auto result = readState (state);
        if (result == kResultOk || result == kResultTrue)
            calls->componentStateRestored();
        return result;
    }

private:
    tresult readState (IBStream* state)
    {
        if (state == nullptr)
            return kInvalidArgument;

        FUnknownPtr<IBStream> holder (state);
        if (state->seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
            return kResultFalse;

        constexpr size_t maximumSize = 0x7ffffffe;
        juce::MemoryOutputStream bytes;
        char buffer[4096];
        for (;;)
        {
            int32 bytesRead = 0;
            const auto status = state->read (buffer, (int32) sizeof (buffer), &bytesRead);
            if (bytesRead > (int32) sizeof (buffer) || bytes.getDataSize() + (size_t) juce::jmax (0, bytesRead) > maximumSize)
                return kResultFalse;
            if (bytesRead > 0)
                bytes.write (buffer, (size_t) bytesRead);
            if (bytesRead <= 0 || (status != kResultTrue && ! juce::getHostType().isWavelab()))
                break;
        }

        if (bytes.getDataSize() == 0 || ! isSoundTrailer (static_cast<const char*> (bytes.getData()), bytes.getDataSize()))
            return kResultFalse;

        const auto copy = juce::VSTComSmartPtr<IBStream> (
            new MemoryStream (const_cast<void*> (bytes.getData()), (TSize) bytes.getDataSize()), false);
        return JuceVST3Component::setState (copy.get());
    }

    tessary::BaseProcessor* const processor = dynamic_cast<tessary::BaseProcessor*> (&getPluginInstance());
    const std::shared_ptr<InstanceCalls> calls;
};

FUnknown* createGuardedComponent (Vst::IHostApplication* host)
{
    return static_cast<Vst::IAudioProcessor*> (new GuardedComponent (host));
}

//==============================================================================
// The edit controller that the factory's controller class is made from (with the guarded views
// below): the wrapper's own, except that every call it makes to the host's component handler on
// its own account (restartComponent, setDirty) goes through a HostNotifier, which makes it after
// the host's call (HostChanges.h), that the changes the host starts (HostChangeController) reach
// the host through one restartComponent alone, and that the host's calls and the handler calls of
// the module's own thread are known to it (InstanceCalls) and read and write the parameter values
// one at a time.
//
// The wrapper itself calls restartComponent from inside setComponentState, and from inside any
// call of the host's that changes what it announces while it runs on JUCE's message thread.

// The changes that the host started and that run on this thread now (runUntold).
thread_local int untoldChanges = 0;

#if JUCE_LINUX || JUCE_BSD
// The run loop that an edit controller's host offers without a view (its component handler's or
// its host context's), or null; the views' own come through their frames. Host UI thread.
void offerHostLoop (const void* controller, Linux::IRunLoop* loop);
#endif

class GuardedController : public juce::JuceVST3EditController,
                          public HostChangeController
{
public:
    using JuceVST3EditController::JuceVST3EditController;

    ~GuardedController() override
    {
        notifier->setHandler (nullptr);
#if JUCE_LINUX || JUCE_BSD
        offerHostLoop (this, nullptr);
#endif
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        const ControllerCall call (*this);
        const auto result = JuceVST3EditController::setComponentHandler (handler);
        notifier->setHandler (getComponentHandler());
        takeOfferedLoop();
        notifier->flush(); // what was asked before the host had a handler
        return result;
    }

    tresult PLUGIN_API terminate() override
    {
        const ControllerCall call (*this);
        notifier->setHandler (nullptr);
#if JUCE_LINUX || JUCE_BSD
        offerHostLoop (this, nullptr);
#endif
        return JuceVST3EditController::terminate();
    }

    // The host's own edits (its controls, its automation, a program it picks): every value they
    // set is the host's, on whichever thread the host calls. The wrapper's own calls (after an
    // edit in the editor, and followProcessor below) name the base class's function and do not
    // come here.
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        const ControllerCall call (*this);
        const tessary::BaseProcessor::HostValues fromHost;
        return JuceVST3EditController::setParamNormalized (id, value);
    }

    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override
    {
        const ControllerCall call (*this);
        return JuceVST3EditController::getParamNormalized (id);
    }

    // What the wrapper's own does, with the host told after its call.
    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        const ControllerCall call (*this);
        followProcessor();
        const auto result = Vst::EditController::setComponentState (state);
        if (call.instance != nullptr)
            call.instance->controllerStateRestored();
        return result;
    }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 string) override
    {
        const ControllerCall call (*this);
        return JuceVST3EditController::getParamStringByValue (id, value, string);
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* string, Vst::ParamValue& value) override
    {
        const ControllerCall call (*this);
        return JuceVST3EditController::getParamValueByString (id, string, value);
    }

    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override
    {
        const ControllerCall call (*this);
        return JuceVST3EditController::normalizedParamToPlain (id, value);
    }

    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        const ControllerCall call (*this);
        return JuceVST3EditController::plainParamToNormalized (id, value);
    }

    // The program parameter is not offered for automation: the wrapper loads a program only when
    // the host picks it through the controller, never from a block, and a host that keeps a copy
    // of every automatable value sends its copy back over a restored program (one that stores
    // stepped values truncated, the first program).
    tresult PLUGIN_API getParameterInfo (int32 paramIndex, Vst::ParameterInfo& info) override
    {
        const ControllerCall call (*this);
        const auto result = JuceVST3EditController::getParameterInfo (paramIndex, info);
        if (result == kResultOk && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            info.flags &= ~Vst::ParameterInfo::kCanAutomate;
        return result;
    }

    // The gestures of a change that the host started, on the thread it runs on, reach the host
    // through the restartComponent that follows the change.
    tresult beginEdit (Vst::ParamID id) override
    {
        return untoldChanges > 0 ? kResultOk : JuceVST3EditController::beginEdit (id);
    }

    tresult performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        return untoldChanges > 0 ? kResultOk : JuceVST3EditController::performEdit (id, value);
    }

    tresult endEdit (Vst::ParamID id) override
    {
        return untoldChanges > 0 ? kResultOk : JuceVST3EditController::endEdit (id);
    }

    // HostChangeController
    void runUntold (const std::function<void()>& change) override
    {
        const juce::ScopedValueSetter<bool> notPassedOn (juce::inParameterChangedCallback, true);
        const juce::ScopedValueSetter<int> untold (untoldChanges, untoldChanges + 1);
        change();
    }

    void followProcessor() override
    {
        juce::VSTComSmartPtr<juce::JuceAudioProcessor> wrapped;
        auto* instance = getPluginInstance();
        if (instance != nullptr && wrapped.loadFrom (static_cast<Vst::IEditController*> (this)))
        {
            const ValuesLock values (instanceCalls());
            for (const auto id : wrapped->getParamIDs())
                Vst::EditController::setParamNormalized (id, id == wrapped->getProgramParamID()
                                                                 ? plainParamToNormalized (id, instance->getCurrentProgram())
                                                                 : (double) wrapped->getParamForVSTParamID (id)->getValue());
        }
        notifier->request (Vst::kParamValuesChanged);
    }

    // A view was attached or removed: the host's run loops may have changed.
    void viewChanged()
    {
        takeOfferedLoop();
        notifier->flush();
    }

    void retain() override { addRef(); }
    void drop() override { release(); }

private:
    // The instance's calls, once the controller knows its processor (connected to its component).
    InstanceCalls* instanceCalls()
    {
        const std::lock_guard<std::mutex> l (instanceLock);
        if (instance == nullptr)
            if (auto* processor = getPluginInstance())
            {
                instance = InstanceCalls::of (processor);
                notifier->setInstance (instance);
            }
        return instance.get();
    }

    // Holds the parameter values (InstanceCalls::values): besides their values, the SDK's
    // parameter objects keep reference counts that it reads without ordering.
    struct ValuesLock
    {
        explicit ValuesLock (InstanceCalls* calls) : held (calls != nullptr ? &calls->values : nullptr)
        {
            if (held != nullptr)
                held->lock();
        }
        ~ValuesLock()
        {
            if (held != nullptr)
                held->unlock();
        }
        std::recursive_mutex* const held;
    };

    // One call of the host's into the controller.
    struct ControllerCall
    {
        explicit ControllerCall (GuardedController& controller)
            : instance (controller.instanceCalls()), call (instance), values (instance)
        {
        }
        InstanceCalls* const instance;
        const HostCall call;
        const ValuesLock values;
    };

    void restartComponentOnMessageThread (int32 flags) override
    {
        notifier->request (flags & ~pluginShouldBeMarkedDirtyFlag, (flags & pluginShouldBeMarkedDirtyFlag) != 0);
    }

    // A run loop the host offers without a view, through its component handler or its host
    // context (a host may offer one only once it has opened an editor). Host UI thread.
    void takeOfferedLoop()
    {
#if JUCE_LINUX || JUCE_BSD
        Linux::IRunLoop* loop = nullptr;
        if (auto* handler = getComponentHandler())
            if (handler->queryInterface (Linux::IRunLoop::iid, (void**) &loop) != kResultOk)
                loop = nullptr;
        if (loop == nullptr && hostContext != nullptr && getComponentHandler() != nullptr)
            if (hostContext->queryInterface (Linux::IRunLoop::iid, (void**) &loop) != kResultOk)
                loop = nullptr;
        offerHostLoop (this, loop);
#endif
    }

    const std::shared_ptr<HostNotifier> notifier = std::make_shared<HostNotifier>();
    std::mutex instanceLock;
    std::shared_ptr<InstanceCalls> instance;
};

} // namespace vorlplugin

namespace vorlplugin
{
Steinberg::FUnknown* createViewGuardedController (Steinberg::Vst::IHostApplication* host);
}

// The module's entry point: the wrapper's factory, whose audio component and edit controller
// classes create the guarded ones (the controller's views guarded too). Its classes, IDs and
// names stay the wrapper's.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* factory = getJucePluginFactory();

    if (juce::globalFactory != nullptr)
        for (auto& entry : juce::globalFactory->*member (vorlplugin::ClassesOf {}))
        {
            if (entry != nullptr && entry->createFunction == &juce::createComponentInstance)
                entry->createFunction = &vorlplugin::createGuardedComponent;
            else if (entry != nullptr && entry->createFunction == &juce::createControllerInstance)
                entry->createFunction = &vorlplugin::createViewGuardedController;
        }

    return factory;
}

#if JUCE_LINUX || JUCE_BSD
// The module's entry and exit: the module's own thread for host requests serves between them, and
// is stopped before JUCE's go.
extern "C" SMTG_EXPORT_SYMBOL bool ModuleEntry (void* sharedLibraryHandle)
{
    const auto entered = juceModuleEntry (sharedLibraryHandle);
    if (entered && moduleEntryCounter == 1)
        vorlplugin::hostrequests::start();
    return entered;
}

extern "C" SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    if (moduleEntryCounter == 1)
        vorlplugin::hostrequests::shutdown();
    return juceModuleExit();
}
#endif

//==============================================================================
// The host run loops of the views.
//
// The wrapper's event handler, one object for every view of the module, registers JUCE's file
// descriptors (its message queue, the X connection) with the run loop of the first view's frame
// it knows and takes them back when a view goes. A host that hands every view's frame a run loop
// object of its own over one table of handlers takes a handler away from all its views when one
// of them goes (its unregistration is by handler), and a host's one loop lost every view's entry
// at one view's removal; either way the other editors, and every timer of the module, stopped for
// good. And once a view is removed, nobody serves JUCE's messages until the view is let go: the
// wrapper's own message thread starts again only then.
//
// So the views here serve JUCE's descriptors through handlers of their own: one per view, the
// first attached view's registered through its own frame's run loop, and when that view goes the
// next one's through its loop. The wrapper's handler is taken back from the host as soon as its
// attachment has run. When the last view goes, JUCE's own message thread takes over the messages
// again until a view is attached.
//
// The same loop, the first attached view's, or while no view is attached the first one a host
// offers through a controller's component handler or host context, also watches the descriptor
// of the module's requests to the host (HostChanges.h); when no loop is left, the requests go out
// through the module's own thread. The host's UI thread only, but for the loops offered without a
// view, which a host may set from another thread.

namespace vorlplugin
{

struct ControllerProcessorOf
{
    friend constexpr auto member (ControllerProcessorOf);
};
template struct ExposePrivate<ControllerProcessorOf, &juce::JuceVST3EditController::audioProcessor>;

// The wrapper's view class, which it keeps private (named here through an explicit
// instantiation, where access is not checked either).
struct ViewClassOf
{
    friend constexpr auto type (ViewClassOf);
};

template <typename Tag, typename T>
struct ExposeType
{
    friend constexpr auto type (Tag) { return static_cast<T*> (nullptr); }
};

template struct ExposeType<ViewClassOf, juce::JuceVST3EditController::JuceVST3Editor>;
using WrapperView = std::remove_pointer_t<decltype (type (ViewClassOf {}))>;

#if JUCE_LINUX || JUCE_BSD
struct RunLoopsOf
{
    friend constexpr auto member (RunLoopsOf);
};
template struct ExposePrivate<RunLoopsOf, &juce::EventHandler::hostRunLoops>;

// The wrapper's handler attaches to the first loop it knows, after letting go of the one it had.
struct ReattachOf
{
    friend constexpr auto member (ReattachOf);
};
template struct ExposePrivate<ReattachOf, &juce::EventHandler::fdCallbacksChanged>;

struct MessageThreadStateOf
{
    friend constexpr auto member (MessageThreadStateOf);
};
template struct ExposePrivate<MessageThreadStateOf, &juce::EventHandler::hostMessageThreadState>;

// One view's handler of JUCE's descriptors, or the handler of the module's requests (HostChanges.h),
// reference counted as the host may hold it.
class DescriptorHandler final : public Linux::IEventHandler
{
public:
    explicit DescriptorHandler (bool servesRequestsIn = false) : servesRequests (servesRequestsIn) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IEventHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Linux::IEventHandler*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++count; }
    uint32 PLUGIN_API release() override
    {
        const auto left = --count;
        if (left == 0)
            delete this;
        return (uint32) left;
    }

    void PLUGIN_API onFDIsSet (Linux::FileDescriptor fd) override;

private:
    const bool servesRequests;
    std::atomic<int> count { 1 };
};

class HostLoops final : private juce::LinuxEventLoopInternal::Listener
{
public:
    static HostLoops& get()
    {
        static HostLoops loops;
        return loops;
    }

    ~HostLoops() { requests->release(); }

    // After the wrapper's own attachment of the view to its frame.
    void attach (const void* view, IPlugFrame* frame)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        Linux::IRunLoop* loop = nullptr;
        if (frame == nullptr || frame->queryInterface (Linux::IRunLoop::iid, (void**) &loop) != kResultOk || loop == nullptr)
            return;

        // The wrapper's handler forgets every loop it knows and goes from the one it was
        // registered with, this frame's.
        juce::SharedResourcePointer<juce::EventHandler> wrapperHandler;
        (*wrapperHandler).*member (RunLoopsOf {}) = {};
        ((*wrapperHandler).*member (ReattachOf {})) ();

        unregisterServing();
        if (entries.empty())
        {
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
            messageThread = std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>();
            if (keepJuce == nullptr)
                keepJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }
        entries.push_back ({ view, loop, new DescriptorHandler() });
        registerServing();
    }

    void detach (const void* view)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        const auto found = std::find_if (entries.begin(), entries.end(), [view] (const Entry& e) { return e.view == view; });
        if (found == entries.end())
            return;

        unregisterServing();
        const auto entry = *found;
        entries.erase (found);
        entry.handler->release();
        entry.loop->release();
        registerServing();

        if (! entries.empty())
            return;

        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        auto& thread = **messageThread;
        if (! thread.isRunning())
            (*member (MessageThreadStateOf {})).setStateWithAction (juce::HostMessageThreadAttached::no, [&thread] { thread.start(); });
        messageThread.reset();
        if (dispatching == 0)
            keepJuce.reset();
    }

    // A run loop offered without a view (null to take it back); it carries the module's requests
    // while no view is attached.
    void offer (const void* controller, Linux::IRunLoop* loop)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        const auto found = std::find_if (offered.begin(), offered.end(), [controller] (const Offer& o) { return o.controller == controller; });
        if (found != offered.end() && found->loop == loop)
        {
            if (loop != nullptr)
                loop->release();
            return;
        }
        if (found == offered.end() && loop == nullptr)
            return;

        unregisterServing();
        if (found != offered.end())
        {
            found->loop->release();
            offered.erase (found);
        }
        if (loop != nullptr)
            offered.push_back ({ controller, loop });
        registerServing();
    }

    // A host may let go of the view, and of the last instance, from inside a call the plug-in
    // makes here (restartComponent): JUCE stays until its dispatch has returned.
    void dispatch (int fd)
    {
        takeMessages();
        ++dispatching;
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
        if (--dispatching == 0 && entries.empty())
            keepJuce.reset();
    }

private:
    // The host's loop calls this thread: it serves JUCE's messages from now on.
    void takeMessages()
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread() || messageThread == nullptr)
            return;
        if ((*messageThread)->isRunning())
            (*messageThread)->stop();
        (*member (MessageThreadStateOf {})).setStateWithAction (juce::HostMessageThreadAttached::yes, []
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        });
    }

    struct Entry
    {
        const void* view;
        Linux::IRunLoop* loop;
        DescriptorHandler* handler;
    };

    struct Offer
    {
        const void* controller;
        Linux::IRunLoop* loop;
    };

    // The loop that carries the module's requests: the first attached view's, or else the first
    // one offered without a view.
    Linux::IRunLoop* servingLoop() const
    {
        return ! entries.empty() ? entries.front().loop : ! offered.empty() ? offered.front().loop : nullptr;
    }

    // The first view's handler serves JUCE's descriptors; the requests' handler goes with it.
    void registerServing()
    {
        if (! entries.empty())
        {
            const auto& first = entries.front();
            for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                first.loop->registerEventHandler (first.handler, fd);
        }
        auto* loop = servingLoop();
        if (loop != nullptr)
            loop->registerEventHandler (requests, hostrequests::descriptor());
        hostrequests::setLoopServes (loop != nullptr);
    }

    void unregisterServing()
    {
        if (! entries.empty())
            entries.front().loop->unregisterEventHandler (entries.front().handler);
        if (auto* loop = servingLoop())
            loop->unregisterEventHandler (requests);
    }

    void fdCallbacksChanged() override
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        if (entries.empty())
            return;
        unregisterServing();
        registerServing();
    }

    // The views come and go on the host's UI thread, but a host may set or take back a controller's
    // handler (and so its loop) from another one.
    std::recursive_mutex lock;
    std::vector<Entry> entries; // in the order of attachment; the first one's handler serves
    std::vector<Offer> offered; // in the order of offering
    DescriptorHandler* const requests = new DescriptorHandler (true); // for the module's life
    std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>> messageThread; // while any
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> keepJuce; // while any, or a dispatch runs
    int dispatching = 0;
};

void PLUGIN_API DescriptorHandler::onFDIsSet (Linux::FileDescriptor fd)
{
    addRef();
    if (servesRequests)
        hostrequests::serveFromLoop();
    else
        HostLoops::get().dispatch (fd);
    release();
}

void offerHostLoop (const void* controller, Linux::IRunLoop* loop)
{
    HostLoops::get().offer (controller, loop);
}

#endif

class GuardedView final : public WrapperView
{
public:
    GuardedView (GuardedController& controllerIn, juce::JuceAudioProcessor& processor)
        : WrapperView (controllerIn, processor), controller (controllerIn)
    {
    }

#if JUCE_LINUX || JUCE_BSD
    ~GuardedView() override { HostLoops::get().detach (this); }
#endif

    tresult PLUGIN_API attached (void* parent, FIDString type) override
    {
        const auto result = WrapperView::attached (parent, type);
        if (result == kResultTrue)
        {
#if JUCE_LINUX || JUCE_BSD
            HostLoops::get().attach (this, plugFrame);
#endif
            controller.viewChanged();
        }
        return result;
    }

#if JUCE_LINUX || JUCE_BSD
    tresult PLUGIN_API removed() override
    {
        const auto result = WrapperView::removed();
        HostLoops::get().detach (this);
        controller.viewChanged();
        return result;
    }
#endif

private:
    GuardedController& controller; // the wrapper's view holds a reference to it
};

class ViewGuardedController final : public GuardedController
{
public:
    using GuardedController::GuardedController;

    // The wrapper's own choice of when to make an editor view, with the guarded view.
    IPlugView* PLUGIN_API createView (const char* name) override
    {
        auto* instance = getPluginInstance();
        if (instance == nullptr || ! instance->hasEditor() || name == nullptr
            || std::strcmp (name, Vst::ViewType::kEditor) != 0)
            return nullptr;
        if (instance->getActiveEditor() != nullptr && ! juce::getHostType().isAdobeAudition()
            && ! juce::getHostType().isPremiere())
            return nullptr;
        return new GuardedView (*this, *(this->*member (ControllerProcessorOf {})));
    }
};

FUnknown* createViewGuardedController (Vst::IHostApplication* host)
{
    return static_cast<Vst::IEditController*> (new ViewGuardedController (host));
}

} // namespace vorlplugin
