// Threading stress test of the VST3 module, run under ThreadSanitizer with the module built the
// same way: the SDK host (testhost/SdkHost.h) offers no run loop, so the module calls its handler
// from a thread of the module's own, and the handler reads every value again there, while the
// host's UI thread keeps calling into the same instances (program picks, edits, value reads,
// saves and restores) and its audio thread processes blocks. The host keeps to one thread at a
// time otherwise. Besides the sanitizer's own reports it checks that every instance heard of its
// picks and that no handler call came from inside one of the host's calls.
//
//   vorl_host_stress [seconds]     (default: STRESS_SECONDS, else 20)

#include "testhost/SdkHost.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

int main (int argc, char** argv)
{
    const char* fromEnvironment = std::getenv ("STRESS_SECONDS");
    const int seconds = argc > 1 ? std::atoi (argv[1]) : fromEnvironment != nullptr ? std::atoi (fromEnvironment) : 20;
    const juce::ScopedJuceInitialiser_GUI juce;

    vorlhost::SdkHost::Options options;
    options.handlerRunLoop = vorlhost::SdkHost::Options::HandlerRunLoop::never;
    options.handlerMilliseconds = 1;
    std::vector<std::unique_ptr<vorlhost::SdkHost>> hosts;
    for (int i = 0; i < 3; ++i)
    {
        juce::String error;
        hosts.push_back (vorlhost::SdkHost::load (juce::File (VORL_BUNDLE_PATH), error, options));
        if (hosts.back() == nullptr)
        {
            std::fprintf (stderr, "cannot load the module: %s\n", error.toRawUTF8());
            return 1;
        }
        hosts.back()->processAudio (2);
    }

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        while (running)
        {
            for (auto& host : hosts)
                host->processAudio (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    juce::Random random (3);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
    std::vector<juce::MemoryBlock> states (hosts.size());
    int picks = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        const auto i = (size_t) random.nextInt ((int) hosts.size());
        auto& host = *hosts[i];
        const auto width = host.findParameter ("Mid Width");
        switch (random.nextInt (6))
        {
            case 0:
            case 1: host.setProgram (random.nextInt (host.getNumPrograms())); ++picks; break;
            case 2: host.setParameter (width, random.nextDouble()); break;
            case 3: host.getParameter (width); break;
            case 4: states[i] = host.getState(); break;
            case 5: if (states[i].getSize() > 0) host.setState (states[i]); break;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (3000)));
    }
    running = false;
    audio.join();

    // What the module's thread still has on its way arrives.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    int failures = 0;
    for (auto& host : hosts)
    {
        const auto calls = host->getCalls();
        if (calls.valuesChanged == 0)
        {
            std::fprintf (stderr, "host stress check failed: an instance never heard of its picks\n");
            ++failures;
        }
        if (calls.reenteredRestarts + calls.reenteredEdits > 0)
        {
            std::fprintf (stderr, "host stress check failed: %d handler calls from inside the host's calls\n",
                          calls.reenteredRestarts + calls.reenteredEdits);
            ++failures;
        }
    }
    hosts.clear();
    std::printf ("host stress: %d picks in %d s\n", picks, seconds);
    return failures == 0 ? 0 : 1;
}
