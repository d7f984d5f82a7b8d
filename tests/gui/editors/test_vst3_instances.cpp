// Instances and copies of the module side by side in one host process: the module shows the host
// nothing but its entry points, two copies of it loaded from two folders keep to themselves, and
// one instance going leaves the editor of another working.

#include "SdkHostClicks.h"

#include "support/ChildProcess.h"
#include "support/ImageProbes.h"
#include "support/TempFolder.h"
#include "testhost/SdkHost.h"
#include "testhost/XScreen.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorlhost::SdkHost;

juce::File moduleOf (const juce::File& bundle)
{
    for (const auto& folder : bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.so"))
            return file;
    return {};
}

// The names of the symbols that a shared object defines in its dynamic symbol table.
std::set<std::string> definedDynamicSymbols (const juce::File& sharedObject)
{
    juce::MemoryBlock bytes;
    if (! sharedObject.loadFileAsData (bytes) || bytes.getSize() < sizeof (Elf64_Ehdr))
        return {};
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (data);
    if (std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64
        || header->e_shoff + (size_t) header->e_shnum * sizeof (Elf64_Shdr) > size)
        return {};

    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (data + header->e_shoff);
    std::set<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i)
    {
        const auto& table = sections[i];
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= header->e_shnum
            || table.sh_offset + table.sh_size > size)
            continue;
        const auto& strings = sections[table.sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (data + table.sh_offset);
        for (size_t s = 0; s < table.sh_size / sizeof (Elf64_Sym); ++s)
            if (symbols[s].st_shndx != SHN_UNDEF && symbols[s].st_name != 0 && symbols[s].st_name < strings.sh_size)
                names.insert (data + strings.sh_offset + symbols[s].st_name);
    }
    return names;
}

// The module defines the VST3 entry points for Linux and nothing else: none of its code or data
// can take the place of a host's or of another module's.
TEST (Vst3Module, ExportsOnlyItsEntryPoints)
{
    const auto module = moduleOf (juce::File (VORL_BUNDLE_PATH));
    ASSERT_TRUE (module.existsAsFile());
    const auto exported = definedDynamicSymbols (module);
    const std::set<std::string> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ (exported, entryPoints) << exported.size() << " symbols exported";
}

//==============================================================================
constexpr const char* copiesVariable = "VORL_TWO_MODULE_COPIES";

struct CopiesCase
{
    const char* name;
    bool firstGlobal; // the first copy loaded with RTLD_GLOBAL, as some hosts load their modules
};

const CopiesCase copiesCases[] = {
    { "both local", false },
    { "first global", true },
};

// The shared object that holds the code or data at an address.
juce::String objectHolding (const void* address)
{
    Dl_info info {};
    if (address == nullptr || dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return juce::File (info.dli_fname).getLinkedTarget().getFullPathName();
}

// What the child process does: two copies of the bundle from two folders in one process, each
// with its own factory, audio and editor, the editors opened and closed in turn.
void runTwoCopies (const CopiesCase& c)
{
    const vorltest::TempFolder first ("vorl-copy"), second ("vorl-copy");
    ASSERT_TRUE (first.isValid() && second.isValid());
    const juce::File bundle (VORL_BUNDLE_PATH);
    const juce::File bundles[] = { first.get().getChildFile (bundle.getFileName()), second.get().getChildFile (bundle.getFileName()) };

    std::unique_ptr<SdkHost> hosts[2];
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE ("copy " + juce::String (i + 1));
        ASSERT_TRUE (bundle.copyDirectoryTo (bundles[i]));
        const auto module = moduleOf (bundles[i]).getLinkedTarget().getFullPathName();
        void* handle = dlopen (module.toRawUTF8(), RTLD_NOW | (i == 0 && c.firstGlobal ? RTLD_GLOBAL : RTLD_LOCAL));
        ASSERT_NE (handle, nullptr) << dlerror();

        juce::String error;
        hosts[i] = SdkHost::load (bundles[i], error);
        ASSERT_NE (hosts[i], nullptr) << error;

        using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        ASSERT_EQ (objectHolding (reinterpret_cast<void*> (getFactory)), module);
        auto* factory = getFactory();
        ASSERT_NE (factory, nullptr);
        EXPECT_EQ (objectHolding (*reinterpret_cast<void**> (factory)), module) << "the factory is another copy's";
        factory->release();
    }

    for (auto& host : hosts)
        EXPECT_TRUE (host->processAudio (20));

    juce::String error;
    for (const int order : { 0, 1 })
    {
        SCOPED_TRACE (order == 0 ? "first copy's editor first" : "second copy's editor first");
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_TRUE (hosts[(i + order) % 2]->openView ({ 40 * i, 40 * i }, error)) << error;
            hosts[0]->runEventLoop (200);
        }
        for (auto& host : hosts)
            EXPECT_TRUE (host->processAudio (20));
        hosts[0]->runEventLoop (300);
        for (int i = 0; i < 2; ++i)
        {
            hosts[(i + order) % 2]->closeView();
            hosts[0]->runEventLoop (200);
        }
    }
    for (auto& host : hosts)
        EXPECT_TRUE (host->processAudio (20));
    hosts[0].reset();
    hosts[1].reset();
}

