// Frame-driven animation: tick rules with a fake clock, and real vertical blanks on a window.

#include "kit/AnimatedComponent.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{

struct Recorder : vx::AnimatedComponent
{
    std::vector<double> ticks;
    void tick (double seconds) override { ticks.push_back (seconds); }
};

// A recorder whose clock the test moves by hand. The real timers and vertical blanks stay
// silent because the test never runs the message loop.
struct FakeClock : ::testing::Test
{
    double now = 1000.0;
    Recorder view;

    FakeClock() { view.setClock ([this] { return now; }); }

    void frameAt (double t)
    {
        now = t;
        view.frameArrived (t);
    }
};

} // namespace

TEST_F (FakeClock, FirstFrameTicksOneSixtieth)
{
    frameAt (1000.0);
    ASSERT_EQ (view.ticks.size(), 1u);
    EXPECT_EQ (view.ticks[0], 1.0 / 60.0);
    EXPECT_EQ (view.getLastFrameTime(), 1000.0);
    EXPECT_EQ (view.getLastFrameClock(), 1000.0);
}

TEST_F (FakeClock, RegularFramesTickTheirIntervalAndSilenceTheBackup)
{
    const double period = 1.0 / 60.0;
    for (int i = 0; i < 60; ++i)
    {
        frameAt (1000.0 + i * period);
        // The backup timer fires between frames: a frame was handled less than 0.2 s ago.
        now += 0.01;
        view.backupTimerFired();
    }

    ASSERT_EQ (view.ticks.size(), 60u);
    for (size_t i = 1; i < view.ticks.size(); ++i)
        EXPECT_NEAR (view.ticks[i], period, 1e-9) << i;
}

// A display faster than about 83 Hz ticks on every other blank, with the time of both in dt: a
// second of frames at each rate gives these ticks, and their steps add up to the second.
TEST_F (FakeClock, FastDisplaysTickAtMostEveryTwelveMilliseconds)
{
    struct Case { double hz; size_t ticks; };
    for (const auto c : { Case { 60.0, 61 }, Case { 75.0, 76 }, Case { 100.0, 51 }, Case { 120.0, 61 }, Case { 144.0, 73 } })
    {
        Recorder rate;
        double clock = 1000.0;
        rate.setClock ([&clock] { return clock; });
        for (int i = 0; i <= (int) c.hz; ++i)
        {
            clock = 1000.0 + i / c.hz;
            rate.frameArrived (clock);
        }

        EXPECT_EQ (rate.ticks.size(), c.ticks) << c.hz << " Hz";
        double sum = 0.0;
        for (size_t i = 1; i < rate.ticks.size(); ++i)
        {
            EXPECT_GE (rate.ticks[i], vx::AnimatedComponent::shortestFrameSeconds) << c.hz << " Hz";
            sum += rate.ticks[i];
        }
        EXPECT_NEAR (sum, 1.0, 1e-9) << c.hz << " Hz";
    }
}

TEST_F (FakeClock, GapHandsOverToTheBackupTimerAndBack)
{
    frameAt (1000.0);
    view.ticks.clear();

    // Two seconds without a frame; the backup timer fires every 33 ms.
    int backupTicks = 0;
    double firstBackupAt = -1.0;
    for (double t = 1000.033; t < 1002.0; t += 0.033)
    {
        now = t;
        const auto before = view.ticks.size();
        view.backupTimerFired();
        if (view.ticks.size() > before)
        {
            ++backupTicks;
            if (firstBackupAt < 0.0)
                firstBackupAt = t - 1000.0;
        }
    }

    EXPECT_GT (firstBackupAt, 0.2);
    EXPECT_LT (firstBackupAt, 0.2 + 0.034);
    EXPECT_NEAR (backupTicks, (2.0 - 0.2) / 0.033, 2.0);
    for (auto dt : view.ticks)
        EXPECT_EQ (dt, 1.0 / 30.0);
    EXPECT_EQ (view.getLastFrameClock(), 1000.0) << "the backup timer never moves the stored times";

    // The first frame after the gap is clamped to 0.1 s, and the backup falls silent again.
    view.ticks.clear();
    frameAt (1002.0);
    ASSERT_EQ (view.ticks.size(), 1u);
    EXPECT_EQ (view.ticks[0], 0.1);

    now += 0.05;
    view.backupTimerFired();
    EXPECT_EQ (view.ticks.size(), 1u);
}

