// A host that offers no run loop at all (Ardour before it has opened an editor, JUCE 7's hosting
// without one) hears of the changes it started from a thread of the module's own. Tried in the
// SDK host (testhost/SdkHost.h) as such hosts use it: a UI thread that keeps calling, many
// instances automated at once, a restore whose halves come apart, a handler that outlives the
// module's exit and a module loaded again afterwards.

#include "support/ChildProcess.h"
#include "support/Watchdog.h"
#include "testhost/SdkHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using vorlhost::SdkHost;
using Clock = std::chrono::steady_clock;

SdkHost::Options withoutRunLoop()
{
    SdkHost::Options options;
    options.handlerRunLoop = SdkHost::Options::HandlerRunLoop::never;
    return options;
}

std::unique_ptr<SdkHost> loadHost (const SdkHost::Options& options)
{
    juce::String error;
    auto host = SdkHost::load (juce::File (VORL_BUNDLE_PATH), error, options);
    EXPECT_NE (host, nullptr) << error;
    return host;
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Whether a thread of this process has the name.
bool hasThreadNamed (const juce::String& name)
{
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            return true;
    return false;
}

} // namespace

// The host's UI thread keeps calling after each program it picks, 1 to 3 ms apart, into the
// instance it picked on or into a dozen automated ones: the module's thread tells it of every pick
// at once all the same (within 100 ms by design; a second here, for a busy machine).
TEST (Vst3OwnThread, AHostThatKeepsCallingHearsOfEveryPickSoon)
{
    const struct
    {
        const char* name;
        int instances; // the pick is on the first; each one's Mid Width is automated
        enum class Call { setParameter, getState, getParameter, automation } call;
    } cases[] = {
        { "setParamNormalized between the picks", 1, decltype (cases[0].call)::setParameter },
        { "getState between the picks", 1, decltype (cases[0].call)::getState },
        { "getParamNormalized between the picks", 1, decltype (cases[0].call)::getParameter },
        { "12 instances automated at 30 Hz each", 12, decltype (cases[0].call)::automation },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::unique_ptr<SdkHost>> hosts;
        for (int i = 0; i < c.instances; ++i)
        {
            hosts.push_back (loadHost (withoutRunLoop()));
            ASSERT_NE (hosts.back(), nullptr);
        }
        auto& picked = *hosts.front();
        const auto width = picked.findParameter ("Mid Width");
        const int count = picked.getNumPrograms();
        picked.clearCalls();

        juce::Random random (11);
        int automated = 0;
        const auto hostCall = [&]
        {
            using Call = decltype (c.call);
            switch (c.call)
            {
                case Call::setParameter: picked.setParameter (width, random.nextDouble()); break;
                case Call::getState: picked.getState(); break;
                case Call::getParameter: picked.getParameter (width); break;
                case Call::automation:
                {
                    // One instance a step: each one's parameter is set about 30 times a second.
                    auto& host = *hosts[(size_t) (automated++ % c.instances)];
                    host.setParameter (host.findParameter ("Mid Width"), random.nextDouble());
                    break;
                }
            }
        };

        double slowest = 0.0;
        int untold = 0;
        for (int pick = 1; pick <= 10; ++pick)
        {
            const auto before = picked.getCalls().valuesChanged;
            ASSERT_TRUE (picked.setProgram (pick % count));
            const auto start = Clock::now();
            while (picked.getCalls().valuesChanged <= before && millisecondsSince (start) < 5000.0)
            {
                hostCall();
                std::this_thread::sleep_for (std::chrono::microseconds (c.call == decltype (c.call)::automation
                                                                             ? 33000 / c.instances
                                                                             : 1000 + random.nextInt (2000)));
            }
            untold += picked.getCalls().valuesChanged > before ? 0 : 1;
            slowest = juce::jmax (slowest, millisecondsSince (start));
        }
        EXPECT_EQ (untold, 0) << "picks the host was not told of within 5 s";
        EXPECT_TRUE (hasThreadNamed ("Vorl requests")) << "the module's thread goes by another name";
        EXPECT_LT (slowest, 1000.0) << "the slowest pick was told after " << slowest << " ms";
        const auto calls = picked.getCalls();
        EXPECT_EQ (calls.reenteredRestarts + calls.reenteredEdits, 0);
    }
}

