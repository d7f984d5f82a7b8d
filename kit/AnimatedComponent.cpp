/*
 * Drives a component's animation from vertical-blank callbacks, with a timer fallback, and passes
 * each tick the seconds elapsed. frameArrived throttles and clamps the intervals, and
 * backupTimerFired ticks only when frames have stopped arriving. Hiding the window tears down the
 * frame attachment and stops the timer, and showing it again rebuilds both.
 */
#include "AnimatedComponent.h"

namespace vx
{

AnimatedComponent::AnimatedComponent()
    : backupTimer ([this] { backupTimerFired(); })
{
    attachToFrames();
    backupTimer.startTimer (backupIntervalMs);
}

void AnimatedComponent::attachToFrames()
{
    frameAttachment = std::make_unique<juce::VBlankAttachment> (this, [this]
    {
        frameArrived (now());
        ClockedTimer::frameArrived();
    });
}

void AnimatedComponent::windowShownChanged (bool shown)
{
    // A repeated notification of the current state does nothing, so showing the window twice never
    // attaches twice.
    if (shown == ! pausedWhileHidden)
        return;
    pausedWhileHidden = ! shown;
    if (! shown)
    {
        frameAttachment.reset();
        backupTimer.stopTimer();
        return;
    }
    attachToFrames();
    backupTimer.startTimer (backupIntervalMs);
}

// The members go in reverse order: the frame attachment first, then the backup timer (which
// stops itself), so neither calls into the component while it is being destroyed.
AnimatedComponent::~AnimatedComponent() = default;

void AnimatedComponent::tick (double)
{
    repaint();
}

float AnimatedComponent::unit() const
{
    return unitOverride > 0.0f ? unitOverride : (float) getHeight() / 48.0f;
}

void AnimatedComponent::setClock (Clock newClock)
{
    clock = std::move (newClock);
}

double AnimatedComponent::now() const
{
    // An empty clock falls back to the high-resolution counter.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void AnimatedComponent::frameArrived (double t)
{
    double dt = firstFrameSeconds;

    if (lastFrameTime > 0.0)
    {
        // With the last tick at 1.000, a blank at 1.007 is skipped and one at 1.014 ticks 0.014. A
        // clock that runs backwards is not skipped; it ticks with dt clamped to 0.
        if (t >= lastFrameTime && t - lastFrameTime < shortestFrameSeconds)
            return;
        dt = juce::jlimit (0.0, longestFrameSeconds, t - lastFrameTime);
    }

    lastFrameTime = t;
    // The backup timer is measured from now(), not from t, so it compares times taken on one
    // clock.
    lastFrameClock = now();
    tick (dt);
}

void AnimatedComponent::backupTimerFired()
{
    if (now() - lastFrameClock > backupAfterSeconds)
        tick (backupTickSeconds);
}

} // namespace vx
