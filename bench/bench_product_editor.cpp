// One display frame of the whole product editor while audio runs through a factory preset, at
// scale 1 and 2.5: every moving view's frame tick (the analysis tap drained, the spectrum
// analysed, paths rebuilt), the editor's refresh every other frame (its 33 ms timer against
// 60 frames per second), then the paint of exactly the areas that asked to be repainted, with
// JUCE's software renderer. The audio for the frame (1/60 s, two blocks of 400 samples) is
// processed outside the timed part.
//
// Counters: time per frame (real time) and "dirty", the share of the editor's area repainted.
// 60 such frames a second take 6 % of one core per millisecond of frame time.

#include "framework/editor/EditorBase.h"
#include "kit/AnimatedComponent.h"
#include "kit/Painters.h"
#include "product/editor/HalvaneEditor.h"
#include "product/processor/HalvaneProcessor.h"
#include "tools/testhost/CornerDrag.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 400;

// Records the areas its component is asked to repaint, as a host window's repaint queue does.
class RepaintQueue : public juce::CachedComponentImage
{
public:
    explicit RepaintQueue (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;

private:
    juce::Component& owner;
};

void collectAnimated (juce::Component& root, std::vector<vx::AnimatedComponent*>& out)
{
    for (auto* child : root.getChildren())
    {
        if (auto* animated = dynamic_cast<vx::AnimatedComponent*> (child))
            out.push_back (animated);
        collectAnimated (*child, out);
    }
}

int programIndex (juce::AudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == name)
            return i;
    return 0;
}

// The product editor at a scale in a window whose repaint queue is recorded, its timer stopped:
// tick() calls what the display and the editor's timer would, paintDirty() paints what asked.
struct EditorFrameRig
{
    // program: a factory preset's name, or empty for the processor's first state.
    EditorFrameRig (double scale, const juce::String& program = {})
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        if (program.isNotEmpty())
            processor.setCurrentProgram (programIndex (processor, program));

        editor.reset (dynamic_cast<halvane::HalvaneEditor*> (processor.createEditor()));
        editor->stopTimer(); // tick() calls what the timer would
        editor->setSize (juce::roundToInt (editor->getWidth() * scale), juce::roundToInt (editor->getHeight() * scale));

        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.setVisible (true);
        queue = new RepaintQueue (window);
        window.setCachedComponentImage (queue);

        collectAnimated (*editor, animated);
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    ~EditorFrameRig()
    {
        window.setCachedComponentImage (nullptr);
        window.removeChildComponent (editor.get());
    }

    // One display frame: every moving view's tick, the editor's refresh every other frame.
    // Not inlined, so that a profiler can count the frame alone (valgrind --tool=callgrind
    // --toggle-collect='*EditorFrameRig::tick*' --toggle-collect='*EditorFrameRig::paintDirty*';
    // '*EditorFrameRig*' would count the constructor's whole paint too).
    __attribute__ ((noinline)) void tick()
    {
        clock += 1.0 / 60.0;
        for (auto* view : animated)
            view->frameArrived (clock);
        if ((frame++ & 1) == 0)
            editor->timerCallback();
    }

    // Paints the areas asked to be repainted since the last call; returns their area in pixels.
    __attribute__ ((noinline)) double paintDirty()
    {
        double area = 0.0;
        if (! queue->areas.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (queue->areas);
            editor->paintEntireComponent (g, true);
        }
        for (const auto& r : queue->areas)
            area += (double) r.getWidth() * (double) r.getHeight();
        queue->areas.clear();
        return area;
    }

    halvane::HalvaneProcessor processor;
    std::unique_ptr<halvane::HalvaneEditor> editor;
    juce::Component window;
    RepaintQueue* queue = nullptr; // owned by the window
    std::vector<vx::AnimatedComponent*> animated;
    juce::Image image;
    double clock = 1.0;
    int frame = 0;
};

