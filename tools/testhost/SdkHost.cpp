#include "testhost/SdkHost.h"

#include "testhost/XScreen.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace vorlhost
{

using namespace Steinberg;

namespace
{
bool sameIid (const TUID a, const FUID& b)
{
    return std::memcmp (a, b.toTUID(), sizeof (TUID)) == 0;
}

// The module's factory; each module is loaded once per process and stays loaded.
IPluginFactory* factoryOf (const juce::File& bundle, juce::String& error)
{
    static std::map<juce::String, IPluginFactory*> factories;
    const auto path = bundle.getFullPathName();
    if (const auto found = factories.find (path); found != factories.end())
        return found->second;

    const auto contents = bundle.getChildFile ("Contents");
    juce::File module;
    for (const auto& folder : contents.findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.so"))
            module = file;
    if (! module.existsAsFile())
    {
        error = "no module in " + path;
        return nullptr;
    }

    void* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = "the module does not load: " + juce::String (dlerror());
        return nullptr;
    }

    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (PLUGIN_API*) ();
    auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
    {
        error = "the module has no working ModuleEntry and GetPluginFactory";
        return nullptr;
    }

    auto* factory = getFactory();
    if (factory == nullptr)
        error = "the module gives no factory";
    factories[path] = factory;
    return factory;
}

// The host's lock: a POSIX mutex, whose trylock answers "busy" also to the thread that holds it.
class HostLock
{
public:
    HostLock() { pthread_mutex_init (&mutex, nullptr); }
    ~HostLock() { pthread_mutex_destroy (&mutex); }

    void lock()
    {
        pthread_mutex_lock (&mutex);
        owner.store (std::this_thread::get_id());
    }
    void unlock()
    {
        owner.store (std::thread::id());
        pthread_mutex_unlock (&mutex);
    }
    bool tryLock()
    {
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

// The host's run loop: one for the process, as a DAW's UI thread has one loop that serves the
// views of all its plug-ins (every frame hands out the same IRunLoop).
class RunLoop final : public Linux::IRunLoop
{
public:
    VORL_HOST_REFCOUNT

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (this);
        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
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
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;
        timers.push_back ({ handler, (int) milliseconds, juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    void run (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
        do
        {
            std::vector<pollfd> fds;
            for (const auto& [handler, fd] : eventHandlers)
                fds.push_back ({ fd, POLLIN, 0 });
            const auto now = juce::Time::getMillisecondCounter();
            int wait = now < end ? (int) (end - now) : 0;
            for (const auto& t : timers)
                wait = juce::jmin (wait, t.due > now ? (int) (t.due - now) : 0);
            poll (fds.data(), (nfds_t) fds.size(), wait);

            for (const auto& ready : fds)
                if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    for (const auto& entry : std::vector<std::pair<Linux::IEventHandler*, int>> (eventHandlers))
                        if (entry.second == ready.fd)
                            entry.first->onFDIsSet (ready.fd);

            const auto after = juce::Time::getMillisecondCounter();
            for (size_t i = 0; i < timers.size(); ++i)
                if (timers[i].due <= after)
                {
                    timers[i].due = after + (juce::uint32) timers[i].interval;
                    auto* handler = timers[i].handler;
                    handler->onTimer(); // may unregister timers
                }
        } while (juce::Time::getMillisecondCounter() < end);
    }

    static RunLoop& get()
    {
        static RunLoop loop;
        return loop;
    }

private:
    std::vector<std::pair<Linux::IEventHandler*, int>> eventHandlers;
    struct Timer
    {
        Linux::ITimerHandler* handler;
        int interval;
        juce::uint32 due;
    };
    std::vector<Timer> timers;
};

// One block's parameter changes, one point each at the block's start, in storage of a fixed size
// as a host's audio thread keeps them.
class BlockChanges final : public Vst::IParameterChanges
{
public:
    VORL_HOST_REFCOUNT

    class Queue final : public Vst::IParamValueQueue
    {
    public:
        VORL_HOST_REFCOUNT

        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            *obj = sameIid (iid, FUnknown::iid) || sameIid (iid, Vst::IParamValueQueue::iid) ? this : nullptr;
            return *obj != nullptr ? kResultOk : kNoInterface;
        }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
        {
            if (index != 0)
                return kResultFalse;
            sampleOffset = 0;
            v = value;
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32& index) override
        {
            index = -1;
            return kResultFalse;
        }

        Vst::ParamID id = 0;
        Vst::ParamValue value = 0.0;
    };

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = sameIid (iid, FUnknown::iid) || sameIid (iid, Vst::IParameterChanges::iid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }

    static constexpr size_t capacity = 16;
    std::array<Queue, capacity> queues;
    int32 count = 0;
};
} // namespace

//==============================================================================
struct SdkHost::Impl : public Vst::IHostApplication,
                       public Vst::IComponentHandler,
                       public IPlugFrame
{
    VORL_HOST_REFCOUNT

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, Vst::IHostApplication::iid))
            *obj = static_cast<Vst::IHostApplication*> (this);
        else if (sameIid (iid, Vst::IComponentHandler::iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (sameIid (iid, IPlugFrame::iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (sameIid (iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (&RunLoop::get());
        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    // IHostApplication
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const juce::String text ("Vorl SDK host");
        std::memset (name, 0, sizeof (Vst::String128));
        for (int i = 0; i < text.length() && i < 127; ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

    // IComponentHandler: every call takes the host's lock.
    bool enterHandler (bool isRestart)
    {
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

    void countThread()
    {
        if (std::this_thread::get_id() != uiThread)
            ++calls.offUiThread;
    }

    tresult countEdit (int HandlerCalls::*counter)
    {
        if (! enterHandler (false))
            return kResultFalse;
        const std::lock_guard<std::mutex> g (callsLock);
        ++(calls.*counter);
        countThread();
        return kResultOk;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return countEdit (&HandlerCalls::begins); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return countEdit (&HandlerCalls::performs); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return countEdit (&HandlerCalls::ends); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (! enterHandler (true))
            return kResultFalse;
        const std::lock_guard<std::mutex> g (callsLock);
        ++calls.restarts;
        calls.valuesChanged += (flags & Vst::kParamValuesChanged) != 0 ? 1 : 0;
        countThread();
        return kResultOk;
    }

    // IPlugFrame: the host follows the size the view asks for.
    tresult PLUGIN_API resizeView (IPlugView* requester, ViewRect* newSize) override
    {
        if (requester == nullptr || newSize == nullptr || requester != view)
            return kInvalidArgument;
        resizeWindowAndView (newSize->getWidth(), newSize->getHeight());
        return kResultTrue;
    }

    void resizeWindowAndView (int width, int height)
    {
        if (view == nullptr || width <= 0 || height <= 0)
            return;
        if (screen != nullptr)
            screen->resizeWindow (window, width, height);
        viewBounds.setSize (width, height);
        ViewRect rect (0, 0, width, height);
        view->onSize (&rect);
    }

    // Runs a host call holding the host's lock.
    template <typename Call>
    auto locked (Call&& call)
    {
        lock.lock();
        struct Unlock
        {
            HostLock& l;
            ~Unlock() { l.unlock(); }
        } unlock { lock };
        return call();
    }

    HostLock lock;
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
    double playedSamples = 0.0;

    IPlugView* view = nullptr;
    XScreen* screen = nullptr;
    unsigned long window = 0;
    juce::Rectangle<int> viewBounds;
};

#undef VORL_HOST_REFCOUNT

//==============================================================================
SdkHost::SdkHost() : impl (std::make_unique<Impl>()) {}

std::unique_ptr<SdkHost> SdkHost::load (const juce::File& bundle, juce::String& error)
{
    auto* factory = factoryOf (bundle, error);
    if (factory == nullptr)
        return nullptr;

    std::unique_ptr<SdkHost> host (new SdkHost());
    auto& x = *host->impl;
    x.factory = factory;

    for (int32 i = 0; i < factory->countClasses() && x.component == nullptr; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&x.component));
    }
    if (x.component == nullptr || x.component->initialize (static_cast<Vst::IHostApplication*> (&x)) != kResultOk)
    {
        error = "the module makes no audio effect component";
        return nullptr;
    }

    TUID controllerId {};
    if (x.component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&x.controller)) != kResultOk
        || x.controller == nullptr || x.controller->initialize (static_cast<Vst::IHostApplication*> (&x)) != kResultOk)
    {
        error = "the module makes no edit controller";
        return nullptr;
    }

    x.controller->setComponentHandler (&x);
    x.component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&x.componentPoint));
    x.controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&x.controllerPoint));
    if (x.componentPoint != nullptr && x.controllerPoint != nullptr)
    {
        x.componentPoint->connect (x.controllerPoint);
        x.controllerPoint->connect (x.componentPoint);
    }

    // The controller starts from the component's state, as hosts arrange after creating both.
    MemoryStream stream;
    if (x.component->getState (&stream) == kResultOk)
    {
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        x.controller->setComponentState (&stream);
    }
    host->clearCalls();
    return host;
}

SdkHost::~SdkHost()
{
    auto& x = *impl;
    closeView();
    if (x.processor != nullptr)
    {
        x.processor->setProcessing (false);
        x.component->setActive (false);
        x.processor->release();
    }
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
        x.controller->setComponentHandler (nullptr);
        x.controller->terminate();
        x.controller->release();
    }
    if (x.component != nullptr)
    {
        x.component->terminate();
        x.component->release();
    }
}

SdkHost::HandlerCalls SdkHost::getCalls() const
{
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
    for (int32 i = 0, n = impl->controller->getParameterCount(); i < n; ++i)
    {
        Vst::ParameterInfo info {};
        if (impl->controller->getParameterInfo (i, info) == kResultOk
            && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return info.id;
    }
    return Vst::kNoParamId;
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
    return impl->controller->getParamNormalized (id);
}

bool SdkHost::setParameter (unsigned int id, double normalised)
{
    return impl->locked ([&] { return impl->controller->setParamNormalized (id, normalised) == kResultOk; });
}

bool SdkHost::setProgram (int index)
{
    const auto id = getProgramParameter();
    const int count = getNumPrograms();
    if (id == Vst::kNoParamId || count < 2 || index < 0 || index >= count)
        return false;
    return setParameter (id, (double) index / (double) (count - 1));
}

juce::MemoryBlock SdkHost::getState()
{
    MemoryStream stream;
    if (! impl->locked ([&] { return impl->component->getState (&stream) == kResultOk; }))
        return {};
    return { stream.getData(), (size_t) stream.getSize() };
}

bool SdkHost::setState (const juce::MemoryBlock& state)
{
    MemoryStream stream (const_cast<void*> (state.getData()), (TSize) state.getSize());
    return impl->locked ([&]
    {
        // The controller's answer tells nothing (the SDK's own base answers kNotImplemented).
        if (impl->component->setState (&stream) != kResultOk)
            return false;
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        impl->controller->setComponentState (&stream);
        return true;
    });
}

//==============================================================================
bool SdkHost::openView (juce::Point<int> position, juce::String& error)
{
    auto& x = *impl;
    if (x.view != nullptr)
        return true;

    x.screen = XScreen::get (error);
    if (x.screen == nullptr)
        return false;
    x.screen->internWindowManagerAtoms();

    x.view = x.controller->createView (Vst::ViewType::kEditor);
    if (x.view == nullptr || x.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "the controller makes no X11 view";
        if (x.view != nullptr)
            x.view->release();
        x.view = nullptr;
        return false;
    }

    x.view->setFrame (static_cast<IPlugFrame*> (&x));
    ViewRect size {};
    if (x.view->getSize (&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
        size = ViewRect (0, 0, 400, 300);
    x.viewBounds = { position.x, position.y, size.getWidth(), size.getHeight() };
    x.window = x.screen->createWindow (x.viewBounds, windowColour());
    if (x.window == 0 || x.view->attached (reinterpret_cast<void*> (x.window), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        error = "the view does not attach to the host's window";
        closeView();
        return false;
    }
    runEventLoop (150);
    return true;
}

void SdkHost::closeView()
{
    auto& x = *impl;
    if (x.view != nullptr)
    {
        x.view->removed();
        x.view->setFrame (nullptr);
        x.view->release();
        x.view = nullptr;
    }
    if (x.screen != nullptr && x.window != 0)
        x.screen->destroyWindow (x.window);
    x.window = 0;
}

bool SdkHost::isViewOpen() const noexcept
{
    return impl->view != nullptr;
}

bool SdkHost::setViewSize (int width, int height)
{
    if (impl->view == nullptr)
        return false;
    impl->resizeWindowAndView (width, height);
    runEventLoop (60);
    return true;
}

juce::Rectangle<int> SdkHost::getViewScreenBounds() const
{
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
    if (impl->view == nullptr || impl->view->checkSizeConstraint (&rect) != kResultTrue)
        return {};
    return { rect.getWidth(), rect.getHeight() };
}

void SdkHost::runEventLoop (int milliseconds)
{
    RunLoop::get().run (milliseconds);
}

bool SdkHost::processAudio (int numBlocks)
{
    double energy = 0.0;
    for (int block = 0; block < numBlocks; ++block)
        if (! impl->process ({}, energy))
            return false;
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
    return impl->process (changes, energy, false);
}

bool SdkHost::Impl::process (const std::vector<ParameterChange>& changes, double& energy, bool withAudio)
{
    auto& x = *this;
    constexpr int blockSize = 512;
    if (changes.size() > BlockChanges::capacity)
        return false;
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

    BlockChanges blockChanges;
    for (const auto& change : changes)
    {
        auto& queue = blockChanges.queues[(size_t) blockChanges.count++];
        queue.id = change.id;
        queue.value = change.normalised;
    }
    if (blockChanges.count > 0)
        data.inputParameterChanges = &blockChanges;

    Vst::ProcessContext context {};
    if (x.playing)
    {
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = 48000.0;
        context.tempo = 120.0;
        context.projectTimeSamples = (int64) x.playedSamples;
        x.playedSamples += blockSize;
        data.processContext = &context;
    }

    if (x.processor->process (data) != kResultOk)
        return false;
    if (! withAudio)
        return true;
    for (auto* channel : outChannels)
        for (int i = 0; i < blockSize; ++i)
        {
            if (! std::isfinite (channel[i]))
                return false;
            energy += (double) channel[i] * channel[i];
        }
    return true;
}

} // namespace vorlhost
