// The module in a host written on the VST3 SDK alone (testhost/SdkHost.h), stricter than JUCE's
// hosting: the host holds a lock of its own around each of its calls and its component handler
// takes that lock too, its view runs on the host's own run loop, and it sizes the view without
// asking checkSizeConstraint.

#include "SdkHostClicks.h"

#include "framework/editor/EditorBase.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/ComponentStates.h"
#include "support/ImageProbes.h"
#include "support/ProcessorHelpers.h"
#include "support/Watchdog.h"
#include "testhost/SdkHost.h"
#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

using editortest::loadSdkHost;
using vorlhost::SdkHost;
using vorltest::Watchdog;

// Runs the host's event loop until the plug-in has asked it to read its values again (which it
// does on the host's run loop where the host offers one, and from a thread of its own in a host
// that offers none), then a while longer.
int waitForValuesChanged (SdkHost& host)
{
    const auto count = [&host] { return host.getCalls().valuesChanged; };
    for (int waited = 0; count() == 0 && waited < 5000; waited += 10)
        host.runEventLoop (10);
    host.runEventLoop (50); // and nothing more follows
    return count();
}

// The kinds of host as the plug-in meets them without a view or with one: the host's run loop
// through the view's frame, through its component handler without a view (JUCE 8's hosting), or
// no run loop at all (JUCE 7's hosting, Ardour before it has opened an editor). Only the last is
// called from another thread than the host's UI thread.
struct HostKind
{
    const char* name;
    bool withView;
    SdkHost::Options::HandlerRunLoop handlerRunLoop;
    bool onUiThread() const { return withView || handlerRunLoop == SdkHost::Options::HandlerRunLoop::always; }

    std::unique_ptr<SdkHost> load() const
    {
        SdkHost::Options options;
        options.handlerRunLoop = handlerRunLoop;
        return loadSdkHost (options);
    }
};

const HostKind hostKinds[] = {
    { "view attached to the host's run loop", true, SdkHost::Options::HandlerRunLoop::never },
    { "no view, a run loop from the component handler", false, SdkHost::Options::HandlerRunLoop::always },
    { "no view, no run loop", false, SdkHost::Options::HandlerRunLoop::never },
};

// The host's engine runs two blocks and its loop a while: what the plug-in reports reaches the
// host's controls.
void letHostCatchUp (SdkHost& host)
{
    host.runEventLoop (30);
    EXPECT_TRUE (host.processAudio (2));
    host.runEventLoop (30);
}

// Runs the calls on the host's UI thread (this one), or on a worker thread while this one goes on
// running the host's event loop.
void makeCalls (SdkHost& host, bool fromWorker, const std::function<void()>& calls)
{
    if (! fromWorker)
    {
        calls();
        return;
    }
    std::atomic<bool> finished { false };
    std::thread worker ([&] { calls(); finished = true; });
    while (! finished)
        host.runEventLoop (5);
    worker.join();
}

const char* const checkedParameters[] = { "Mid Width", "Low/Mid", "High Mute", "Mid Width Mod Shape", "Output" };

// A host's own calls (program changes through the program parameter, a parameter change, a state
// restore), each made holding the host's lock: the plug-in never calls the host's handler from
// inside them, with its view attached to the host's run loop, with a run loop the host offers
// without a view, or with none. It asks the host once, after the call, to read its values. The
// controller holds the program's values, and so do the host's controls.
TEST (Vst3SdkHost, HostCallsNeverCallBackIntoTheHostFromInside)
{
    halvane::HalvaneProcessor reference;

    for (const auto& kind : hostKinds)
    {
        SCOPED_TRACE (kind.name);
        const bool withView = kind.withView;
        auto host = kind.load();
        ASSERT_NE (host, nullptr);
        ASSERT_GT (host->getNumPrograms(), 5);

        if (withView)
        {
            juce::String error;
            ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
        }
        host->clearCalls();

        for (const int program : { 2, 1, 5 })
        {
            SCOPED_TRACE ("program " + juce::String (program));
            ASSERT_TRUE (host->setProgram (program));
            const auto during = host->getCalls();
            EXPECT_EQ (during.reenteredRestarts, 0);
            EXPECT_EQ (during.reenteredEdits, 0);

            EXPECT_EQ (waitForValuesChanged (*host), 1);
            letHostCatchUp (*host);
            const auto after = host->getCalls();
            EXPECT_EQ (after.reenteredRestarts + after.reenteredEdits, 0);
            EXPECT_EQ (after.begins + after.performs + after.ends, 0) << "the program's values were announced as edits";
            EXPECT_EQ (after.duringHostCalls, 0);
            if (kind.onUiThread())
                EXPECT_EQ (after.offUiThread, 0);
            EXPECT_EQ (host->findStaleShownValues().joinIntoString (", ").toStdString(), "") << "the host shows other values than the plug-in's";

            reference.setCurrentProgram (program);
            for (const auto* name : checkedParameters)
            {
                const auto id = host->findParameter (name);
                auto* parameter = vorltest::parameterNamed (reference, name);
                ASSERT_NE (parameter, nullptr) << name;
                EXPECT_NEAR (host->getParameter (id), parameter->getValue(), 1.0e-6) << name;
            }
            host->clearCalls();
        }

        // A parameter the host sets, and a state it restores.
        const auto width = host->findParameter ("Mid Width");
        ASSERT_TRUE (host->setParameter (width, 0.25));
        host->runEventLoop (50);
        const auto state = host->getState();
        ASSERT_GT (state.getSize(), 0u);
        ASSERT_TRUE (host->setParameter (width, 0.75));
        ASSERT_TRUE (host->setState (state));
        host->runEventLoop (100);

        const auto calls = host->getCalls();
        EXPECT_EQ (calls.reenteredRestarts, 0);
        EXPECT_EQ (calls.reenteredEdits, 0);
        EXPECT_EQ (calls.begins + calls.performs + calls.ends, 0);
        EXPECT_NEAR (host->getParameter (width), 0.25, 1.0e-6) << "the controller does not hold the restored value";
    }
}