// args: scale in per cent; preset 0 "Slow Orbit", 1 "Gated Shimmer".
void BM_ProductEditorFrame (benchmark::State& state)
{
    EditorFrameRig rig ((double) state.range (0) / 100.0, state.range (1) == 0 ? "Slow Orbit" : "Gated Shimmer");

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    double dirtyArea = 0.0;

    auto runFrame = [&] (bool timed)
    {
        if (timed)
            state.PauseTiming();
        for (int b = 0; b < 2; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    audio.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            rig.processor.processBlock (audio, midi);
        }
        if (timed)
            state.ResumeTiming();

        rig.tick();
        dirtyArea += rig.paintDirty();
    };

    // Warm up: caches at this size, the spectrum's first analysis, the FIFO in its steady state.
    for (int i = 0; i < 30; ++i)
        runFrame (false);
    dirtyArea = 0.0;

    for (auto _ : state)
        runFrame (true);

    const double total = (double) rig.image.getWidth() * (double) rig.image.getHeight() * (double) state.iterations();
    state.counters["dirty"] = total > 0.0 ? dirtyArea / total : 0.0;
    state.SetLabel (std::to_string (rig.image.getWidth()) + " x " + std::to_string (rig.image.getHeight()));
}

BENCHMARK (BM_ProductEditorFrame)
    ->ArgNames ({ "scale%", "preset" })
    ->Args ({ 100, 0 })->Args ({ 100, 1 })->Args ({ 250, 0 })->Args ({ 250, 1 })
    ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

// The idle editor (no audio): the same frame with nothing to show.
void BM_ProductEditorIdleFrame (benchmark::State& state)
{
    EditorFrameRig rig ((double) state.range (0) / 100.0);
    int64_t repaints = 0;

    auto runFrame = [&]
    {
        rig.tick();
        if (rig.paintDirty() > 0.0)
            ++repaints;
    };
    for (int i = 0; i < 30; ++i)
        runFrame();
    repaints = 0;

    for (auto _ : state)
        runFrame();

    state.counters["frames_painted"] = (double) repaints / (double) juce::jmax<int64_t> (1, state.iterations());
}

BENCHMARK (BM_ProductEditorIdleFrame)->Arg (100)->Arg (250)->Unit (benchmark::kMicrosecond)->UseRealTime();

// A drag of the window's corner: the editor resized through 40 sizes from 0.6 to 2.5 times its
// design size and back, painted whole at each size (what a host window shows after each step).
// One iteration is the whole drag. At the largest size the drag pauses until the editor has
// settled (its pictures drawn anew at that size, a band or a few views per frame): the message
// loop runs in frames, each painting what asked to be repainted. The first drag of the process
// also decodes the pictures and fills the caches. Afterwards an editor is opened at 2.5x with no
// scaled backdrop kept, and its first paint timed. Counters, in milliseconds: the mean and the
// slowest step of the later drags, the slowest frame while settling, the slowest step or frame of
// the first drag, the first paint at 2.5x.
// The editor in a window whose repaint queue is recorded, painted into a picture of the window's
// size as a host window does: whole after a resize, then the areas asked to be repainted.
struct ResizeRig
{
    explicit ResizeRig (juce::AudioProcessor& processor) : editor (processor.createEditor())
    {
        window.addAndMakeVisible (*editor);
        window.setVisible (true);
        queue = new RepaintQueue (window);
        window.setCachedComponentImage (queue);
    }

    ~ResizeRig()
    {
        window.setCachedComponentImage (nullptr);
        window.removeChildComponent (editor.get());
    }

