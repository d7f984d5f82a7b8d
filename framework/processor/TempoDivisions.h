#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace tessary
{

// One named tempo division. The index of a row is what parameters, the Vary rate and the host
// state store, so the order of the table is part of every stored format.
struct TempoDivision
{
    const char* name;
    double quarterNotes;
};

constexpr int numTempoDivisions = 17;
constexpr int defaultTempoDivision = 13; // "1/1"

// The seventeen divisions, "1/64" to "8 bar". Built on first use; safe to read from any thread.
const std::vector<TempoDivision>& tempoDivisions();

// Index clamped to 0..16, then looked up.
const TempoDivision& tempoDivisionAt (int index) noexcept;

// The seventeen names in table order, freshly built on each call.
juce::StringArray divisionNames();

} // namespace tessary
