/*
 * Paces update: request runs it at once when the last run is at least an interval old, otherwise
 * arms a one-shot timer for the rest, and requests made while it is armed are absorbed.
 */
#include "PacedUpdate.h"

#include <cmath>

namespace vx
{

PacedUpdate::PacedUpdate (int interval, std::function<void()> updateIn)
    : intervalMs (interval), update (std::move (updateIn))
{
}

PacedUpdate::~PacedUpdate()
{
    stopTimer();
}

void PacedUpdate::request()
{
    if (isTimerRunning())
        return;
    const double since = juce::Time::getMillisecondCounterHiRes() - lastRun;
    if (since >= (double) intervalMs)
        run();
    else
        startTimer (juce::jmax (1, (int) std::ceil ((double) intervalMs - since)));
}

void PacedUpdate::cancel()
{
    stopTimer();
}

void PacedUpdate::timerCallback()
{
    stopTimer();
    run();
}

void PacedUpdate::run()
{
    lastRun = juce::Time::getMillisecondCounterHiRes();
    if (update)
        update();
}

} // namespace vx