    // A resize and the whole paint after it; returns the seconds taken. (Not inlined, for a
    // profiler: --toggle-collect='*resizeTo*'.)
    __attribute__ ((noinline)) double resizeTo (int width, int height)
    {
        const auto start = std::chrono::steady_clock::now();
        editor->setSize (width, height);
        window.setSize (editor->getWidth(), editor->getHeight());
        // As JUCE's window on Linux does, the picture is kept while it covers the window and made
        // anew (rounded up to 32 pixels) only when the window outgrows it; the painted area is
        // cleared first.
        if (screen.getWidth() < window.getWidth() || screen.getHeight() < window.getHeight())
        {
            screen = {};
            screen = juce::Image (juce::Image::ARGB, (window.getWidth() + 31) & ~31, (window.getHeight() + 31) & ~31, false,
                                  juce::SoftwareImageType());
        }
        screen.clear (window.getLocalBounds());
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (window.getLocalBounds());
            window.paintEntireComponent (g, true);
        }
        queue->areas.clear();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    // Runs the message loop until the editor has settled and drawn every picture anew, in frames
    // of a millisecond's messages followed by the paint of what asked to be repainted; returns
    // the slowest frame in seconds.
    double settle()
    {
        double slowest = 0.0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tessary::EditorBase::resizeSettleMs + 250);
        while (std::chrono::steady_clock::now() < end)
        {
            const auto start = std::chrono::steady_clock::now();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            paintAsked();
            slowest = std::max (slowest, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        return slowest;
    }

    // Paints what asked to be repainted; not inlined, so that a profiler (valgrind
    // --tool=callgrind --toggle-collect='*paintAsked*') can count the settling frames alone.
    __attribute__ ((noinline)) void paintAsked()
    {
        if (queue->areas.isEmpty())
            return;
        for (const auto& area : queue->areas)
            screen.clear (area);
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (queue->areas);
            window.paintEntireComponent (g, true);
        }
        queue->areas.clear();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component window;
    RepaintQueue* queue = nullptr; // owned by the window
    juce::Image screen;
};

void BM_ProductEditorResizeDrag (benchmark::State& state)
{
    halvane::HalvaneProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    auto rig = std::make_unique<ResizeRig> (processor);
    const int designWidth = rig->editor->getWidth(), designHeight = rig->editor->getHeight();

    const auto scales = vorlhost::cornerDragScales();
    const size_t steps = scales.size() / 2; // up, then the same sizes down
    const auto sizeAt = [&] (double scale) { return std::pair { juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) }; };

    double slowest = 0.0, firstSlowest = 0.0, total = 0.0, slowestSettle = 0.0;
    int64_t count = 0;
    bool first = true;
    // With VORL_BENCH_STEPS set, the slowest steps of the later drags are printed with their
    // scale, to see which sizes cost most.
    const bool listSteps = std::getenv ("VORL_BENCH_STEPS") != nullptr;
    std::vector<std::pair<double, double>> stepTimes; // seconds, scale
    for (auto _ : state)
    {
        for (size_t i = 0; i < scales.size(); ++i)
        {
            const auto [w, h] = sizeAt (scales[i]);
            const double seconds = rig->resizeTo (w, h);
            if (listSteps && ! first)
                stepTimes.emplace_back (seconds, i < steps ? scales[i] : -scales[i]);
            // The drag pauses at the largest size until the editor has settled.
            const double settling = i == steps - 1 ? rig->settle() : 0.0;
            if (first)
            {
                firstSlowest = std::max ({ firstSlowest, seconds, settling });
                continue;
            }
            slowest = std::max (slowest, seconds);
            slowestSettle = std::max (slowestSettle, settling);
            total += seconds;
            ++count;
        }
        first = false;
    }

    if (listSteps)
    {
        std::sort (stepTimes.begin(), stepTimes.end(), [] (auto a, auto b) { return a.first > b.first; });
        for (size_t i = 0; i < std::min<size_t> (8, stepTimes.size()); ++i)
            std::fprintf (stderr, "step %.2fx%s %.1f ms\n", std::abs (stepTimes[i].second),
                          stepTimes[i].second < 0 ? " (back)" : "", 1000.0 * stepTimes[i].first);
    }

    // An editor opened at 2.5x, with no scaled backdrop kept yet.
    rig.reset();
    vx::clearBackdropCache();
    ResizeRig fresh (processor);
    const auto [w, h] = sizeAt (2.5);
    const double firstPaint = fresh.resizeTo (w, h);

    state.counters["step_ms"] = count > 0 ? 1000.0 * total / (double) count : 0.0;
    state.counters["slowest_step_ms"] = 1000.0 * slowest;
    state.counters["settle_slowest_ms"] = 1000.0 * slowestSettle;
    state.counters["first_drag_slowest_ms"] = 1000.0 * firstSlowest;
    state.counters["first_paint_250_ms"] = 1000.0 * firstPaint;
}

BENCHMARK (BM_ProductEditorResizeDrag)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

} // namespace

