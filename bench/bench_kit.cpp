// The kit's drawing costs, software renderer: one knob of each size class (plain, and with every
// ring), and the backdrop picture from its cache (hit) and freshly scaled (miss), at scale 1 and 2.

#include <benchmark/benchmark.h>

#include "kit/KnobPainter.h"
#include "kit/Painters.h"
#include "kit/Theme.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

vx::KnobState benchKnob (bool withRings)
{
    vx::KnobState s;
    s.position = 0.62f;
    s.startAngle = 1.25f * pi;
    s.endAngle = 2.75f * pi;
    s.defaultPosition = 0.5f;
    if (withRings)
    {
        s.highlighted = true;
        s.varyRange = 0.15f;
        s.varyLive = 0.4f;
        vx::KnobModulation m;
        m.depth = 0.25f;
        m.value = 0.5f;
        s.modulation = m;
    }
    return s;
}

// args: size class, scale (1 or 2), rings (0 or 1)
void KnobPaint (benchmark::State& state)
{
    const auto sizeClass = static_cast<int> (state.range (0));
    const auto scale = static_cast<float> (state.range (1));
    const auto knob = benchKnob (state.range (2) != 0);
    const auto k = vx::knobGeometry (sizeClass).knobSize;
    const auto side = juce::roundToInt (k * scale);

    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    {
        // The body picture for this pixel diameter is made once, as in an editor.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        vx::drawKnob (g, { 0.0f, 0.0f, k, k }, knob, sizeClass);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        vx::drawKnob (g, { 0.0f, 0.0f, k, k }, knob, sizeClass);
        benchmark::ClobberMemory();
    }
}

// The classic editor's design size, at the scale given.
void BackdropHit (benchmark::State& state)
{
    const auto scale = static_cast<int> (state.range (0));
    const auto w = 800 * scale, h = 500 * scale;
    vx::backdropImage (w, h);

    for (auto _ : state)
        benchmark::DoNotOptimize (vx::backdropImage (w, h).getWidth());
}

// Every call asks for a size the cache does not hold: more distinct sizes than its 25 entries,
// taken in turn, so the oldest is always the one asked for next. The turn carries over between
// runs, so a repeated run does not find the sizes of the run before it.
void BackdropMiss (benchmark::State& state)
{
    const auto scale = static_cast<int> (state.range (0));
    vx::backdropImage (8, 8); // the decode of the source happens once per process
    static int i = 0;

    for (auto _ : state)
    {
        const auto w = 800 * scale + (i % 30);
        const auto h = 500 * scale + (i % 30);
        benchmark::DoNotOptimize (vx::backdropImage (w, h).getWidth());
        ++i;
    }
}
} // namespace

BENCHMARK (KnobPaint)
    ->ArgNames ({ "class", "scale", "rings" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BackdropHit)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kNanosecond);
BENCHMARK (BackdropMiss)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