TEST (Vst3Module, TwoCopiesInOneProcessKeepToThemselves)
{
    vorltest::runCasesInChildProcesses (copiesVariable, copiesCases, runTwoCopies);
}

//==============================================================================
// The IDs of this process's threads.
std::set<std::string> threadIds()
{
    std::set<std::string> ids;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.insert (task.getFileName().toStdString());
    return ids;
}

constexpr const char* unloadVariable = "VORL_UNLOAD_CASE";

struct UnloadCase
{
    const char* name;
    enum class Editor { never, openedAndClosed, openAtRemoval } editor;
    bool fromWorker; // the program changes come from a worker thread
    bool removedInsideRestart = false; // the host lets go of the instance inside restartComponent
    // Whether the host's component handler offers its run loop too (JUCE 8's hosting), or a view's
    // frame alone does (the plug-in then calls from a thread of its own while no view is attached).
    SdkHost::Options::HandlerRunLoop handlerRunLoop = SdkHost::Options::HandlerRunLoop::always;
    // A handler call off the UI thread hands itself to that thread and waits; otherwise it waits
    // for the host's lock.
    bool handlerWaitsForUiThread = true;
    // The host holds its lock while it removes the plug-in and unloads the module.
    bool unloadsHoldingItsLock = false;
};

using Loop = SdkHost::Options::HandlerRunLoop;
const UnloadCase unloadCases[] = {
    { "no editor", UnloadCase::Editor::never, false },
    { "no editor, worker thread", UnloadCase::Editor::never, true },
    { "no editor, no run loop", UnloadCase::Editor::never, false, false, Loop::never },
    { "no editor, no run loop, worker thread", UnloadCase::Editor::never, true, false, Loop::never },
    { "no editor, no run loop, the handler waits for the host's lock", UnloadCase::Editor::never, false, false, Loop::never, false },
    { "no editor, no run loop, unloaded holding the lock the handler waits for", UnloadCase::Editor::never, false, false, Loop::never, false, true },
    { "editor opened and closed, no run loop", UnloadCase::Editor::openedAndClosed, false, false, Loop::never },
    { "editor opened and closed", UnloadCase::Editor::openedAndClosed, false },
    { "editor open at removal", UnloadCase::Editor::openAtRemoval, false },
    { "editor open at removal, worker thread", UnloadCase::Editor::openAtRemoval, true },
    { "editor open, removed inside restartComponent", UnloadCase::Editor::openAtRemoval, false, true },
};

// The threads of this process that started since `before`.
std::set<std::string> threadsSince (const std::set<std::string>& before)
{
    std::set<std::string> started;
    for (const auto& id : threadIds())
        if (before.count (id) == 0)
            started.insert (id);
    return started;
}

