#include "SharedClock.h"

#include <algorithm>
#include <vector>

namespace vx
{

// The beat behind every ClockedTimer: one for the process (for each copy of the module), made
// when the first ClockedTimer starts and deleted when the last one stops, so that nothing of it
// is left to static destruction.
//
// While display frames arrive, the beat runs in the first frame at or after each 33 ms step
// (on average every 33 ms, in step with what the display shows), and its JUCE timer is only the
// watchdog that takes over when frames stop: every frame-driven beat pushes it back by two
// beats. Without frames the JUCE timer beats every 33 ms.
class SharedClock final : private juce::Timer
{
public:
    static void add (ClockedTimer& t)
    {
        if (instance == nullptr)
            instance = new SharedClock();
        instance->addTimer (t);
    }

    static void remove (ClockedTimer& t) noexcept
    {
        if (instance != nullptr)
            instance->removeTimer (t);
    }

    static void frame()
    {
        if (instance != nullptr)
            instance->frameArrived();
    }

    static int countRunning() noexcept { return instance != nullptr ? instance->numRunning : 0; }
    static bool isRunning() noexcept { return instance != nullptr && instance->isTimerRunning(); }

private:
    static constexpr double beatSeconds = ClockedTimer::beatMs / 1000.0;
    static constexpr int watchdogMs = 2 * ClockedTimer::beatMs;

    SharedClock() = default;
    ~SharedClock() override
    {
        stopTimer();
        if (instance == this)
            instance = nullptr;
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

    void addTimer (ClockedTimer& t)
    {
        if (std::find (timers.begin(), timers.end(), &t) == timers.end())
        {
            timers.push_back (&t);
            ++numRunning;
        }
        if (! isTimerRunning())
        {
            nextBeat = now() + beatSeconds;
            startTimer (ClockedTimer::beatMs);
        }
    }

    void removeTimer (ClockedTimer& t) noexcept
    {
        const auto it = std::find (timers.begin(), timers.end(), &t);
        if (it == timers.end())
            return;

        --numRunning;
        // During a beat the slot is only cleared, so that the beat's loop keeps its place; the
        // beat drops the cleared slots (and the clock, when none is left) when it ends.
        if (beating)
        {
            *it = nullptr;
            return;
        }

        timers.erase (it);
        if (numRunning == 0)
            delete this;
    }

    void frameArrived()
    {
        if (beating)
            return;

        // Frames take over from the JUCE timer, which from now on only watches for them to stop.
        if (getTimerInterval() != watchdogMs)
            startTimer (watchdogMs);

        const auto t = now();
        if (t < nextBeat)
            return;

        // The next step of the 33 ms grid; after a gap the grid starts again from this frame.
        nextBeat += beatSeconds;
        if (nextBeat <= t)
            nextBeat = t + beatSeconds;
        startTimer (watchdogMs);
        beat(); // may delete the clock
    }

    void timerCallback() override
    {
        // No frame for two beats (or none yet): the JUCE timer beats.
        nextBeat = now() + beatSeconds;
        if (getTimerInterval() != ClockedTimer::beatMs)
            startTimer (ClockedTimer::beatMs);
        beat(); // may delete the clock
    }

    void beat()
    {
        // Timers started during the beat wait for a later one: only those that ran when it began
        // are counted down.
        beating = true;
        const auto count = timers.size();
        for (size_t i = 0; i < count; ++i)
        {
            auto* t = timers[i];
            if (t == nullptr || --t->countdown > 0)
                continue;

            t->countdown = t->beats;
            if (t->callback)
                t->callback(); // may stop, start or delete any timer, this one too
        }
        beating = false;

        timers.erase (std::remove (timers.begin(), timers.end(), nullptr), timers.end());
        if (numRunning == 0)
            delete this;
    }

    static inline SharedClock* instance = nullptr;

    std::vector<ClockedTimer*> timers;
    int numRunning = 0;
    bool beating = false;
    double nextBeat = 0.0; // seconds on the high-resolution clock

    JUCE_DECLARE_NON_COPYABLE (SharedClock)
};

ClockedTimer::~ClockedTimer()
{
    stopTimer();
}

void ClockedTimer::startTimer (int intervalMs)
{
    beats = std::max (1, (intervalMs + beatMs / 2) / beatMs);
    countdown = beats;
    SharedClock::add (*this);
}

void ClockedTimer::stopTimer() noexcept
{
    if (beats == 0)
        return;

    beats = 0;
    countdown = 0;
    SharedClock::remove (*this);
}

void ClockedTimer::frameArrived()
{
    SharedClock::frame();
}

int ClockedTimer::getNumClockTimersRunning() noexcept
{
    return SharedClock::isRunning() ? 1 : 0;
}

int ClockedTimer::getNumTimersRunning() noexcept
{
    return SharedClock::countRunning();
}

} // namespace vx
