// The product's views, each at its cell size in the product editor's layout, fed by a real
// processor running a test signal through factory presets: the crossover spectrum, the orbit
// stage, the output meter, the stereo tools and the modulator preview (a periodic shape and a
// history-drawn one).

#include "Gallery.h"

#include "framework/editor/LookAndFeel.h"
#include "kit/Theme.h"
#include "kit/layout/Layout.h"
#include "product/editor/CrossoverSpectrum.h"
#include "product/editor/OrbitStage.h"
#include "product/editor/StereoTools.h"

#include <cmath>
#include <initializer_list>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

juce::Rectangle<int> cellSize (const char* name, int fallbackW, int fallbackH)
{
    const auto r = vorlgallery::productLayout().cellBounds (name, 1.0f);
    return r.isEmpty() ? juce::Rectangle<int> (fallbackW, fallbackH) : r.withZeroOrigin();
}

// Noise through a gentle low-pass, plus a low and a high tone, slightly different per side.
struct TestSignal
{
    juce::Random random { 1234 };
    double phase = 0.0;
    float lowL = 0.0f, lowR = 0.0f;

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            lowL += 0.08f * ((random.nextFloat() * 2.0f - 1.0f) - lowL);
            lowR += 0.08f * ((random.nextFloat() * 2.0f - 1.0f) - lowR);
            const float tones = 0.22f * (float) std::sin (phase * 110.0) + 0.06f * (float) std::sin (phase * 3300.0);
            const float air = 0.03f * (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample (0, i, 0.9f * lowL + tones + air);
            buffer.setSample (1, i, 0.9f * lowR + 0.8f * tones + air);
            phase += juce::MathConstants<double>::twoPi / rate;
        }
    }
};

struct Views
{
    explicit Views (const juce::String& preset, int modulator)
    {
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            if (processor.getProgramName (i) == preset)
                processor.setCurrentProgram (i);
        preview.setSelectedModulator (modulator);

        spectrum.setBounds (cellSize ("spectrum", 560, 96));
        stage.setBounds (cellSize ("field", 240, 96));
        meter.setBounds (cellSize ("meter", 200, 72));
        tools.setBounds (cellSize ("stereo-tools", 240, 90));
        preview.setBounds (cellSize ("mod-preview", 300, 72));
        tools.setLookAndFeel (&lookAndFeel);
    }

    ~Views() { tools.setLookAndFeel (nullptr); }

    // Runs the signal for a while, ticking the views after every block as the display would.
    void run (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            signal.fill (buffer);
            processor.processBlock (buffer, midi);
            spectrum.tick (1.0 / 60.0);
            meter.tick (1.0 / 60.0);
            stage.tick (1.0 / 60.0);
            preview.tick (1.0 / 60.0);
        }
    }

    halvane::HalvaneProcessor processor;
    halvane::AnalysisTap tap { processor };
    halvane::CrossoverSpectrum spectrum { processor, tap };
    halvane::OrbitStage stage { processor };
    halvane::OutputMeter meter { tap };
    halvane::StereoTools tools { processor };
    halvane::ModPreview preview { processor };
    tessary::LookAndFeel lookAndFeel { juce::Colour (0xff47c797) };
    TestSignal signal;
};

// Paints the views side by side from x 16, 16 apart, at y; returns the row's height.
float paintRow (juce::Graphics& g, std::initializer_list<juce::Component*> views, float y)
{
    float x = 16.0f;
    int height = 0;
    for (auto* view : views)
    {
        vorlgallery::paintComponentAt (g, *view, juce::Point<float> (x, y).toInt());
        x += (float) view->getWidth() + 16.0f;
        height = juce::jmax (height, view->getHeight());
    }
    return (float) height;
}

void caption (juce::Graphics& g, const juce::String& text, float x, float y)
{
    g.setColour (vx::colours::textDisabled);
    g.setFont (vx::monoFont (10.0f));
    g.drawText (text, juce::Rectangle<float> (x, y, 600.0f, 14.0f), juce::Justification::centredLeft, false);
}

} // namespace

VORL_GALLERY_SECTION (product_views, 1000, 560)
{
    Views slow ("Slow Orbit", 3);      // Mid Position: a free sine
    slow.run (200);
    Views gated ("Gated Shimmer", 6);  // High Position: sample and hold, drawn from its history
    gated.run (200);
    Views idle ("Init", 4);            // no audio yet

    float y = 12.0f;
    caption (g, "Slow Orbit, test signal: spectrum / stage / meter / stereo tools / preview (Mid Position)", 16.0f, y);
    y += 18.0f;
    y += paintRow (g, { &slow.spectrum, &slow.stage }, y) + 12.0f;
    y += paintRow (g, { &slow.meter, &slow.tools, &slow.preview }, y) + 16.0f;

    caption (g, "Gated Shimmer: spectrum / preview (High Position, S&H history) / meter", 16.0f, y);
    y += 18.0f;
    y += paintRow (g, { &gated.spectrum, &gated.preview }, y) + 12.0f;
    y += paintRow (g, { &gated.meter, &gated.stage }, y) + 16.0f;

    caption (g, "Init, before any audio: spectrum / meter / stereo tools", 16.0f, y);
    y += 18.0f;
    idle.meter.tick (0.0);
    paintRow (g, { &idle.spectrum, &idle.meter }, y);
}
