#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tessary::platform
{

// The user's Documents folder as the system reports it (not created); an empty path when the
// system gives none.
juce::File userDocumentsFolder();

// A varying 32-bit value for seeding (the low 32 bits of the high-resolution tick counter).
uint32_t varyingSeed32() noexcept;

} // namespace tessary::platform
