// The creation function JUCE's VST3 wrapper calls for every new instance.

#include "product/processor/HalvaneProcessor.h"

namespace vorlplugin
{
void installMessageThreadRunner();
void installHostEditAnnouncer();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    vorlplugin::installMessageThreadRunner();
    vorlplugin::installHostEditAnnouncer();
    return new halvane::HalvaneProcessor();
}
