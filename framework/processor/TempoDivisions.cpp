/*
 * Holds the fixed table of seventeen tempo divisions in quarter notes, with a lookup by index that
 * clamps and a list of the names in table order.
 */
#include "framework/processor/TempoDivisions.h"

namespace tessary
{

const std::vector<TempoDivision>& tempoDivisions()
{
    // A function-local static is built once, on the first call, and C++11 makes that first build
    // thread-safe. A triplet is two thirds of its plain value: "1/8 T" is 0.5 × 2/3 = 1/3.
    static const std::vector<TempoDivision> table {
        { "1/64", 0.0625 },     { "1/32 T", 1.0 / 12 }, { "1/32", 0.125 },
        { "1/16 T", 1.0 / 6 },  { "1/16", 0.25 },       { "1/16 D", 0.375 },
        { "1/8 T", 1.0 / 3 },   { "1/8", 0.5 },         { "1/8 D", 0.75 },
        { "1/4 T", 2.0 / 3 },   { "1/4", 1.0 },         { "1/4 D", 1.5 },
        { "1/2", 2.0 },         { "1/1", 4.0 },         { "2 bar", 8.0 },
        { "4 bar", 16.0 },      { "8 bar", 32.0 },
    };
    return table;
}

const TempoDivision& tempoDivisionAt (int index) noexcept
{
    const auto& table = tempoDivisions();
    // Out-of-range indices clamp to the ends: -3 gives "1/64" and 40 gives "8 bar".
    return table[(size_t) juce::jlimit (0, (int) table.size() - 1, index)];
}

juce::StringArray divisionNames()
{
    juce::StringArray names;
    for (const auto& row : tempoDivisions())
        names.add (row.name);
    return names;
}

} // namespace tessary