// Frames that arrive regularly and then stop (the window hidden, the display asleep): while they
// arrive the 33 ms backup stays silent; once none has come for 0.2 s it ticks 1/30 s every beat,
// so the view never stands still for longer than 0.2 s and a beat. The last blank of a fast
// display may be one passed over: the 0.2 s count from the last one that ticked.
TEST (AnimatedComponentHandOver, WhenFramesStopTheBackupTakesOverWithinAFifthOfASecondAndABeat)
{
    struct Case { double hz; double framesFor; };
    for (const auto c : { Case { 60.0, 0.5 }, Case { 144.0, 0.5 }, Case { 60.0, 0.01 } })
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz for " << c.framesFor << " s");
        Recorder view;
        double clock = 1000.0;
        view.setClock ([&clock] { return clock; });
        std::vector<double> tickTimes;
        const auto record = [&] (size_t before)
        {
            for (size_t i = before; i < view.ticks.size(); ++i)
                tickTimes.push_back (clock);
        };

        // Frames and the backup beat on one time line, then the beat alone for 1 s.
        const double beat = vx::AnimatedComponent::backupIntervalMs / 1000.0;
        const double framesEnd = 1000.0 + c.framesFor, end = framesEnd + 1.0;
        std::vector<std::pair<double, bool>> events; // (time, is a frame)
        for (int i = 0; 1000.0 + i / c.hz < framesEnd; ++i)
            events.emplace_back (1000.0 + i / c.hz, true);
        for (int k = 1; 1000.0 + k * beat < end; ++k)
            events.emplace_back (1000.0 + k * beat, false);
        std::stable_sort (events.begin(), events.end());

        size_t framesTicked = 0;
        for (const auto& [t, isFrame] : events)
        {
            clock = t;
            const auto before = view.ticks.size();
            if (isFrame)
            {
                view.frameArrived (t);
                framesTicked = view.ticks.size();
            }
            else
            {
                view.backupTimerFired();
                if (t < framesEnd)
                    EXPECT_EQ (view.ticks.size(), before) << "a backup tick while frames arrive, at " << t - 1000.0;
            }
            record (before);
        }

        ASSERT_GT (framesTicked, 0u);
        const double lastTicked = tickTimes[framesTicked - 1];
        ASSERT_GT (tickTimes.size(), framesTicked) << "the backup never took over";
        const double firstBackup = tickTimes[framesTicked];
        EXPECT_GT (firstBackup - lastTicked, vx::AnimatedComponent::backupAfterSeconds);
        EXPECT_LE (firstBackup - lastTicked, vx::AnimatedComponent::backupAfterSeconds + beat + 1e-9);
        for (size_t i = framesTicked; i < view.ticks.size(); ++i)
            EXPECT_EQ (view.ticks[i], vx::AnimatedComponent::backupTickSeconds) << i;
        for (size_t i = framesTicked + 1; i < tickTimes.size(); ++i)
            EXPECT_NEAR (tickTimes[i] - tickTimes[i - 1], beat, 1e-9) << "a beat without a tick";
        EXPECT_NEAR ((double) (tickTimes.size() - framesTicked), (end - firstBackup) / beat, 1.0);
        EXPECT_EQ (view.getLastFrameClock(), lastTicked) << "the backup never moves the stored times";
    }
}

TEST_F (FakeClock, BackwardsTimestampTicksZero)
{
    frameAt (1000.0);
    frameAt (999.5);
    ASSERT_EQ (view.ticks.size(), 2u);
    EXPECT_EQ (view.ticks[1], 0.0);
    EXPECT_EQ (view.getLastFrameTime(), 999.5);
}

TEST_F (FakeClock, BackupTicksBeforeTheFirstFrame)
{
    view.backupTimerFired();
    ASSERT_EQ (view.ticks.size(), 1u);
    EXPECT_EQ (view.ticks[0], 1.0 / 30.0);
}

TEST (AnimatedComponent, FramesAndBackupTicksAllocateNothing)
{
    struct Counter : vx::AnimatedComponent
    {
        int ticks = 0;
        void tick (double) override { ++ticks; }
    } view;

    double now = 50.0;
    view.setClock ([&now] { return now; });

    vorltest::AllocationCounter allocations;
    for (int i = 0; i < 100; ++i)
    {
        now += 1.0 / 60.0;
        view.frameArrived (now);
        view.backupTimerFired();
    }
    now += 1.0;
    view.backupTimerFired();

    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_EQ (view.ticks, 101);
}

TEST (AnimatedComponent, UnitFromHeightOrOverride)
{
    Recorder view;
    view.setSize (200, 96);
    EXPECT_FLOAT_EQ (view.unit(), 2.0f);
    view.setUnitOverride (3.5f);
    EXPECT_FLOAT_EQ (view.unit(), 3.5f);
    view.setUnitOverride (0.0f);
    EXPECT_FLOAT_EQ (view.unit(), 2.0f);
}

TEST (AnimatedComponent, DefaultTickRepaints)
{
    // Records the repaints that reach the component (JUCE hands every repaint of a visible
    // component to its cached image first).
    struct Repaints : juce::CachedComponentImage
    {
        int whole = 0, parts = 0;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++whole; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++parts; return true; }
        void releaseResources() override {}
    };

    vx::AnimatedComponent view;
    view.setSize (10, 10);
    view.setVisible (true);
    auto* repaints = new Repaints();
    view.setCachedComponentImage (repaints); // owned by the view
    repaints->whole = repaints->parts = 0;

    view.tick (0.1);
    EXPECT_EQ (repaints->whole, 1) << "the whole component";
    EXPECT_EQ (repaints->parts, 0);
}