// What the child process does: a host that removes the plug-in right after a burst of program
// changes and unloads its module, its handler slow and waiting for the host's UI thread or its
// lock. What the module guarantees, whatever the handler does:
// - no handler call begins after the host let go of the handler, and none off the host's UI
//   thread or during one of its calls where the host offers a run loop;
// - ModuleExit holds the host a quarter of a second at the most (checked here with a wide margin);
// - the module is gone after dlclose unless a handler call was running when ModuleExit began (a
//   call handed to the very thread that unloads, or waiting for the lock that thread holds): the
//   module then stays mapped for the call to return into;
// - once those calls have returned, no thread of the module is left.
void runUnload (const UnloadCase& c)
{
    const auto before = threadIds();
    juce::String error;
    auto module = vorlhost::SdkModule::load (juce::File (VORL_BUNDLE_PATH), error);
    ASSERT_NE (module, nullptr) << error;

    SdkHost::Options options;
    options.handlerWaitsForUiThread = c.handlerWaitsForUiThread;
    options.handlerMilliseconds = 20;
    options.handlerRunLoop = c.handlerRunLoop;
    std::unique_ptr<SdkHost> host;
    bool removing = false;
    if (c.removedInsideRestart)
        options.duringRestart = [&]
        {
            if (removing)
                host->release();
        };
    host = SdkHost::load (*module, error, options);
    ASSERT_NE (host, nullptr) << error;
    EXPECT_TRUE (host->processAudio (10));
    if (c.editor != UnloadCase::Editor::never)
    {
        ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
        host->runEventLoop (200);
    }
    if (c.editor == UnloadCase::Editor::openedAndClosed)
    {
        host->closeView();
        host->runEventLoop (100);
    }

    const int count = host->getNumPrograms();
    if (c.removedInsideRestart)
    {
        removing = true;
        host->setProgram (3);
        for (int i = 0; i < 500 && host->isViewOpen(); ++i)
            host->runEventLoop (10);
        ASSERT_FALSE (host->isViewOpen()) << "the plug-in never asked the host to read its values";
    }
    const auto changes = [&]
    {
        for (int i = 1; i <= 30; ++i)
        {
            host->setProgram (i % count);
            juce::Thread::sleep (3);
        }
    };
    if (c.removedInsideRestart)
    {
    }
    else if (c.fromWorker)
    {
        std::thread worker (changes);
        for (int i = 0; i < 40; ++i)
            host->runEventLoop (5);
        worker.join();
    }
    else
    {
        changes();
    }

    bool unloaded = false;
    const auto removeAndUnload = [&]
    {
        host->release();
        unloaded = module->unload();
    };
    if (c.unloadsHoldingItsLock)
        host->whileLocked (removeAndUnload);
    else
        removeAndUnload();
    const auto exit = module->getLastExit();
    EXPECT_LT (exit.milliseconds, 1500.0) << "ModuleExit held the host";
    if (! exit.handlerCallRunning)
        EXPECT_TRUE (unloaded) << "the module is still mapped after dlclose, with no handler call running at its exit";

    // The host's UI thread goes on, serving whatever was handed to it.
    host->runEventLoop (300);
    const auto calls = host->getCalls();
    EXPECT_EQ (calls.afterRelease, 0) << "a handler call began after the host let go of the handler";
    if (c.handlerRunLoop != Loop::never)
        EXPECT_EQ (calls.offUiThread, 0) << "the handler was called off the host's UI thread";
    EXPECT_EQ (SdkHost::countRegisteredHandlers(), 0) << "handlers of the module are left with the host's run loop";
    EXPECT_EQ (calls.reenteredRestarts + calls.reenteredEdits, 0);
    // (The module's own thread begins a call once no host call into the instance runs, but the
    // host's next call may begin before the handler is reached.)
    if (! c.fromWorker && c.handlerRunLoop != Loop::never)
        EXPECT_EQ (calls.duringHostCalls, 0) << "a handler call began during one of the host's calls";
    host.reset();

    // A thread's end is seen in /proc a moment after it returns.
    auto left = threadsSince (before);
    for (int waited = 0; ! left.empty() && waited < 10000; waited += 20)
    {
        juce::Thread::sleep (20);
        left = threadsSince (before);
    }
    EXPECT_TRUE (left.empty()) << left.size() << " threads started while the module was loaded are still running";
    std::printf ("ModuleExit %.1f ms, a handler call running at it: %s, unmapped: %s\n", exit.milliseconds,
                 exit.handlerCallRunning ? "yes" : "no", unloaded ? "yes" : "no");
    std::fflush (stdout);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}

