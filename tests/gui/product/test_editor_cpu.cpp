// A measurement, not a test (disabled, so it never runs with the suite): the product editor
// open in the test host for 10 s while audio runs through "Gated Shimmer" in real time on an
// audio thread of its own. Prints the CPU time the message thread (the editor: frame ticks,
// timers, painting) and the audio thread took, as a share of one core. What the X server does
// with the pictures is not counted.
//
//   scripts/xvfb-run.sh build/tests/vorl_gui_product_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='*EditorCpuShare*'

#include "test_editor_support.h"

#include "HostedEditor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <time.h>

namespace
{

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void measure (double scale, double seconds)
{
    peditortest::HostedEditor hosted;
    juce::String error;
    ASSERT_TRUE (hosted.open ("Gated Shimmer", error)) << error;
    auto& plugin = hosted.plugin;
    auto& window = hosted.window;
    const auto design = window->getBounds();
    window->resizeTo (juce::roundToInt (design.getWidth() * scale), juce::roundToInt (design.getHeight() * scale));
    peditortest::pump (500);

    std::atomic<bool> running { true };
    std::atomic<double> audioCpu { 0.0 };
    std::thread audio ([&]
    {
        const int block = plugin->getBlockSize();
        const auto period = std::chrono::duration<double> ((double) block / plugin->getSampleRate());
        juce::AudioBuffer<float> buffer (plugin->getBufferChannels(), block);
        juce::Random random (11);
        juce::String audioError;
        const double start = threadCpuSeconds();
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            plugin->process (buffer, audioError);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
        audioCpu = threadCpuSeconds() - start;
    });

    const double cpuStart = threadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    peditortest::pump ((int) (seconds * 1000.0));
    const double editorCpu = threadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    running = false;
    audio.join();

    std::printf ("editor at %.0f x %.0f (scale %.2f), %.1f s: message thread %.1f %% of one core, audio thread %.1f %%\n",
                 design.getWidth() * scale, design.getHeight() * scale, scale, wall, 100.0 * editorCpu / wall,
                 100.0 * audioCpu.load() / wall);
    ::testing::Test::RecordProperty ("editor_cpu_percent", juce::String (100.0 * editorCpu / wall, 1).toStdString());
}

TEST (ProductEditorCost, DISABLED_EditorCpuShareOverTenSeconds)
{
    measure (1.0, 10.0);
    measure (2.0, 10.0);
}

} // namespace
