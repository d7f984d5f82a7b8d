// The creation function JUCE's VST3 wrapper calls for every new instance.

#include "product/processor/HalvaneProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new halvane::HalvaneProcessor();
}
