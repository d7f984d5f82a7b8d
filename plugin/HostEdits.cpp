// Announces a parameter value to the host's VST3 component handler, under the parameter ID that
// JUCE's VST3 wrapper gives the parameter.

#include "framework/processor/BaseProcessor.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

namespace vorlplugin
{

namespace
{
void announceToHost (Steinberg::FUnknown* unknown, const juce::String& parameterId, float normalised)
{
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    if (unknown == nullptr
        || unknown->queryInterface (Steinberg::Vst::IComponentHandler::iid, reinterpret_cast<void**> (&handler))
               != Steinberg::kResultOk
        || handler == nullptr)
        return;

    // The wrapper's parameter ID: the ID's hash with the top bit cleared.
    const auto vstId = (Steinberg::Vst::ParamID) ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
    handler->performEdit (vstId, (Steinberg::Vst::ParamValue) normalised);
    handler->release();
}
} // namespace

void installHostEditAnnouncer()
{
    tessary::setHostEditAnnouncer (&announceToHost);
}

} // namespace vorlplugin
