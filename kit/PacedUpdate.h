#pragma once

// An update that a stream of requests (a processor's change messages, one for each change a host
// makes on another thread) runs at a bounded rate: at once when the last run was at least an
// interval ago, otherwise once that interval has passed (a one-shot timer), however many
// requests came meanwhile. A single change is shown at once; a host that changes programs back to
// back costs the message thread one update per interval, not one per change. Message thread only.

#include <juce_events/juce_events.h>

#include <functional>

namespace vx
{

class PacedUpdate : private juce::Timer
{
public:
    PacedUpdate (int intervalMs, std::function<void()> update);
    ~PacedUpdate() override;

    void request();
    // Drops a deferred run.
    void cancel();

private:
    void timerCallback() override;
    void run();

    const int intervalMs;
    std::function<void()> update;
    double lastRun = -1.0e9; // milliseconds on the high-resolution clock
};

} // namespace vx