// Program changes as hosts make them, back to back with no gap, from the host's UI thread or from a
// worker thread, in each kind of host: every call completes, none calls back into the host from
// inside, and afterwards the host is asked (on its UI thread, by its run loop, where it offers
// one) to read the values; they are the last program's.
TEST (Vst3SdkHost, ProgramChangesBackToBackFromAnyThreadAllComplete)
{
    halvane::HalvaneProcessor reference;
    for (const auto& kind : hostKinds)
    for (const bool fromWorker : { false, true })
    {
        const struct
        {
            const char* name;
            bool withView, fromWorker;
        } c { kind.name, kind.withView, fromWorker };
        SCOPED_TRACE (c.name);
        SCOPED_TRACE (fromWorker ? "worker thread" : "UI thread");
        auto host = kind.load();
        ASSERT_NE (host, nullptr);
        const int count = host->getNumPrograms();
        ASSERT_GT (count, 5);
        if (c.withView)
        {
            juce::String error;
            ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
        }
        host->clearCalls();

        constexpr int changes = 100;
        std::atomic<int> refused { 0 };
        {
            const Watchdog watchdog (c.name, 120);
            makeCalls (*host, c.fromWorker, [&]
            {
                for (int i = 1; i <= changes; ++i)
                    refused += host->setProgram (i % count) ? 0 : 1;
            });
            EXPECT_GE (waitForValuesChanged (*host), 1);
            letHostCatchUp (*host);
        }

        const auto calls = host->getCalls();
        EXPECT_EQ (refused.load(), 0);
        EXPECT_EQ (calls.reenteredRestarts + calls.reenteredEdits, 0);
        EXPECT_EQ (calls.begins + calls.performs + calls.ends, 0) << "the programs' values were announced as edits";
        if (kind.onUiThread())
            EXPECT_EQ (calls.offUiThread, 0) << "the host was called on another thread than its run loop's";
        EXPECT_EQ (host->findStaleShownValues().joinIntoString (", ").toStdString(), "") << "the host shows other values than the plug-in's";

        const int last = changes % count;
        reference.setCurrentProgram (last);
        EXPECT_NEAR (host->getParameter (host->getProgramParameter()), (double) last / (count - 1), 1.0e-6);
        for (const auto* name : checkedParameters)
        {
            auto* parameter = vorltest::parameterNamed (reference, name);
            ASSERT_NE (parameter, nullptr) << name;
            EXPECT_NEAR (host->getParameter (host->findParameter (name)), parameter->getValue(), 1.0e-6) << name;
        }
    }
}

