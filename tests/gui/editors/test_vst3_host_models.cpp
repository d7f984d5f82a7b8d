// The module in the SDK host (testhost/SdkHost.h) modelling the ways real hosts take what the
// plug-in tells them: Ardour's silent copy of the reported values and its run loop that comes with
// its first editor, JUCE's hosting handing reported values back late, Qtractor's copies of every
// automatable parameter sent back over a restored session, and a host whose worker thread keeps
// the plug-in busy while its UI thread serves its loop.

#include "SdkHostClicks.h"

#include "product/processor/HalvaneProcessor.h"
#include "support/ComponentStates.h"
#include "support/ProcessorHelpers.h"
#include "support/Watchdog.h"
#include "testhost/SdkHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace
{

using vorlhost::SdkHost;
using HandlerRunLoop = SdkHost::Options::HandlerRunLoop;

using editortest::loadSdkHost;

// Runs the host's loop until the plug-in has asked it to read its values more often than before.
bool waitForTheHostToRead (SdkHost& host, int before)
{
    for (int waited = 0; host.getCalls().valuesChanged <= before && waited < 5000; waited += 10)
        host.runEventLoop (10);
    host.runEventLoop (30);
    return host.getCalls().valuesChanged > before;
}

// The processor's values as its state holds them, in a processor of the test's own.
void loadProcessorState (SdkHost& host, halvane::HalvaneProcessor& into)
{
    const auto state = vorltest::withoutTrailer (host.getState());
    into.setStateInformation (state.getData(), (int) state.getSize());
}

// Each parameter of the reference (set to a program) against the host's controller and the
// plug-in's processor.
void expectProgramValues (SdkHost& host, int program, const char* where)
{
    SCOPED_TRACE (where);
    halvane::HalvaneProcessor reference, processor;
    reference.setCurrentProgram (program);
    loadProcessorState (host, processor);
    EXPECT_EQ (processor.getCurrentProgram(), program) << "the processor is on another program";
    EXPECT_NEAR (host.getParameter (host.getProgramParameter()), (double) program / (host.getNumPrograms() - 1), 1.0e-6);
    int differing = 0;
    juce::String first;
    for (auto* parameter : vorltest::rangedParameters (reference))
    {
        const auto name = parameter->getName (128);
        const auto id = host.findParameter (name);
        auto* held = vorltest::parameterNamed (processor, name);
        if (held == nullptr || std::abs (held->getValue() - parameter->getValue()) > 1.0e-6
            || std::abs (host.getParameter (id) - parameter->getValue()) > 1.0e-6)
        {
            if (differing++ == 0)
                first = name;
        }
    }
    EXPECT_EQ (differing, 0) << differing << " values are not the program's, " << first << " first";
}

} // namespace

//==============================================================================
// Ardour 7: the values the processor reports with its blocks go into the host's own copy
// silently, its controls (and the values it saves) follow restartComponent alone, which shows only
// what differs from that copy; its lock is held around a program pick, which also goes with the
// next block; and it offers a run loop through its component handler only once it has opened an
// editor. After each program it picks from its own menus its controls show the program's values,
// with the editor never opened, open or opened and closed, the transport stopped or rolling.
TEST (Vst3HostModels, ArdoursControlsShowTheProgramsItPicks)
{
    enum class Editor { never, open, openedAndClosed };
    const struct
    {
        const char* name;
        Editor editor;
    } editors[] = {
        { "editor never opened", Editor::never },
        { "editor open", Editor::open },
        { "editor opened and closed", Editor::openedAndClosed },
    };

    for (const auto& e : editors)
        for (const bool rolling : { false, true })
        {
            SCOPED_TRACE (juce::String (e.name) + (rolling ? ", rolling" : ", stopped"));
            SdkHost::Options options;
            options.handlerRunLoop = HandlerRunLoop::onceAViewWasOpened;
            options.reports = SdkHost::Options::Reports::intoSilentCopy;
            options.programInNextBlock = true;
            auto host = loadSdkHost (options);
            ASSERT_NE (host, nullptr);
            host->setPlaying (rolling);
            ASSERT_TRUE (host->processAudio (2));
            if (e.editor != Editor::never)
            {
                juce::String error;
                ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
            }
            if (e.editor == Editor::openedAndClosed)
            {
                host->closeView();
                host->runEventLoop (50);
            }
            host->clearCalls();

            for (const int program : { 2, 5, 1 })
            {
                SCOPED_TRACE ("program " + juce::String (program));
                const auto before = host->getCalls().valuesChanged;
                ASSERT_TRUE (host->setProgram (program));
                // The engine runs on before the host's UI thread gets back to its loop.
                ASSERT_TRUE (host->processAudio (3));
                EXPECT_TRUE (waitForTheHostToRead (*host, before)) << "the host was never asked to read the values";
                ASSERT_TRUE (host->processAudio (3));
                host->runEventLoop (30);

                EXPECT_EQ (host->findStaleShownValues().joinIntoString (", ").toStdString(), "")
                    << "the host's controls show other values than the plug-in's";
                expectProgramValues (*host, program, "after the pick");
            }
            const auto calls = host->getCalls();
            EXPECT_EQ (calls.reenteredRestarts + calls.reenteredEdits, 0) << "a call from inside the host's pick";
            EXPECT_EQ (calls.duringHostCalls, 0);
            EXPECT_EQ (calls.begins + calls.performs + calls.ends, 0) << "the programs' values were told as edits";
            if (e.editor == Editor::open)
                EXPECT_EQ (calls.offUiThread, 0);
        }
}

