#pragma once

// The base of every view that moves on its own. It calls tick (seconds since the previous frame)
// once per display frame, driven by the display's vertical blank (on displays faster than about
// 83 Hz, every other frame: views repaint at most once in 12 ms), and falls back to a 33 ms timer
// whenever no vertical blank has arrived for more than 0.2 s (a display without vertical-blank
// callbacks, the time before the first frame). The 33 ms timer runs on the shared
// clock (SharedClock.h), so all the views of a process wake up together, once a beat. It also
// gives the drawing unit its views size their drawing by: height / 48 unless overridden.
//
// While its window is hidden (WindowShown.h) neither frames nor the backup timer tick it; once
// it is shown again the first tick catches up with at most 0.1 s, as after any pause.
//
// Message thread only.

#include "SharedClock.h"
#include "WindowShown.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vx
{

// A timer that calls a function object.
class TimedCallback final : private juce::Timer
{
public:
    TimedCallback() = default;
    explicit TimedCallback (std::function<void()> callbackIn) : callback (std::move (callbackIn)) {}
    ~TimedCallback() override { stopTimer(); }

    void startTimer (int intervalMs) { juce::Timer::startTimer (intervalMs); }
    void stopTimer() noexcept { juce::Timer::stopTimer(); }
    bool isTimerRunning() const noexcept { return juce::Timer::isTimerRunning(); }
    int getTimerInterval() const noexcept { return juce::Timer::getTimerInterval(); }

    std::function<void()> callback;

private:
    void timerCallback() override
    {
        if (callback)
            callback();
    }

    JUCE_DECLARE_NON_COPYABLE (TimedCallback)
};

class AnimatedComponent : public juce::Component,
                          public PausesWhileHidden
{
public:
    // The time source, in seconds. The default is the high-resolution millisecond counter / 1000.
    using Clock = std::function<double()>;

    static constexpr double firstFrameSeconds = 1.0 / 60.0;
    static constexpr double longestFrameSeconds = 0.1;
    static constexpr double shortestFrameSeconds = 0.012;
    static constexpr double backupAfterSeconds = 0.2;
    static constexpr double backupTickSeconds = 1.0 / 30.0;
    static constexpr int backupIntervalMs = 33;

    AnimatedComponent();
    ~AnimatedComponent() override;

    // One display frame: advance the animation by seconds. The default repaints everything.
    virtual void tick (double seconds);

    // The drawing unit: the override when above 0, else height / 48.
    float unit() const;
    void setUnitOverride (float newUnit) { unitOverride = newUnit; }
    float getUnitOverride() const noexcept { return unitOverride; }

    // Replaces the time source (tests drive frames and the backup timer with a fake clock).
    // An empty clock restores the default.
    void setClock (Clock newClock);
    double now() const;

    // A vertical blank at time t (seconds on the clock): ticks with the measured interval, 1/60 s
    // for the first frame, clamped to 0..0.1 s. A blank less than shortestFrameSeconds after the
    // last ticked one is passed over (its time goes into the next tick), so a 100 or 144 Hz
    // display costs what a 50 or 72 Hz one does. The frame attachment calls it with the clock's
    // time when the blank arrives.
    void frameArrived (double t);

    // The backup timer's step: ticks 1/30 s when no frame was handled for more than 0.2 s.
    void backupTimerFired();
    // The backup timer, on the shared clock.
    const ClockedTimer& getBackupTimer() const noexcept { return backupTimer; }

    // Stops the frame callbacks and the backup timer while the window is hidden.
    void windowShownChanged (bool shown) override;
    bool isPausedWhileHidden() const noexcept { return pausedWhileHidden; }

    double getLastFrameTime() const noexcept { return lastFrameTime; }
    double getLastFrameClock() const noexcept { return lastFrameClock; }

private:
    void attachToFrames();

    double lastFrameTime = 0.0;
    double lastFrameClock = 0.0;
    float unitOverride = 0.0f;
    Clock clock;
    ClockedTimer backupTimer;
    std::unique_ptr<juce::VBlankAttachment> frameAttachment;
    bool pausedWhileHidden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedComponent)
};

} // namespace vx
