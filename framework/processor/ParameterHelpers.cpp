/*
 * Builds parameter layouts: continuous floats whose skew puts a chosen centre at mid-travel, with
 * value texts written by formatValue and read back by readValueText, and switches that start off.
 */
#include "framework/processor/ParameterHelpers.h"

#include "framework/processor/StateValues.h"

#include <cmath>

namespace tessary
{

juce::String formatValue (float value, const juce::String& unit)
{
    // 2500 Hz gives "2.50 kHz"; the thousands test looks at the magnitude.
    if (unit == "Hz" && std::abs (value) >= 1000.0f)
        return juce::String (value / 1000.0f, 2) + " kHz";

    // Values that would round to zero at two decimals print as 0.00.
    if (std::abs (value) < 0.005f)
        value = 0.0f;

    const auto magnitude = std::abs (value);
    // 4.25 keeps 2 decimals, 30 keeps 1 ("30.0"), 250 keeps none.
    const int decimals = magnitude < 10.0f ? 2 : (magnitude < 100.0f ? 1 : 0);
    const juce::String number (value, decimals);

    return unit.isEmpty() ? number : number + " " + unit;
}

float centreSkew (float min, float max, float centre) noexcept
{
    // From min 20, max 20000 and centre 1000, log 0.5 / log (980 / 19980) gives about 0.23. A NaN
    // centre fails both comparisons and gives 1.
    if (min < centre && centre < max)
        return std::log (0.5f) / std::log ((centre - min) / (max - min));
    return 1.0f;
}

float readValueText (const juce::String& text)
{
    const char* start = text.toRawUTF8();
    const char* end = start;
    const double number = leadingNumber (start, &end);
    if (end == start || std::isnan (number))
        return 0.0f;

    // A number beyond float range, as in "1e40", becomes the largest float rather than infinity.
    const auto value = (float) juce::jlimit ((double) -std::numeric_limits<float>::max(),
                                             (double) std::numeric_limits<float>::max(), number);
    const juce::String unit = juce::String::fromUTF8 (end).trim();

    if (unit.startsWithIgnoreCase ("khz"))
        return value * 1000.0f;
    // Matches only a lone "s": "2 s" gives 2000, while "ms" leaves the number.
    if (unit == "s")
        return value * 1000.0f;
    // "30 L" gives -30; "R" falls through and stays positive.
    if (unit.equalsIgnoreCase ("l"))
        return -value;
    return value;
}

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
               const char* name, float min, float max, float defaultValue, const char* unit,
               float centre)
{
    // Interval 0 keeps the range continuous.
    juce::NormalisableRange<float> range (min, max, 0.0f, centreSkew (min, max, centre), false);
    const juce::String unitText (unit);

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction ([unitText] (float v, int)
                                                        { return formatValue (v, unitText); })
                          .withValueFromStringFunction ([] (const juce::String& text)
                                                        { return readValueText (text); });

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                             range, defaultValue, attributes));
}

void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
              const char* name)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false));
}

} // namespace tessary
