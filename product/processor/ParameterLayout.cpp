/*
 * Builds the plugin's parameter list and the text conversions that show and parse each value.
 * Band, target and modulator IDs are made by joining the short ID parts, with display names built
 * in parallel from the matching name tables. Float parameters go through addFloatFn, which
 * attaches a value-to-text function and the shared valueFromText parser. makeLayout adds two
 * crossovers, three bands of controls and modulators, then mix and output.
 */
#include "product/processor/ParameterLayout.h"

#include "framework/processor/ParameterHelpers.h"
#include "framework/processor/TempoDivisions.h"

#include <cmath>

namespace halvane
{

// Parameter IDs are these parts joined with no separator, so band 0, target 1 plus suffix "Shape"
// gives "loWidShape".
const char* const bandIds[3] = { "lo", "mid", "hi" };
const char* const bandNames[3] = { "Low", "Mid", "High" };
const char* const targetIds[3] = { "Pos", "Wid", "Vol" };
const char* const targetNames[3] = { "Position", "Width", "Volume" };
const char* const modulatorSuffixes[8] = { "Shape", "Rate", "Sync", "Div", "Depth", "Phase", "Att", "Rel" };
const char* const switchSuffixes[3] = { "Solo", "Mute", "Byp" };

namespace
{
// Indexed in step with modulatorSuffixes, so one suffix index gives both the ID part and its
// display name.
const char* const modulatorSuffixNames[8] = { "Shape", "Rate", "Sync", "Division", "Depth", "Phase", "Attack", "Release" };
// The leading space is needed because these are appended straight onto the band name, giving "Low
// Solo".
const char* const switchNames[3] = { " Solo", " Mute", " Bypass" };

juce::NormalisableRange<float> linearRange (float start, float end)
{
    // An interval of 0 and a skew of 1 give a continuous, unskewed range.
    return { start, end, 0.0f, 1.0f, false };
}
} // namespace

juce::String targetParameterId (int band, int target)
{
    return juce::String (bandIds[band]) + targetIds[target];
}

juce::NormalisableRange<float> centredRange (float start, float end, float centre)
{
    // The skew puts the centre value at half travel. For xLow, (250 - 40) / 1960 ≈ 0.107, so skew
    // ≈ log 0.5 / log 0.107 ≈ 0.31. The centre must lie strictly between start and end for the
    // logarithm to give a finite, nonzero skew.
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return { start, end, 0.0f, skew, false };
}

void addFloatFn (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                 const juce::String& name, juce::NormalisableRange<float> range, float defaultValue,
                 std::function<juce::String (float)> valueToText)
{
    // The maximum-length argument is ignored. All float parameters share one parser, so every text
    // format must be readable by valueFromText.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction ([valueToText] (float v, int) { return valueToText (v); })
                          .withValueFromStringFunction ([] (const juce::String& text) { return valueFromText (text); });

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range,
                                                             defaultValue, attributes));
}

juce::String hertzText (float value)
{
    return tessary::formatValue (value, "Hz");
}

juce::String percentText (float value)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String positionText (float value)
{
    // The value is rounded before the sign test, so -0.4 shows "C" and -37.6 shows "38 L".
    const int n = juce::roundToInt (value);
    if (n == 0)
        return "C";
    return n < 0 ? juce::String (-n) + " L" : juce::String (n) + " R";
}

juce::String decibelText (float value)
{
    // Values at the bottom of the volume range read "-inf dB". valueFromText turns "-inf" back
    // into -60, the range's lower end.
    if (value <= -59.95f)
        return "-inf dB";
    return tessary::formatValue (value, "dB");
}

juce::String degreesText (float value)
{
    return juce::String (juce::roundToInt (value)) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

juce::String millisecondsText (float value)
{
    return tessary::formatValue (value, "ms");
}

juce::String releaseText (float value)
{
    // Releases of one second or more are shown in seconds with two decimal places. Shorter ones
    // stay in milliseconds.
    if (value >= 1000.0f)
        return juce::String (value / 1000.0f, 2) + " s";
    return tessary::formatValue (value, "ms");
}

float valueFromText (const juce::String& text)
{
    if (text.trim().startsWithIgnoreCase ("-inf"))
        return -60.0f;
    return tessary::readValueText (text);
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addFloatFn (layout, "xLow", "Low/Mid", centredRange (40.0f, 2000.0f, 250.0f), 200.0f, hertzText);
    addFloatFn (layout, "xHigh", "Mid/High", centredRange (500.0f, 12000.0f, 2500.0f), 2500.0f, hertzText);

    const auto divisions = tessary::divisionNames();
    const juce::StringArray shapes { "Sine", "Triangle", "Saw Up", "Saw Down", "Square",
                                     "Pulse 25%", "S&H", "Smooth Random", "Envelope" };

    // Each band adds 3 controls, 3 switches and 3 targets with 8 modulator parameters each, so 30
    // per band. Three bands plus the two crossovers, mix and output give 94, which must equal
    // numParameters.
    for (int band = 0; band < 3; ++band)
    {
        const juce::String bandId (bandIds[band]);
        const juce::String bandName (bandNames[band]);

        addFloatFn (layout, bandId + "Pos", bandName + " Position", linearRange (-100.0f, 100.0f), 0.0f, positionText);
        addFloatFn (layout, bandId + "Wid", bandName + " Width", linearRange (0.0f, 200.0f), 100.0f, percentText);
        addFloatFn (layout, bandId + "Vol", bandName + " Volume", linearRange (-60.0f, 6.0f), 0.0f, decibelText);

        for (int s = 0; s < 3; ++s)
            tessary::addBool (layout, (bandId + switchSuffixes[s]).toRawUTF8(), (bandName + switchNames[s]).toRawUTF8());

        for (int target = 0; target < 3; ++target)
        {
            const auto tid = targetParameterId (band, target);
            // A modulator name reads, for example, "Mid Volume Mod Attack".
            const auto prefix = bandName + " " + targetNames[target] + " Mod ";
            const auto id = [&] (int suffix) { return tid + modulatorSuffixes[suffix]; };
            const auto name = [&] (int suffix) { return prefix + modulatorSuffixNames[suffix]; };

            // The choice index is the modulator shape number: 0 is "Sine", and the last index, 8,
            // is "Envelope".
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id (0), 1 }, name (0), shapes, 0));
            addFloatFn (layout, id (1), name (1), centredRange (0.01f, 20.0f, 1.0f), 0.5f, hertzText);
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id (2), 1 }, name (2), false));
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id (3), 1 }, name (3), divisions,
                                                                      tessary::defaultTempoDivision));
            addFloatFn (layout, id (4), name (4), linearRange (-200.0f, 200.0f), 0.0f, percentText);
            // Phase is entered in degrees across a full cycle.
            addFloatFn (layout, id (5), name (5), linearRange (0.0f, 360.0f), 0.0f, degreesText);
            addFloatFn (layout, id (6), name (6), centredRange (1.0f, 500.0f, 30.0f), 10.0f, millisecondsText);
            addFloatFn (layout, id (7), name (7), centredRange (10.0f, 2000.0f, 200.0f), 150.0f, releaseText);
        }
    }

    // Both linear: 0 dB output sits at mid travel.
    tessary::addFloat (layout, "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", tessary::noCentre);
    tessary::addFloat (layout, "output", "Output", -24.0f, 24.0f, 0.0f, "dB", tessary::noCentre);

    return layout;
}

} // namespace halvane
