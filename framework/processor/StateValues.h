#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace tessary
{

// A stored property read as a number: numeric types as they are, texts by their leading number,
// anything else (or NaN) as the fallback.
inline double numberOf (const juce::var& property, double fallback)
{
    double d = fallback;
    if (property.isDouble() || property.isInt() || property.isInt64() || property.isBool())
        d = (double) property;
    else if (property.isString())
        d = property.toString().getDoubleValue();
    return std::isnan (d) ? fallback : d;
}

// A stored number as an int, saturated to the int range.
inline int intOf (const juce::var& property, int fallback)
{
    const double d = numberOf (property, fallback);
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), std::trunc (d));
}

} // namespace tessary
