// The creation function JUCE's VST3 wrapper calls for every new instance.

#include "product/processor/HalvaneProcessor.h"

namespace vorlplugin
{
void installHostChangeHooks();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    vorlplugin::installHostChangeHooks();
    return new halvane::HalvaneProcessor();
}
