// Two copies of the module (one bundle copied to two folders) in one host process, their editors
// opened and their instances gone in the orders a project meets, each copy unloaded or kept: the
// host's X error handler, which like a desktop host's counts as fatal any error that reaches it,
// gets every error of the host's own connection exactly once and none of the plug-ins'
// connections, nothing calls round between the copies, and once a copy's module is unloaded no
// handler of it is installed or reachable and its code is gone from the process.
//
// The host is the suites' SDK host, each copy's module loaded by itself and unloaded (ModuleExit,
// then dlclose) once its last instance is gone. Every case runs in a process of its own under a
// watchdog: a handler that calls round ends nothing.

#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "testhost/SdkHost.h"
#include "testhost/XErrors.h"
#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Xlib comes last: its macros would clash with JUCE's and GoogleTest's names.
#include <X11/Xlib.h>

namespace
{

using vorlhost::SdkHost;
using vorlhost::SdkModule;

//==============================================================================
// The host's handler, as a desktop host's: every error that reaches it is fatal there; here it is
// counted, by whether it came from the host's own connection (the one its windows are on).
std::atomic<Display*> hostDisplay { nullptr };
std::atomic<int> hostErrors { 0 }, pluginErrors { 0 };

int hostHandler (Display* display, XErrorEvent*)
{
    ++(display == hostDisplay.load() ? hostErrors : pluginErrors);
    return 0;
}

// A handler the host installs later over the one in place and that passes errors on to it, as a
// toolkit's error trap does.
XErrorHandler underLaterHandler = nullptr;
std::atomic<int> laterHandlerCalls { 0 };

int laterHandler (Display* display, XErrorEvent* event)
{
    ++laterHandlerCalls;
    return underLaterHandler != nullptr ? underLaterHandler (display, event) : 0;
}

//==============================================================================
// What a case does, step by step, to copy A (0) or copy B (1). A copy is loaded when it is first
// needed; "goes" removes all of its instances; the host's own connection errs on "hostErr".
enum class Step
{
    editorA,    // a new instance of A with its editor open
    editorB,
    instanceA,  // a new instance of A without an editor
    instanceB,
    goA,        // all of A's instances go (the editors closed, the host's windows gone first)
    goB,        // all of B's instances go (the editors closed first)
    unloadA,    // A's module is unloaded (ModuleExit, dlclose)
    unloadB,
    hostErr,
    hostHandlerOver, // the host installs a handler over the one in place, passing errors on
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

const Case cases[] = {
    { "A goes and comes back while B's editor is open, A kept loaded",
      { Step::editorA, Step::editorB, Step::goA, Step::editorA, Step::hostErr, Step::goB, Step::hostErr } },
    { "A goes and comes back while B's editor is open, A unloaded and loaded again",
      { Step::editorA, Step::editorB, Step::goA, Step::unloadA, Step::hostErr, Step::editorA, Step::hostErr } },
    { "the last opened goes first",
      { Step::editorA, Step::editorB, Step::hostErr, Step::goB, Step::hostErr, Step::goA, Step::hostErr, Step::editorB,
        Step::hostErr } },
    { "the first opened goes first, each unloaded",
      { Step::editorA, Step::editorB, Step::goA, Step::unloadA, Step::hostErr, Step::goB, Step::unloadB, Step::hostErr } },
    { "instances without editors",
      { Step::instanceA, Step::instanceB, Step::hostErr, Step::goA, Step::editorB, Step::instanceA, Step::hostErr } },
    { "two instances of each, closed crosswise",
      { Step::editorA, Step::editorB, Step::editorA, Step::editorB, Step::hostErr, Step::goA, Step::editorA, Step::goB,
        Step::hostErr, Step::editorB, Step::goA, Step::unloadA, Step::hostErr } },
    { "the host installs a handler of its own meanwhile",
      { Step::editorA, Step::editorB, Step::hostHandlerOver, Step::goA, Step::unloadA, Step::hostErr, Step::goB,
        Step::hostErr } },
};

constexpr const char* caseVariable = "VORL_X_ERRORS_OF_COPIES_CASE";

// What the case's own process does; every module is unloaded at the end.
void runCase (const Case& c)
{
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    if (screen == nullptr)
        GTEST_SKIP() << error;
    screen->internWindowManagerAtoms();
    hostDisplay = screen->getDisplay();
    vorlhost::setXErrorHandler<XErrorHandler> (hostHandler);
    XErrorHandler hostsHandler = hostHandler;

    const vorltest::TempFolder folders[] = { vorltest::TempFolder ("vorl-copy"), vorltest::TempFolder ("vorl-copy") };
    const juce::File bundle (VORL_BUNDLE_PATH);
    juce::File bundles[2];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (folders[i].isValid());
        bundles[i] = folders[i].get().getChildFile (bundle.getFileName());
        ASSERT_TRUE (bundle.copyDirectoryTo (bundles[i]));
    }
    std::unique_ptr<SdkModule> modules[2];
    std::vector<std::unique_ptr<SdkHost>> instances[2];
    int windows = 0;
    int expectedHostErrors = 0;

