// A measurement, not a test (disabled, so it never runs with the suite): the product editor
// open in the test host for 10 s while audio runs through "Gated Shimmer" in real time on an
// audio thread of its own. Prints, as shares of one core:
// - the process's CPU time less the audio thread's: the editor and everything that serves it
//   (the message thread, JUCE's timer threads of the plug-in and of the host, the host's window);
// - the message thread alone (frame ticks, timers, painting) and the audio thread;
// and the wake-ups per second (voluntary context switches) of the process less the audio thread,
// and of the message thread, then every other thread that took time. What the X server does with
// the pictures is not counted.
//
//   scripts/xvfb-run.sh build/tests/vorl_gui_product_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='*EditorCpuShare*'

#include "test_editor_support.h"

#include "HostedEditor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// JUCE's own step of the message loop (its runDispatchLoop uses it): false waits in poll() until
// something arrives, as a host's event loop does.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

// Runs the message loop for a while the way a host does: waiting for the next event, not
// polling (runDispatchLoopUntil sleeps 1 ms between polls, a thousand wake-ups a second that
// no host has).
void runLikeAHost (int milliseconds)
{
    bool done = false;
    juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double threadCpuSeconds() { return cpuSeconds (CLOCK_THREAD_CPUTIME_ID); }

long wakeUps (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    return usage.ru_nvcsw;
}

// Every thread of the process: its name, CPU seconds and voluntary context switches.
struct ThreadUse
{
    juce::String name;
    double cpu = 0.0;
    long wakes = 0;
};

std::map<int, ThreadUse> threadUse()
{
    std::map<int, ThreadUse> threads;
    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        ThreadUse use;
        use.name = entry.getChildFile ("comm").loadFileAsString().trim();

        // The first field of schedstat: the time the thread ran, in nanoseconds.
        use.cpu = entry.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false)
                      .getLargeIntValue() * 1.0e-9;

        for (const auto& line : juce::StringArray::fromLines (entry.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                use.wakes = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        threads[entry.getFileName().getIntValue()] = use;
    }
    return threads;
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

    std::atomic<bool> running { true }, started { false };
    std::atomic<double> audioCpu { 0.0 };
    std::atomic<long> audioWakes { 0 };
    std::atomic<int> audioThreadId { 0 };
    std::thread audio ([&]
    {
        const int block = plugin->getBlockSize();
        const auto period = std::chrono::duration<double> ((double) block / plugin->getSampleRate());
        juce::AudioBuffer<float> buffer (plugin->getBufferChannels(), block);
        juce::Random random (11);
        juce::String audioError;
        audioThreadId = (int) syscall (SYS_gettid);
        const double start = threadCpuSeconds();
        const long wakesAtStart = wakeUps (RUSAGE_THREAD);
        started = true;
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
        audioWakes = wakeUps (RUSAGE_THREAD) - wakesAtStart;
    });
    while (! started.load())
        std::this_thread::yield();

    const auto threadsAtStart = threadUse();
    const double processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const long processWakesAtStart = wakeUps (RUSAGE_SELF);
    const double cpuStart = threadCpuSeconds();
    const long wakesAtStart = wakeUps (RUSAGE_THREAD);
    const auto wallStart = std::chrono::steady_clock::now();
    runLikeAHost ((int) (seconds * 1000.0));
    const double editorCpu = threadCpuSeconds() - cpuStart;
    const long editorWakes = wakeUps (RUSAGE_THREAD) - wakesAtStart;
    const auto threadsAtEnd = threadUse();
    running = false;
    audio.join();
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const double processCpu = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const long processWakes = wakeUps (RUSAGE_SELF) - processWakesAtStart;

    const double outsideAudio = processCpu - audioCpu.load();
    std::printf ("editor at %.0f x %.0f (scale %.2f), %.1f s: process less audio thread %.1f %% of one core, "
                 "message thread %.1f %%, audio thread %.1f %%; wake-ups per second: process less audio thread %.0f, "
                 "message thread %.0f\n",
                 design.getWidth() * scale, design.getHeight() * scale, scale, wall, 100.0 * outsideAudio / wall,
                 100.0 * editorCpu / wall, 100.0 * audioCpu.load() / wall,
                 (double) (processWakes - audioWakes.load()) / wall, (double) editorWakes / seconds);

    // The other threads that took time (the message thread and the audio thread are above).
    const int messageThreadId = (int) syscall (SYS_gettid);
    for (const auto& [id, end] : threadsAtEnd)
    {
        if (id == messageThreadId || id == audioThreadId.load())
            continue;
        const auto begin = threadsAtStart.find (id);
        const double cpu = end.cpu - (begin != threadsAtStart.end() ? begin->second.cpu : 0.0);
        const long wakes = end.wakes - (begin != threadsAtStart.end() ? begin->second.wakes : 0);
        if (cpu > 0.0 || wakes > 0)
            std::printf ("    thread %d %-16s %5.1f %%, %5.0f wake-ups per second\n", id, end.name.toRawUTF8(),
                         100.0 * cpu / wall, (double) wakes / seconds);
    }

    const auto property = juce::String (scale, 0) + "x";
    ::testing::Test::RecordProperty ("editor_process_cpu_percent_" + property.toStdString(),
                                     juce::String (100.0 * outsideAudio / wall, 1).toStdString());
    ::testing::Test::RecordProperty ("editor_cpu_percent_" + property.toStdString(),
                                     juce::String (100.0 * editorCpu / wall, 1).toStdString());
}

TEST (ProductEditorCost, DISABLED_EditorCpuShareOverTenSeconds)
{
    measure (1.0, 10.0);
    measure (2.0, 10.0);
}

} // namespace
