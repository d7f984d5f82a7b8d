/*
 * Wraps two system services the processor uses: the user's Documents folder and a seed drawn from
 * the tick counter.
 */
#include "framework/processor/Platform.h"

namespace tessary::platform
{

juce::File userDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

uint32_t varyingSeed32() noexcept
{
    return (uint32_t) ((uint64_t) juce::Time::getHighResolutionTicks() & 0xffffffffu);
}

} // namespace tessary::platform
