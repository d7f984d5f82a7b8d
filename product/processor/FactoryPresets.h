#pragma once

#include "framework/processor/BaseProcessor.h"

namespace halvane
{

// Builds one factory preset by chaining pairs. band: 0 lo, 1 mid, 2 hi; target: 0 Pos, 1 Wid, 2 Vol.
struct PresetBuilder : tessary::FactoryPreset
{
    explicit PresetBuilder (const juce::String& presetName) { name = presetName; }

    PresetBuilder& set (const juce::String& id, float value);
    PresetBuilder& band (int band, float position, float width, float volume);
    PresetBuilder& freeLfo (int band, int target, int shape, float rate, float depth, float phase);
    PresetBuilder& syncedLfo (int band, int target, int shape, const juce::String& division, float depth, float phase);
    PresetBuilder& envelope (int band, int target, float depth, float attack, float release);
};

std::vector<tessary::FactoryPreset> makeFactoryPresets();

} // namespace halvane