TEST (Vst3Module, UnloadsWhileTheHostsHandlerIsBusy)
{
    vorltest::runCasesInChildProcesses (unloadVariable, unloadCases, runUnload);
}

//==============================================================================
// The threads of this process with the given name.
int countThreadsNamed (const juce::String& name)
{
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        count += task.getChildFile ("comm").loadFileAsString().trim() == name ? 1 : 0;
    return count;
}

// Two instances with their editors open on the host's run loop, as in a DAW with the plug-in on
// two tracks; one is deleted, with its editor open or closed first, whichever was opened first,
// in a host with one run loop object and in one whose every view's frame has its own (over one
// table of handlers, taking back what was registered through a frame when its window goes). The first one's
// editor still animates with its audio, paints and takes clicks, and JUCE's timer thread runs.
TEST (Vst3Instances, RemovingOneLeavesTheOtherEditorWorking)
{
    const auto nextButton = editortest::nextProgramButtonCentre();
    ASSERT_NE (nextButton, juce::Point<int>());

    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    if (! screen->hasPointerControl())
        GTEST_SKIP() << "the display has no XTEST extension";

    const struct
    {
        const char* name;
        bool closedFirst, removedOpenedFirst, loopPerView;
    } cases[] = {
        { "one loop, its editor open", false, false, false },
        { "one loop, its editor closed first", true, false, false },
        { "one loop, its editor opened first and closed first", true, true, false },
        { "a loop per view, its editor open", false, false, true },
        { "a loop per view, its editor closed first", true, false, true },
        { "a loop per view, its editor opened first", false, true, true },
        { "a loop per view, its editor opened first and closed first", true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool closedFirst = c.closedFirst;
        const juce::File bundle (VORL_BUNDLE_PATH);
        SdkHost::Options options;
        options.runLoopPerView = c.loopPerView;
        auto kept = SdkHost::load (bundle, error, options);
        auto removed = SdkHost::load (bundle, error, options);
        ASSERT_TRUE (kept != nullptr && removed != nullptr) << error;
        const juce::Point<int> below (0, editortest::designSize().y + 10);
        if (c.removedOpenedFirst)
            ASSERT_TRUE (removed->openView (below, error)) << error;
        ASSERT_TRUE (kept->openView ({ 0, 0 }, error)) << error;
        const auto area = kept->getViewScreenBounds();
        if (! c.removedOpenedFirst)
            ASSERT_TRUE (removed->openView (below, error)) << error;
        for (auto* host : { kept.get(), removed.get() })
            ASSERT_TRUE (host->processAudio (40));
        kept->runEventLoop (300);
        const auto timerThreads = countThreadsNamed ("JUCE Timer");

        if (closedFirst)
        {
            removed->closeView();
            kept->runEventLoop (200);
        }
        removed.reset();
        kept->runEventLoop (300);

        // The views follow the audio: two pictures a while apart differ.
        screen->movePointer (screen->getScreenArea().getBottomRight() - juce::Point<int> (1, 1));
        EXPECT_TRUE (editortest::editorMovesWithAudio (*kept, *screen)) << "the editor stands still";
        EXPECT_GE (countThreadsNamed ("JUCE Timer"), timerThreads);

        // A click on the preset bar's next button steps the program, which the host hears of.
        kept->clearCalls();
        ASSERT_TRUE (editortest::clickThroughHost (*kept, *screen, area.getPosition() + nextButton));
        const auto calls = kept->getCalls();
        EXPECT_GT (calls.begins, 0) << "the click did nothing";
        const auto count = kept->getNumPrograms();
        EXPECT_NEAR (kept->getParameter (kept->getProgramParameter()), 1.0 / (count - 1), 1.0e-6);
        screen->movePointer (screen->getScreenArea().getBottomRight() - juce::Point<int> (1, 1));
    }
}

} // namespace