TEST (AnimatedComponent, BackupTimerTicksWithoutADisplay)
{
    Recorder view;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_GE (view.ticks.size(), 2u);
    for (auto dt : view.ticks)
        EXPECT_EQ (dt, 1.0 / 30.0);
    EXPECT_EQ (view.getLastFrameTime(), 0.0) << "an off-screen component receives no vertical blanks";
}

TEST (AnimatedComponent, VisibleComponentTicksOnVerticalBlanks)
{
    Recorder view;
    view.setSize (120, 96);
    view.setOpaque (true);
    view.addToDesktop (0);
    view.setVisible (true);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);

    EXPECT_GT (view.getLastFrameTime(), 0.0) << "no vertical blank arrived";
    EXPECT_GE (view.ticks.size(), 10u);
    // While blanks arrive, ticks measure real frame intervals, none longer than 0.1 s.
    for (auto dt : view.ticks)
    {
        EXPECT_GE (dt, 0.0);
        EXPECT_LE (dt, 0.1);
    }

    view.removeFromDesktop();
}

//==============================================================================
// The shared clock that the views' backup timers, the knobs' polls and the editor's refresh
// run on.

namespace
{
// Runs the message loop until the counter reaches a number of calls (or 3 s have gone by).
void pumpUntil (const int& counter, int calls)
{
    for (int i = 0; i < 150 && counter < calls; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

TEST (SharedClock, EveryTimerRunsOnOneBeat)
{
    int fast = 0, slow = 0;
    {
        std::vector<std::unique_ptr<Recorder>> views;
        for (int i = 0; i < 12; ++i)
            views.push_back (std::make_unique<Recorder>());
        vx::ClockedTimer everyBeat ([&] { ++fast; }), everyOtherBeat ([&] { ++slow; });
        everyBeat.startTimer (33);
        everyOtherBeat.startTimer (66);

        EXPECT_EQ (vx::ClockedTimer::getNumTimersRunning(), 14);
        EXPECT_EQ (vx::ClockedTimer::getNumClockTimersRunning(), 1) << "one JUCE timer for all of them";
        EXPECT_EQ (everyOtherBeat.getTimerInterval(), 66);
        for (auto& view : views)
            EXPECT_TRUE (view->getBackupTimer().isTimerRunning());

        pumpUntil (fast, 12);
        EXPECT_GE (fast, 12);
        EXPECT_NEAR (slow, fast / 2, 1) << "a 66 ms timer runs on every other beat";
        for (auto& view : views)
            EXPECT_GE (view->ticks.size(), 11u) << "each view's backup function runs on every beat";
    }
    EXPECT_EQ (vx::ClockedTimer::getNumTimersRunning(), 0);
    EXPECT_EQ (vx::ClockedTimer::getNumClockTimersRunning(), 0) << "the clock stops when nothing runs on it";
}

TEST (SharedClock, ACallbackMayStopAndDeleteTimersOfTheSameBeat)
{
    // In the order they start: beats counts the beats, first stops itself and deletes second
    // (due in the same beat, after it), third must go on once a beat.
    int beats = 0, firstCalls = 0, secondCalls = 0, thirdCalls = 0;
    vx::ClockedTimer counter ([&] { ++beats; });
    auto first = std::make_unique<vx::ClockedTimer>();
    auto second = std::make_unique<vx::ClockedTimer> ([&] { ++secondCalls; });
    vx::ClockedTimer third ([&] { ++thirdCalls; });
    first->callback = [&]
    {
        ++firstCalls;
        second.reset();
        first->stopTimer();
    };
    counter.startTimer (33);
    first->startTimer (33);
    second->startTimer (33);
    third.startTimer (33);

    pumpUntil (beats, 3);
    EXPECT_GE (beats, 3);
    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (secondCalls, 0);
    EXPECT_EQ (thirdCalls, beats) << "neither skipped nor run twice in a beat";
    EXPECT_FALSE (first->isTimerRunning());
    EXPECT_EQ (vx::ClockedTimer::getNumTimersRunning(), 2);
}

TEST (SharedClock, AFrameRunsTheBeatWhenItIsDue)
{
    int beats = 0;
    vx::ClockedTimer timer ([&] { ++beats; });
    timer.startTimer (33);

    // The message loop does not run, so only frames can beat.
    juce::Thread::sleep (45);
    vx::ClockedTimer::frameArrived();
    EXPECT_EQ (beats, 1) << "a frame 45 ms after the start";
    vx::ClockedTimer::frameArrived();
    EXPECT_EQ (beats, 1) << "the next frame at once";
}
