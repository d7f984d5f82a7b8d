#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvane
{

constexpr int numParameters = 94;

// Band and target ID parts: band 0 "lo", 1 "mid", 2 "hi"; target 0 "Pos", 1 "Wid", 2 "Vol".
extern const char* const bandIds[3];
extern const char* const bandNames[3];
extern const char* const targetIds[3];
extern const char* const targetNames[3];
extern const char* const modulatorSuffixes[8]; // "Shape" .. "Rel"
extern const char* const switchSuffixes[3];    // "Solo", "Mute", "Byp"

juce::String targetParameterId (int band, int target);

juce::NormalisableRange<float> centredRange (float start, float end, float centre);

void addFloatFn (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                 const juce::String& name, juce::NormalisableRange<float> range, float defaultValue,
                 std::function<juce::String (float)> valueToText);

// Value texts.
juce::String hertzText (float value);
juce::String percentText (float value);
juce::String positionText (float value);
juce::String decibelText (float value);
juce::String degreesText (float value);
juce::String millisecondsText (float value);
juce::String releaseText (float value);

// Text to value: "-inf" gives -60, otherwise the leading number read with the units the value
// texts write.
float valueFromText (const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout();

} // namespace halvane
