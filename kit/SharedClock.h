#pragma once

// One clock for the periodic polls of every editor in the process: the animated components'
// backup ticks, the product editor's refresh and the knobs' Vary polls. JUCE's timer thread
// wakes up and posts a message to the message thread for every distinct due time, so each
// component with a timer of its own, started at its own moment, costs a wake-up of both threads
// every period. Every ClockedTimer instead runs on one beat, every 33 ms while any of them runs
// (none when none does); each fires every whole number of beats (33 ms every beat, 66 ms every
// other beat).
//
// While the display's vertical blanks arrive (the animated components pass them on), the beat
// runs in the first frame at or after each 33 ms step, before that frame's paint, and needs no
// wake-up of its own; when they stop, a JUCE timer beats every 33 ms.
//
// Message thread only.

#include <juce_events/juce_events.h>

#include <functional>

namespace vx
{

// A timer on the shared clock, with the interface of a JUCE timer that calls a function object.
class ClockedTimer
{
public:
    static constexpr int beatMs = 33;

    ClockedTimer() = default;
    explicit ClockedTimer (std::function<void()> callbackIn) : callback (std::move (callbackIn)) {}
    ~ClockedTimer();

    // Calls the callback every intervalMs, rounded to a whole number of beats (at least one),
    // the first time that long from now. Starting a running timer starts its count again.
    void startTimer (int intervalMs);
    void stopTimer() noexcept;
    bool isTimerRunning() const noexcept { return beats > 0; }
    // The interval in milliseconds (a whole number of beats), 0 when stopped.
    int getTimerInterval() const noexcept { return beats * beatMs; }

    std::function<void()> callback;

    // A vertical blank (the animated components call it for every frame they get): runs the
    // beat when it is due.
    static void frameArrived();

    // The JUCE timers that run the shared clock: 1 while any ClockedTimer runs, else 0.
    static int getNumClockTimersRunning() noexcept;
    // The ClockedTimers that run.
    static int getNumTimersRunning() noexcept;

private:
    friend class SharedClock;

    int beats = 0;     // the interval in beats; 0 when stopped
    int countdown = 0; // beats until the next call

    JUCE_DECLARE_NON_COPYABLE (ClockedTimer)
};

} // namespace vx