    const auto addInstance = [&] (int i, bool withEditor)
    {
        if (modules[i] == nullptr)
        {
            modules[i] = SdkModule::load (bundles[i], error);
            ASSERT_NE (modules[i], nullptr) << error;
        }
        // A's host window goes before its view is told, as some hosts have it: the editor's
        // window, inside it, goes with it, and what the plug-in then asks about that window fails
        // on its connection.
        SdkHost::Options options;
        options.windowGoesBeforeView = i == 0;
        auto instance = SdkHost::load (*modules[i], error, options);
        ASSERT_NE (instance, nullptr) << error;
        if (withEditor)
        {
            ++windows;
            ASSERT_TRUE (instance->openView ({ 30 * windows, 30 * windows }, error)) << error;
        }
        instances[i].push_back (std::move (instance));
        SdkHost::runEventLoop (300);
    };
    const auto removeAll = [&] (int i)
    {
        for (auto& instance : instances[i])
        {
            instance->closeView();
            SdkHost::runEventLoop (100);
        }
        instances[i].clear();
        SdkHost::runEventLoop (100);
    };
    const auto unload = [&] (int i)
    {
        ASSERT_TRUE (instances[i].empty());
        ASSERT_NE (modules[i], nullptr);
        EXPECT_TRUE (modules[i]->unload()) << "copy " << (i == 0 ? "A" : "B") << " is still mapped after dlclose";
        modules[i].reset();
        EXPECT_EQ (vorlhost::installedXErrorHandler<XErrorHandler>(), hostsHandler)
            << "the host's handler is no longer the one installed";
    };
    const auto hostErrs = [&]
    {
        screen->askAboutVanishedWindow();
        ++expectedHostErrors;
        EXPECT_EQ (hostErrors.load(), expectedHostErrors) << "the host's handler did not get its own error once";
    };

    int stepNumber = 0;
    for (const auto step : c.steps)
    {
        SCOPED_TRACE ("step " + std::to_string (++stepNumber));
        // (What the parent shows of a process that never ends.)
        std::printf ("step %d\n", stepNumber);
        std::fflush (stdout);
        switch (step)
        {
            case Step::editorA:   addInstance (0, true); break;
            case Step::editorB:   addInstance (1, true); break;
            case Step::instanceA: addInstance (0, false); break;
            case Step::instanceB: addInstance (1, false); break;
            case Step::goA:       removeAll (0); break;
            case Step::goB:       removeAll (1); break;
            case Step::unloadA:   unload (0); break;
            case Step::unloadB:   unload (1); break;
            case Step::hostErr:   hostErrs(); break;
            case Step::hostHandlerOver:
                underLaterHandler = vorlhost::setXErrorHandler<XErrorHandler> (laterHandler);
                hostsHandler = laterHandler;
                break;
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_EQ (pluginErrors.load(), 0) << "errors of the plug-ins' connections reached the host's handler";

    // Everything goes; then only the host's handler is left, and no code of either copy.
    for (int i = 0; i < 2; ++i)
    {
        removeAll (i);
        if (modules[i] != nullptr)
            unload (i);
    }
    EXPECT_EQ (vorlhost::installedXErrorHandler<XErrorHandler>(), hostsHandler)
        << "the host's handler is no longer the one installed";
    hostErrs();
    if (hostsHandler == laterHandler)
        EXPECT_EQ (laterHandlerCalls.load(), hostErrors.load()) << "the host's later handler got errors not its own";
    EXPECT_EQ (pluginErrors.load(), 0) << "errors of the plug-ins' connections reached the host's handler";
}

// The cases side by side, each in its own process (a few seconds each; a busy machine gets two
// minutes).
TEST (XErrorsOfCopies, TheHostsHandlerGetsItsOwnErrorsOnceInEveryOrder)
{
    vorltest::runCasesInChildProcesses (caseVariable, cases, runCase, { true, 120000 });
}

} // namespace