//==============================================================================
namespace
{
// A host that hands the processor's reports back late, as JUCE's hosting does, without a view.
std::unique_ptr<SdkHost> loadLateReportsHost()
{
    SdkHost::Options options;
    options.handlerRunLoop = HandlerRunLoop::never;
    options.reports = SdkHost::Options::Reports::handedBackLate;
    return loadSdkHost (options);
}
} // namespace

// Picks 5 to 60 ms apart, with host edits between some of them, while the engine runs blocks and a
// second thread hands whatever the blocks reported back every 40 ms, as JUCE's hosting does: no
// value handed back takes the processor off a later pick, and it ends on the last program with its
// values.
TEST (Vst3HostModels, PicksWithReportsHandedBackLateEndOnTheLastProgram)
{
    auto host = loadLateReportsHost();
    ASSERT_NE (host, nullptr);
    const int count = host->getNumPrograms();

    std::atomic<bool> running { true };
    std::thread engine ([&]
    {
        while (running)
        {
            host->processAudio (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });
    std::thread echoes ([&]
    {
        while (running)
        {
            host->handBackReports();
            std::this_thread::sleep_for (std::chrono::milliseconds (40));
        }
    });

    juce::Random random (7);
    int last = 0, wentBack = 0;
    for (int pick = 0; pick < 80; ++pick)
    {
        last = random.nextInt (count);
        host->setProgram (last);
        if (pick % 7 == 3)
            host->setParameter (host->findParameter ("Mid Width"), random.nextDouble());
        host->runEventLoop (5 + random.nextInt (56));
        halvane::HalvaneProcessor processor;
        loadProcessorState (*host, processor);
        wentBack += processor.getCurrentProgram() != last ? 1 : 0;
    }
    // A pick of the program the processor is on loads nothing: the last one is another.
    last = (last + 1) % count;
    host->setProgram (last);
    host->runEventLoop (100);
    running = false;
    engine.join();
    echoes.join();
    host->handBackReports();
    ASSERT_TRUE (host->processAudio (2));
    host->runEventLoop (30);
    EXPECT_EQ (wentBack, 0) << "picks that went back to another program";
    expectProgramValues (*host, last, "after the picks");
}

//==============================================================================
// Qtractor: a copy of every automatable parameter is kept beside the saved state, stepped ones
// truncated, and sent back through the controller and the next block after the restore. A session
// saved on "Gated Shimmer" with edits comes back on it with every value (the choices apart, which
// such a host truncates to their first entry by its own doing).
TEST (Vst3HostModels, ASessionReloadedByAHostThatSendsItsCopiesBackStaysOnItsProgram)
{
    SdkHost::Options options;
    options.handlerRunLoop = HandlerRunLoop::never;
    options.restoresAutomatableCopies = true;
    auto host = loadSdkHost (options);
    ASSERT_NE (host, nullptr);

    halvane::HalvaneProcessor names;
    const int shimmer = vorltest::programIndex (names, "Gated Shimmer");
    ASSERT_GT (shimmer, 0);
    ASSERT_TRUE (host->setProgram (shimmer));
    ASSERT_TRUE (host->processAudio (2));
    host->runEventLoop (50);
    ASSERT_TRUE (host->setParameter (host->findParameter ("High Volume"), 0.6));
    ASSERT_TRUE (host->setParameter (host->findParameter ("Mid Width"), 0.25));
    ASSERT_TRUE (host->processAudio (2));

    halvane::HalvaneProcessor saved;
    const auto state = host->getState();
    loadProcessorState (*host, saved);

    for (int reload = 0; reload < 2; ++reload)
    {
        SCOPED_TRACE ("reload " + juce::String (reload + 1));
        ASSERT_TRUE (host->setProgram (0));
        ASSERT_TRUE (host->processAudio (2));
        ASSERT_TRUE (host->setState (state));
        ASSERT_TRUE (host->processAudio (3));
        host->runEventLoop (50);

        halvane::HalvaneProcessor restored;
        loadProcessorState (*host, restored);
        EXPECT_EQ (restored.getCurrentProgram(), shimmer);
        EXPECT_EQ (restored.getPresetName(), saved.getPresetName());
        for (auto* parameter : vorltest::rangedParameters (saved))
        {
            if (parameter->getNumSteps() > 2 && parameter->getNumSteps() < 0x7fffffff)
                continue; // a choice: the host's copy truncates it
            const auto name = parameter->getName (128);
            EXPECT_NEAR (vorltest::parameterNamed (restored, name)->getValue(), parameter->getValue(), 1.0e-5) << name;
        }
    }
}

// The program parameter is a program change, but not offered for automation: a block that
// carries it loads nothing, as a host that does not automate it expects.
TEST (Vst3HostModels, TheProgramParameterIsNotOfferedForAutomation)
{
    SdkHost::Options options;
    auto host = loadSdkHost (options);
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getProgramParameterFlags() & SdkHost::canAutomateFlag, 0);
    EXPECT_NE (host->getProgramParameterFlags() & SdkHost::isProgramChangeFlag, 0);

    const auto id = host->getProgramParameter();
    ASSERT_TRUE (host->processAudio ({ { id, 3.0 / (host->getNumPrograms() - 1) } }));
    ASSERT_TRUE (host->processAudio (1));
    host->runEventLoop (30);
    expectProgramValues (*host, 0, "after a block carrying a program");
}

//==============================================================================
// A worker thread of the host picks programs and restores states back to back while its UI thread
// serves its loop and its handler is slow: one callback of the loop makes at most one call of each
// kind, for the requests made before it, and the UI thread gets back to its loop.
TEST (Vst3HostModels, OneCallbackOfTheHostsLoopMakesOneCallOfEachKind)
{
    for (const bool withView : { true, false })
    {
        SCOPED_TRACE (withView ? "view attached" : "a run loop from the component handler");
        SdkHost::Options options;
        options.handlerMilliseconds = 5;
        auto host = loadSdkHost (options);
        ASSERT_NE (host, nullptr);
        if (withView)
        {
            juce::String error;
            ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
        }
        const auto state = host->getState();
        SdkHost::takeMostCallsInOneCallback();

        const vorltest::Watchdog watchdog ("the host's loop beside a busy worker thread", 60);
        // The worker's burst lasts a second by its own clock: JUCE's message queue serves what is
        // posted to it meanwhile (the editor's updates) within the same callback.
        std::atomic<bool> finished { false };
        std::thread worker ([&]
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (1);
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
            {
                if (i % 5 == 4)
                    host->setState (state);
                else
                    host->setProgram (i % host->getNumPrograms());
            }
            finished = true;
        });
        while (! finished)
            host->runEventLoop (10);
        worker.join();
        host->runEventLoop (100);

        EXPECT_LE (SdkHost::takeMostCallsInOneCallback(), 1);
        EXPECT_GT (host->getCalls().valuesChanged, 0);
    }
}
