/*
 * Builds the factory presets as named lists of parameter id and value pairs. PresetBuilder appends
 * one pair per set call and returns itself for chaining. Its helpers expand a band or modulator
 * setting into several ids, built from targetParameterId with suffixes such as "Shape" or "Depth".
 * makeFactoryPresets chains these calls for eight presets and returns them in order.
 */
#include "product/processor/FactoryPresets.h"

#include "product/processor/ParameterLayout.h"

namespace halvane
{

PresetBuilder& PresetBuilder::set (const juce::String& id, float value)
{
    // Pairs stay in call order; setting the same id twice adds a second pair and does not replace
    // the first.
    values.emplace_back (id, value);
    return *this;
}

PresetBuilder& PresetBuilder::band (int b, float position, float width, float volume)
{
    // Targets 0, 1 and 2 of band b take position, width and volume, in that order.
    return set (targetParameterId (b, 0), position).set (targetParameterId (b, 1), width).set (targetParameterId (b, 2), volume);
}

PresetBuilder& PresetBuilder::freeLfo (int b, int target, int shape, float rate, float depth, float phase)
{
    const auto t = targetParameterId (b, target);
    // Writes no Sync entry; the rate is given directly.
    return set (t + "Shape", (float) shape).set (t + "Rate", rate).set (t + "Depth", depth).set (t + "Phase", phase);
}

PresetBuilder& PresetBuilder::syncedLfo (int b, int target, int shape, const juce::String& division, float depth, float phase)
{
    const auto t = targetParameterId (b, target);
    // A division name not found in divisionNames gives -1, and the default division is used
    // instead.
    const int index = tessary::divisionNames().indexOf (division);
    return set (t + "Shape", (float) shape)
        .set (t + "Sync", 1.0f)
        .set (t + "Div", (float) (index >= 0 ? index : tessary::defaultTempoDivision))
        .set (t + "Depth", depth)
        .set (t + "Phase", phase);
}

PresetBuilder& PresetBuilder::envelope (int b, int target, float depth, float attack, float release)
{
    const auto t = targetParameterId (b, target);
    // Shape 8 is the envelope: no rate, only attack and release.
    return set (t + "Shape", 8.0f).set (t + "Depth", depth).set (t + "Att", attack).set (t + "Rel", release);
}

std::vector<tessary::FactoryPreset> makeFactoryPresets()
{
    // Local names for band indices, target indices and shape numbers, used only for readability in
    // the chains below.
    enum { lo, mid, hi };
    enum { pos, wid, vol };
    enum { sine = 0, triangle = 1, sawDown = 3, square = 4, pulse = 5, sampleHold = 6, smoothRandom = 7 };

    std::vector<tessary::FactoryPreset> presets;

    presets.push_back (PresetBuilder ("Wide Lift")
                           .set ("xLow", 160).set ("xHigh", 3200)
                           .band (lo, 0, 0, 0).band (mid, 0, 130, 0).band (hi, 0, 185, 1));

    // All three position LFOs share the rate, and the phases 0, 120 and 240 put the bands a third
    // of a cycle apart.
    presets.push_back (PresetBuilder ("Slow Orbit")
                           .band (mid, 0, 110, 0).band (hi, 0, 140, 0)
                           .freeLfo (lo, pos, sine, 0.12f, 35, 0)
                           .freeLfo (mid, pos, sine, 0.12f, 70, 120)
                           .freeLfo (hi, pos, sine, 0.12f, 90, 240));

    presets.push_back (PresetBuilder ("Split Chase")
                           .set ("xLow", 220).set ("xHigh", 2800)
                           .band (lo, 0, 40, 0)
                           .syncedLfo (mid, pos, triangle, "1/2", 80, 0)
                           .syncedLfo (hi, pos, triangle, "1/4", 100, 180)
                           .syncedLfo (hi, wid, sawDown, "1/4", 40, 0));

    presets.push_back (PresetBuilder ("Envelope Bloom")
                           .band (lo, 0, 60, 0).band (mid, 0, 80, 0).band (hi, 0, 70, 0)
                           .envelope (mid, wid, 90, 8, 450)
                           .envelope (hi, wid, 120, 4, 600)
                           .envelope (lo, vol, -25, 15, 250));

    // Depths may be negative or beyond 100: -160 is written as given.
    presets.push_back (PresetBuilder ("Gated Shimmer")
                           .set ("xHigh", 4200)
                           .band (hi, 0, 170, 2)
                           .syncedLfo (hi, vol, pulse, "1/16", -160, 0)
                           .syncedLfo (hi, pos, sampleHold, "1/8", 60, 0)
                           .syncedLfo (mid, wid, sine, "1/1", 40, 0));

    presets.push_back (PresetBuilder ("Tidal Drift")
                           .band (mid, 0, 120, 0).band (hi, 0, 150, 0)
                           .freeLfo (lo, pos, smoothRandom, 0.08f, 30, 0)
                           .freeLfo (mid, pos, smoothRandom, 0.11f, 65, 0)
                           .freeLfo (hi, pos, smoothRandom, 0.17f, 85, 0)
                           .freeLfo (mid, wid, smoothRandom, 0.06f, 50, 0)
                           .freeLfo (hi, wid, smoothRandom, 0.09f, 45, 0));

    presets.push_back (PresetBuilder ("Mono Anchor")
                           .set ("xLow", 140).set ("xHigh", 5000)
                           .band (lo, 0, 0, 0).band (mid, 0, 80, -1).band (hi, 0, 145, 0)
                           .syncedLfo (hi, pos, sampleHold, "1/8", 45, 0));

    // "2 bar" and the other division names must match entries in divisionNames exactly, or the
    // default division applies.
    presets.push_back (PresetBuilder ("Pendulum")
                           .set ("xLow", 300).set ("xHigh", 2000)
                           .syncedLfo (lo, pos, sine, "2 bar", 50, 0)
                           .syncedLfo (mid, pos, sine, "2 bar", 80, 180)
                           .syncedLfo (hi, pos, square, "1/4", 170, 90)
                           .syncedLfo (hi, vol, triangle, "1/8", -30, 0));

    return presets;
}

} // namespace halvane