// A restore as hosts make it (the component's state, then the controller's from the same bytes,
// under the host's lock), in each kind of host: neither call calls back into the host from inside;
// afterwards the host is asked to read the values, and the controller holds the restored ones,
// which the host shows.
TEST (Vst3SdkHost, ARestoreThroughBothCallsNeverCallsBackFromInside)
{
    for (const auto& kind : hostKinds)
    {
        SCOPED_TRACE (kind.name);
        const bool withView = kind.withView;
        auto host = kind.load();
        ASSERT_NE (host, nullptr);
        if (withView)
        {
            juce::String error;
            ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
        }
        const auto width = host->findParameter ("Mid Width");
        ASSERT_TRUE (host->setParameter (width, 0.25));
        const auto state = host->getState();
        ASSERT_GT (state.getSize(), 0u);

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            SCOPED_TRACE ("restore " + juce::String (attempt + 1));
            ASSERT_TRUE (host->setParameter (width, 0.75));
            host->clearCalls();
            {
                const Watchdog watchdog ("a restore", 60);
                ASSERT_TRUE (host->setState (state));
                EXPECT_EQ (host->getCalls().reenteredRestarts, 0) << "restartComponent from inside the host's call";
                EXPECT_EQ (waitForValuesChanged (*host), 1);
                letHostCatchUp (*host);
            }
            const auto calls = host->getCalls();
            EXPECT_EQ (calls.reenteredRestarts + calls.reenteredEdits, 0);
            EXPECT_EQ (calls.begins + calls.performs + calls.ends, 0);
            EXPECT_EQ (calls.duringHostCalls, 0) << "the host was called during one of its calls";
            if (kind.onUiThread())
                EXPECT_EQ (calls.offUiThread, 0) << "the host was called on another thread than its run loop's";
            EXPECT_NEAR (host->getParameter (width), 0.25, 1.0e-6) << "the controller does not hold the restored value";
            EXPECT_EQ (host->findStaleShownValues().joinIntoString (", ").toStdString(), "");
        }
    }
}

// A host that takes the view from its window and keeps it, to attach it again later: meanwhile it
// still hears of the program changes it makes (with the blocks its engine runs) and shows their
// values; attached again, the view asks it to read every value, and its editor follows the audio.
TEST (Vst3SdkHost, AViewKeptAfterItsRemovalLeavesTheHostInformed)
{
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    auto host = loadSdkHost();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
    ASSERT_TRUE (host->processAudio (4));

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        host->detachView();
        host->runEventLoop (50);
        host->clearCalls();
        for (const int program : { 3, 6 })
        {
            ASSERT_TRUE (host->setProgram (program));
            letHostCatchUp (*host);
            EXPECT_EQ (host->findStaleShownValues().joinIntoString (", ").toStdString(), "") << "program " << program;
        }

        ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
        EXPECT_GE (waitForValuesChanged (*host), 1) << "the view's request never reached the host";
        const auto calls = host->getCalls();
        EXPECT_EQ (calls.offUiThread + calls.duringHostCalls + calls.reenteredRestarts, 0);

        EXPECT_TRUE (editortest::editorMovesWithAudio (*host, *screen)) << "the editor stands still";
        ASSERT_TRUE (host->setProgram (1));
        letHostCatchUp (*host);
    }
}

// A component state whose private-data trailer does not fit inside the blob, or holds other
// private data than the wrapper's, is refused (kResultFalse) with the values kept; the
// component's own state restores with its trailer and without it.
TEST (Vst3SdkHost, AComponentStateWithAForgedPrivateDataTrailerIsRefused)
{
    auto host = loadSdkHost();
    ASSERT_NE (host, nullptr);
    const auto width = host->findParameter ("Mid Width");
    ASSERT_TRUE (host->setParameter (width, 0.25));
    host->runEventLoop (50);
    const auto sound = host->getState();
    ASSERT_GT (vorltest::storedPrivateDataSize (sound), 0u) << "the wrapper wrote no private data";
    ASSERT_TRUE (host->setParameter (width, 0.75));

    for (const auto& [name, state] : vorltest::forgedTrailers (sound))
    {
        EXPECT_FALSE (host->setState (state)) << name;
        host->runEventLoop (20);
        EXPECT_NEAR (host->getParameter (width), 0.75, 1.0e-6) << name;
    }

    for (const auto& state : { vorltest::withoutTrailer (sound), sound })
    {
        ASSERT_TRUE (host->setParameter (width, 0.75));
        EXPECT_TRUE (host->setState (state));
        host->runEventLoop (100);
        EXPECT_NEAR (host->getParameter (width), 0.25, 1.0e-6) << state.getSize() << " bytes";
    }
}

} // namespace

