// Editor cost on the message thread: one full paint of the editor into an image with JUCE's
// software renderer, at scale 1 and 2.5, and opening the editor (construction and first layout,
// then deletion). For the framework's generic editor (one control per parameter) and for the
// editor the product's processor creates.

#include "framework/editor/GenericEditor.h"
#include "product/processor/HalvaneProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

enum Which
{
    generic = 0,
    product = 1
};

juce::AudioProcessorEditor* makeEditor (halvane::HalvaneProcessor& processor, int which)
{
    return which == generic ? processor.tessary::BaseProcessor::createEditor() : processor.createEditor();
}

// args: editor (0 generic, 1 product), scale in per cent.
void BM_EditorPaint (benchmark::State& state)
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (makeEditor (processor, (int) state.range (0)));
    const double scale = (double) state.range (1) / 100.0;
    const int width = juce::roundToInt (editor->getWidth() * scale);
    const int height = juce::roundToInt (editor->getHeight() * scale);
    editor->setSize (width, height);

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics warm (image); // fills the scaled backdrop and knob caches once
        editor->paintEntireComponent (warm, true);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }

    state.counters["frames_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel (juce::String (editor->getWidth()).toStdString() + " x " + juce::String (editor->getHeight()).toStdString());
}

// args: editor (0 generic, 1 product).
void BM_EditorOpen (benchmark::State& state)
{
    halvane::HalvaneProcessor processor;
    {
        std::unique_ptr<juce::AudioProcessorEditor> warm (makeEditor (processor, (int) state.range (0)));
    }

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (makeEditor (processor, (int) state.range (0)));
        benchmark::DoNotOptimize (editor->getWidth());
    }
}

BENCHMARK (BM_EditorPaint)->Args ({ generic, 100 })->Args ({ generic, 250 })->Args ({ product, 100 })->Args ({ product, 250 })
    ->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_EditorOpen)->Arg (generic)->Arg (product)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