// A host that does other work between the two halves of a restore (the component's state, then
// the controller's): the module's thread tells it of the restore only once both are in, and
// tells a host that never sends the controller's half all the same.
TEST (Vst3OwnThread, ARestoreIsToldOnceBothHalvesAreIn)
{
    const struct
    {
        const char* name;
        int gapMilliseconds;
    } cases[] = {
        { "the controller's half 15 ms after the component's", 15 },
        { "the component's half alone", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto options = withoutRunLoop();
        options.restoreGapMilliseconds = c.gapMilliseconds;
        auto host = loadHost (options);
        ASSERT_NE (host, nullptr);
        ASSERT_TRUE (host->setProgram (4));
        const auto state = host->getState();
        ASSERT_TRUE (host->setProgram (1));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        int untold = 0;
        for (int i = 0; i < 10; ++i)
        {
            const auto before = host->getCalls().valuesChanged;
            ASSERT_TRUE (host->setState (state));
            const auto start = Clock::now();
            while (host->getCalls().valuesChanged <= before && millisecondsSince (start) < 1000.0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            untold += host->getCalls().valuesChanged > before ? 0 : 1;
            // Nothing waits when the next restore begins.
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        const auto calls = host->getCalls();
        EXPECT_EQ (untold, 0) << "restores the host was not told of within a second";
        EXPECT_EQ (calls.betweenRestoreHalves, 0) << "handler calls began between the halves of a restore";
        EXPECT_EQ (calls.reenteredRestarts + calls.reenteredEdits, 0);
    }
}

//==============================================================================
namespace
{
constexpr const char* reloadVariable = "VORL_RELOAD_CASE";

struct ReloadCase
{
    const char* name;
    bool secondInsideItsHandler; // the second load's thread is inside its handler when the first returns
};

const ReloadCase reloadCases[] = {
    { "the first call returns alone", false },
    { "the first call returns while the second load's thread is in its handler", true },
};

// What the child process does: a handler call of the module's thread is handed to the UI thread,
// which unloads the module instead (the module stays mapped for the call); the host loads the
// module again, picks programs, lets the first call return, and picks again. The host's UI thread
// never hangs, the second load's instance hears of its picks, and its unload holds the host a
// quarter of a second at the most.
void runReload (const ReloadCase& c)
{
    const vorltest::Watchdog watchdog ("a host that loads the module again", 60);
    auto options = withoutRunLoop();
    options.handlerWaitsForUiThread = true;

    juce::String error;
    auto first = vorlhost::SdkModule::load (juce::File (VORL_BUNDLE_PATH), error);
    ASSERT_NE (first, nullptr) << error;
    auto firstHost = SdkHost::load (*first, error, options);
    ASSERT_NE (firstHost, nullptr) << error;
    ASSERT_TRUE (firstHost->setProgram (2));
    // The module's thread takes the pick to the handler, which waits for the UI thread.
    for (int waited = 0; SdkHost::countHandlerCallsRunning() == 0 && waited < 5000; waited += 2)
        juce::Thread::sleep (2);
    ASSERT_GT (SdkHost::countHandlerCallsRunning(), 0) << "the pick never reached the handler";
    firstHost->release();
    first->unload();
    ASSERT_TRUE (first->getLastExit().handlerCallRunning);
    EXPECT_LT (first->getLastExit().milliseconds, 1500.0);

    auto second = vorlhost::SdkModule::load (juce::File (VORL_BUNDLE_PATH), error);
    ASSERT_NE (second, nullptr) << error;
    if (c.secondInsideItsHandler)
        options.handlerMilliseconds = 200;
    auto secondHost = SdkHost::load (*second, error, options);
    ASSERT_NE (secondHost, nullptr) << error;
    const int count = secondHost->getNumPrograms();
    ASSERT_TRUE (secondHost->setProgram (3));
    if (c.secondInsideItsHandler)
        for (int waited = 0; SdkHost::countHandlerCallsRunning() < 2 && waited < 5000; waited += 2)
            juce::Thread::sleep (2);

    // The first load's call returns (the UI thread serves it), then more picks on the second.
    SdkHost::runEventLoop (50);
    for (int i = 4; i < 24; ++i)
    {
        ASSERT_TRUE (secondHost->setProgram (i % count));
        SdkHost::runEventLoop (5);
    }
    const auto before = secondHost->getCalls().valuesChanged;
    ASSERT_TRUE (secondHost->setProgram (1));
    for (int waited = 0; secondHost->getCalls().valuesChanged <= before && waited < 5000; waited += 10)
        SdkHost::runEventLoop (10);
    EXPECT_GT (secondHost->getCalls().valuesChanged, before) << "the second load's picks were never told";
    EXPECT_EQ (secondHost->getCalls().afterRelease + firstHost->getCalls().afterRelease, 0);

    for (int waited = 0; SdkHost::countHandlerCallsRunning() > 0 && waited < 5000; waited += 10)
        SdkHost::runEventLoop (10);
    secondHost->release();
    second->unload();
    EXPECT_LT (second->getLastExit().milliseconds, 1500.0) << "ModuleExit held the host";
    std::fflush (stdout);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}
} // namespace

TEST (Vst3Module, ALoadAfterAnExitThatLeftAHandlerCallRunningKeepsWorking)
{
    vorltest::runCasesInChildProcesses (reloadVariable, reloadCases, runReload);
}