namespace
{
// What the screen shows of an area once the plug-in has finished drawing it: reads that agree
// while the event loop has run for four times the editor's wait before it draws the picture of a
// new size. Until that picture is drawn, the screen shows the old one stretched, unchanged: on a
// busy machine two reads a single wait apart can both fall in that time.
juce::Image settledRead (SdkHost& host, vorlhost::XScreen& screen, juce::Rectangle<int> area)
{
    constexpr int step = tessary::EditorBase::resizeSettleMs, quiet = 4 * step;
    juce::Image previous;
    int unchanged = 0;
    for (int attempt = 0; attempt < 60; ++attempt)
    {
        host.runEventLoop (step);
        auto image = screen.grab (area);
        unchanged = previous.isValid() && vorltest::countDifferences (previous, image) == 0 ? unchanged + step : 0;
        if (unchanged >= quiet)
            return image;
        previous = image;
    }
    return previous;
}

// A window size that the host imposes through IPlugView::onSize alone, wider (as Ardour 7.3 gave
// it) and taller than the 3:2 design: the screen shows the whole editor at the fitted size,
// centred, and the editor's background around it, neither the host's window nor black.
TEST (Vst3SdkHost, AnImposedViewSizeShowsTheWholeEditorCentred)
{
    auto host = loadSdkHost();
    ASSERT_NE (host, nullptr);
    juce::String error;
    ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;

    const auto design = host->getViewSize();
    ASSERT_EQ (design.getWidth() * 2, design.getHeight() * 3) << design.toString();
    // The pointer away from the window, so that nothing is hovered in either read.
    const auto screenArea = screen->getScreenArea();
    screen->movePointer (screenArea.getBottomRight() - juce::Point<int> (1, 1));
    const auto background = juce::Colour (0xff0c0d10); // the editor's window background

    const struct
    {
        const char* name;
        juce::Rectangle<int> imposed, fitted;
    } cases[] = {
        { "wide", { 2110, 842 }, { 423, 0, 1263, 842 } },
        { "tall", { 900, 1000 }, { 0, 200, 900, 600 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (host->setViewSize (c.fitted.getWidth(), c.fitted.getHeight()));
        const auto expected = settledRead (*host, *screen, c.fitted.withZeroOrigin());
        ASSERT_EQ (expected.getBounds(), c.fitted.withZeroOrigin());

        ASSERT_TRUE (host->setViewSize (c.imposed.getWidth(), c.imposed.getHeight()));
        const auto shown = settledRead (*host, *screen, c.imposed.withZeroOrigin()); // clipped to the screen
        EXPECT_EQ (host->getViewSize(), c.imposed.withZeroOrigin()) << "the view took another size";
        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("VORL_SNAPSHOT_DIR", {}); folder.isNotEmpty())
        {
            const auto file = juce::File (folder).getChildFile (juce::String ("sdk-host-") + c.name + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shown, out);
        }
        ASSERT_TRUE (shown.getBounds().contains (c.fitted)) << shown.getBounds().toString();

        const auto inside = shown.getClippedImage (c.fitted);
        EXPECT_LT (vorltest::countDifferences (inside, expected), c.fitted.getWidth() * c.fitted.getHeight() / 200)
            << "the centred area does not show the editor at the fitted size";

        int wrong = 0, checked = 0;
        for (int y = 0; y < shown.getHeight(); y += 5)
            for (int x = 0; x < shown.getWidth(); x += 5)
                if (! c.fitted.expanded (1).contains (x, y)
                    && ! (x >= c.imposed.getWidth() - 25 && y >= c.imposed.getHeight() - 25)) // the corner resizer
                {
                    ++checked;
                    wrong += shown.getPixelAt (x, y) != background ? 1 : 0;
                }
        EXPECT_EQ (wrong, 0) << "of " << checked << " pixels around the editor";
    }
}
} // namespace

namespace
{
// A program the user steps to in the editor (the preset bar's next button, clicked with the
// pointer) is the editor's own edit: the host hears every value as an edit and the program change,
// on its thread, outside any call of its own.
TEST (Vst3SdkHost, AProgramPickedInTheEditorIsToldToTheHost)
{
    const auto nextButton = editortest::nextProgramButtonCentre();
    ASSERT_NE (nextButton, juce::Point<int>());

    auto host = loadSdkHost();
    ASSERT_NE (host, nullptr);
    juce::String error;
    ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    if (! screen->hasPointerControl())
        GTEST_SKIP() << "the display has no XTEST extension";

    host->clearCalls();
    ASSERT_TRUE (editortest::clickThroughHost (*host, *screen, host->getViewScreenBounds().getPosition() + nextButton));

    const auto calls = host->getCalls();
    EXPECT_EQ (calls.reenteredRestarts + calls.reenteredEdits, 0);
    EXPECT_GT (calls.begins, 80);
    EXPECT_EQ (calls.begins, calls.ends);
    EXPECT_GE (calls.performs, calls.begins);
    EXPECT_GE (calls.restarts, 1);
    const auto count = host->getNumPrograms();
    EXPECT_NEAR (host->getParameter (host->getProgramParameter()), 1.0 / (count - 1), 1.0e-6) << "program 1 after Init";
    screen->movePointer ({ 1900, 1190 });
}
} // namespace
