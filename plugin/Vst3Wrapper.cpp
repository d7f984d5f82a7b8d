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
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef GetPluginFactory

#include "plugin/HostChanges.h"

#include "framework/processor/BaseProcessor.h"

#include <cstring>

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

class GuardedComponent final : public juce::JuceVST3Component
{
public:
    using JuceVST3Component::JuceVST3Component;

    // Reads the whole stream (no more than the wrapper itself takes), and hands the wrapper the
    // same bytes in a stream of their own only when the trailer is sound. The bytes of a read that
    // reports an error are kept (a host's stream may say so for the short read at its end).
    tresult PLUGIN_API setState (IBStream* state) override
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

    // The block's parameter changes are the host's, whatever thread it processes on.
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        const tessary::BaseProcessor::HostBlock fromHost (processor);
        return JuceVST3Component::process (data);
    }

private:
    tessary::BaseProcessor* const processor = dynamic_cast<tessary::BaseProcessor*> (&getPluginInstance());
};

FUnknown* createGuardedComponent (Vst::IHostApplication* host)
{
    return static_cast<Vst::IAudioProcessor*> (new GuardedComponent (host));
}

//==============================================================================
// The edit controller that the factory's controller class is made from (with the guarded views
// below): the wrapper's own, except that every call it makes to the host's component handler on
// its own account (restartComponent, setDirty) goes through a HostNotifier, which makes it after
// the host's call (HostChanges.h), and that the changes the host starts (HostChangeController)
// reach the host through one restartComponent alone.
//
// The wrapper itself calls restartComponent from inside setComponentState, and from inside any
// call of the host's that changes what it announces while it runs on JUCE's message thread.

// The changes that the host started and that run on this thread now (runUntold).
thread_local int untoldChanges = 0;

class GuardedController : public juce::JuceVST3EditController,
                          public HostChangeController
{
public:
    using JuceVST3EditController::JuceVST3EditController;

    ~GuardedController() override { notifier->setHandler (nullptr); }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        const auto result = JuceVST3EditController::setComponentHandler (handler);
        notifier->setHandler (getComponentHandler());
        return result;
    }

    tresult PLUGIN_API terminate() override
    {
        notifier->setHandler (nullptr);
        return JuceVST3EditController::terminate();
    }

    // The host's own edits (its controls, its automation, a program it picks): every value they
    // set is the host's, on whichever thread the host calls. The wrapper's own calls (after an
    // edit in the editor, and followProcessor below) name the base class's function and do not
    // come here.
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        const tessary::BaseProcessor::HostValues fromHost;
        return JuceVST3EditController::setParamNormalized (id, value);
    }

    // What the wrapper's own does, with the host told after its call.
    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        followProcessor();
        return Vst::EditController::setComponentState (state);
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
            for (const auto id : wrapped->getParamIDs())
            {
                const auto value = id == wrapped->getProgramParamID()
                                       ? plainParamToNormalized (id, instance->getCurrentProgram())
                                       : (double) wrapped->getParamForVSTParamID (id)->getValue();
                Vst::EditController::setParamNormalized (id, value);
            }
        }
        notifier->request (Vst::kParamValuesChanged);
    }

    void retain() override { addRef(); }
    void drop() override { release(); }

private:
    void restartComponentOnMessageThread (int32 flags) override
    {
        notifier->request (flags & ~pluginShouldBeMarkedDirtyFlag, (flags & pluginShouldBeMarkedDirtyFlag) != 0);
    }

    const std::shared_ptr<HostNotifier> notifier = std::make_shared<HostNotifier>();
};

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

//==============================================================================
// Views of several instances on one host run loop.
//
// A host gives every view it attaches the same run loop (one UI thread, one loop), and the
// wrapper's event handler, shared by all views of the module, keeps one entry of that loop per
// attached view and services JUCE's messages, timers and X events through the first loop it
// knows. A view's removal erases the loop by value, which takes every entry with it: the loop of
// the views still attached is let go, and their editors (and every timer of the module) stop for
// good, while the wrapper's own message thread stays stopped. The edit controller here makes
// views that put back the entries of the other views after the wrapper's removal.

namespace vorlplugin
{

struct RunLoopsOf
{
    friend constexpr auto member (RunLoopsOf);
};
template struct ExposePrivate<RunLoopsOf, &juce::EventHandler::hostRunLoops>;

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

class GuardedView final : public WrapperView
{
public:
    using WrapperView::WrapperView;

    tresult PLUGIN_API removed() override
    {
        juce::SharedResourcePointer<juce::EventHandler> eventHandler; // the one all views share
        const auto& loops = (*eventHandler).*member (RunLoopsOf {});

        size_t others = 0;
        if (plugFrame != nullptr)
        {
            Linux::IRunLoop* loop = nullptr;
            if (plugFrame->queryInterface (Linux::IRunLoop::iid, (void**) &loop) == kResultOk && loop != nullptr)
            {
                const auto entries = loops.count (loop);
                others = entries > 0 ? entries - 1 : 0;
                loop->release();
            }
        }

        const auto result = WrapperView::removed();

        // Each entry goes back as the other views' attachment made it (the same loop, from the
        // same host's frame); the handler attaches to the loop again.
        for (size_t i = 0; i < others; ++i)
            eventHandler->registerHandlerForFrame (plugFrame);
        return result;
    }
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
