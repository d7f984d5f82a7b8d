#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>

namespace tessary
{

// Value text with its unit: "2.50 kHz", "4.25 ms", "30.0 dB", "250 Hz", "100 %".
juce::String formatValue (float value, const juce::String& unit);

// Skew at which normalised 0.5 maps to centre; 1 unless min < centre < max (strictly).
float centreSkew (float min, float max, float centre) noexcept;

// Reads a value text back as a plain value: the number at the start of the text (0 when there is
// none), scaled by the unit the value texts write after it, so that any displayed text reads back
// as its value: "kHz" gives x1000, a lone "s" (seconds) x1000 into milliseconds, "L" a negative
// (left) position. Other units ("Hz", "ms", "dB", "%", "R", the degree sign) leave the number.
float readValueText (const juce::String& text);

// A centre for addFloat that asks for no skew, whatever the range.
inline constexpr float noCentre = std::numeric_limits<float>::quiet_NaN();

// A continuous float with a centre-based skew (a centre outside the range, or noCentre, gives
// none) and a value text with a unit.
void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
               const char* name, float min, float max, float defaultValue, const char* unit,
               float centre);

// A switch that starts off.
void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
              const char* name);

} // namespace tessary
