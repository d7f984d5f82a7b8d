// Changes that a host starts with a call of its own (a program through the program parameter, a
// state restore) reach JUCE's VST3 edit controller without reaching the host from inside that
// call; the host is asked to read every value again once its call has returned.
//
// JUCE's wrapper passes a parameter change made on the message thread to its edit controller and
// to the host at once (setParamNormalized, then beginEdit, performEdit and endEdit on the host's
// component handler), and a program change brings a restartComponent on the same thread. A host
// that holds a lock of its own around the call and takes it in its handler deadlocks on either,
// and a host recording automation takes the program's values for the user's edits. The handler is
// therefore taken off the edit controller while such a change runs: the controller still follows
// every value, the host hears nothing until the posted restartComponent (kParamValuesChanged).
// During a restore the wrapper passes nothing to the controller at all; its values are brought to
// the processor's afterwards.

#include "framework/processor/BaseProcessor.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <unordered_map>

namespace vorlplugin
{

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
struct Expose
{
    friend typename Tag::Type member (Tag) { return memberPointer; }
};

template struct Expose<ListenersOf, &juce::AudioProcessor::listeners>;
template struct Expose<ListenerLockOf, &juce::AudioProcessor::listenerLock>;

// The VST3 edit controller that serves this processor, or null (not hosted as a VST3, or the
// controller has let go of it).
Steinberg::Vst::EditController* findEditController (juce::AudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.*member (ListenerLockOf {}));
    for (auto* listener : processor.*member (ListenersOf {}))
        if (auto* controller = dynamic_cast<Steinberg::Vst::EditController*> (listener))
            return controller;
    return nullptr;
}

// The wrapper's parameter ID: the ID's hash with the top bit cleared.
Steinberg::Vst::ParamID vstParameterId (const juce::RangedAudioParameter& parameter)
{
    return (Steinberg::Vst::ParamID) ((juce::uint32) parameter.getParameterID().hashCode() & 0x7fffffffu);
}

// Asks the host, on the message thread and after the call that led here has returned, to read
// every parameter value from the edit controller.
void postValuesChanged (juce::AudioProcessor& processor)
{
    auto* base = dynamic_cast<tessary::BaseProcessor*> (&processor);
    if (base == nullptr)
        return;

    juce::WeakReference<tessary::BaseProcessor> weakProcessor (base);
    juce::MessageManager::callAsync ([weakProcessor]
    {
        if (auto* p = weakProcessor.get())
            if (auto* controller = findEditController (*p))
                if (auto* handler = controller->getComponentHandler())
                    handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
    });
}

// The program parameter of the controller takes the processor's current program.
void showCurrentProgram (Steinberg::Vst::EditController& controller, juce::AudioProcessor& processor,
                         const Steinberg::Vst::ParameterInfo& info)
{
    if (const auto numPrograms = processor.getNumPrograms(); numPrograms > 1)
        controller.setParamNormalized (info.id, (double) processor.getCurrentProgram() / (double) (numPrograms - 1));
}

void runQuietly (juce::AudioProcessor& processor, const std::function<void()>& change)
{
    auto* controller = findEditController (processor);
    Steinberg::Vst::IComponentHandler* handler = controller != nullptr ? controller->getComponentHandler() : nullptr;
    if (handler == nullptr)
    {
        change();
        return;
    }

    // The controller's reference goes with the handler; this one keeps the host's object alive.
    handler->addRef();
    controller->setComponentHandler (nullptr);

    struct Reattach
    {
        Steinberg::Vst::EditController& controller;
        Steinberg::Vst::IComponentHandler& handler;
        ~Reattach()
        {
            controller.setComponentHandler (&handler);
            handler.release();
        }
    } reattach { *controller, *handler };

    change();

    // The wrapper sets its program parameter only once this call returns, and the host may read
    // the values before that.
    for (Steinberg::int32 i = 0, n = controller->getParameterCount(); i < n; ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
            && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
            showCurrentProgram (*controller, processor, info);
    }
    postValuesChanged (processor);
}

void afterRestore (juce::AudioProcessor& processor)
{
    auto* controller = findEditController (processor);
    if (controller == nullptr)
        return;

    std::unordered_map<Steinberg::Vst::ParamID, juce::RangedAudioParameter*> byId;
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            byId.emplace (vstParameterId (*parameter), parameter);

    // The controller's parameters take the processor's values; with the values it already holds,
    // the wrapper passes nothing back to the processor or the host.
    for (Steinberg::int32 i = 0, n = controller->getParameterCount(); i < n; ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) != Steinberg::kResultOk)
            continue;

        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
            showCurrentProgram (*controller, processor, info);
        else if (const auto found = byId.find (info.id); found != byId.end())
            controller->setParamNormalized (info.id, (double) found->second->getValue());
    }

    postValuesChanged (processor);
}
} // namespace

void installHostChangeHooks()
{
    tessary::setHostChangeHooks ({ &runQuietly, &afterRestore });
}

} // namespace vorlplugin
