// Two copies of the module (one bundle copied to two folders) in one host process, their editors
// opened and their instances gone in the orders a project meets, each copy unloaded or kept: the
// host's X error handler, which like a desktop host's counts as fatal any error that reaches it,
// gets every error of the host's own connection exactly once and none of the plug-ins'
// connections, nothing calls round between the copies, and once a copy's module is unloaded no
// handler of it is installed or reachable and its code is gone from the process.
//
// The host here is written for this test on the VST3 SDK's interfaces: unlike the suites' shared
// host, it unloads a module (ModuleExit, then dlclose) once its last instance is gone. Every case
// runs in a process of its own under a watchdog: a handler that calls round ends nothing.

#include "support/TempFolder.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Xlib comes last: its macros would clash with JUCE's and GoogleTest's names.
#include <X11/Xlib.h>

namespace
{

using namespace Steinberg;

bool sameIid (const TUID a, const FUID& b)
{
    return std::memcmp (a, b.toTUID(), sizeof (TUID)) == 0;
}

//==============================================================================
// The host's own X connection, through the libX11 that JUCE loads too (one per process, and so
// one process-wide error handler).
struct HostX
{
    HostX()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        load ("XOpenDisplay", openDisplay);
        load ("XCloseDisplay", closeDisplay);
        load ("XSetErrorHandler", setErrorHandler);
        load ("XGetWindowAttributes", getWindowAttributes);
        load ("XSync", sync);
        load ("XDefaultRootWindow", rootWindow);
        load ("XCreateSimpleWindow", createSimpleWindow);
        load ("XMapWindow", mapWindow);
        load ("XDestroyWindow", destroyWindow);
        load ("XResizeWindow", resizeWindow);
        load ("XInternAtom", internAtom);
        if (openDisplay != nullptr)
            display = openDisplay (nullptr);
        // JUCE 7.0.5 looks these up without making them (a bare server has none).
        if (display != nullptr)
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                internAtom (display, name, False);
    }

    ~HostX()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            dlclose (library);
    }

    template <typename Fn>
    void load (const char* name, Fn& fn)
    {
        fn = reinterpret_cast<Fn> (dlsym (library, name));
    }

    // A request of the host's own that fails: the attributes of a window that does not exist
    // (the top of the resource-id space), then the wait for every answer.
    void err()
    {
        XWindowAttributes attributes {};
        getWindowAttributes (display, (Window) 0x1ffffffe, &attributes);
        sync (display, False);
    }

    // The handler installed now (Xlib tells it only by replacing it).
    XErrorHandler installedHandler()
    {
        const auto current = setErrorHandler (nullptr);
        setErrorHandler (current);
        return current;
    }

    void* library = nullptr;
    Display* display = nullptr;
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype (&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype (&::XSync) sync = nullptr;
    decltype (&::XDefaultRootWindow) rootWindow = nullptr;
    decltype (&::XCreateSimpleWindow) createSimpleWindow = nullptr;
    decltype (&::XMapWindow) mapWindow = nullptr;
    decltype (&::XDestroyWindow) destroyWindow = nullptr;
    decltype (&::XResizeWindow) resizeWindow = nullptr;
    decltype (&::XInternAtom) internAtom = nullptr;
};

// The host's handler, as a desktop host's: every error that reaches it is fatal there; here it is
// counted, by whether it came from the host's own connection.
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
// The host's run loop, one for the process as a DAW's UI thread has.
class RunLoop final : public Linux::IRunLoop
{
public:
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (this);
        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.first == handler; }),
                        handlers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        timers.push_back ({ handler, (int) milliseconds, juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    void run (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        do
        {
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back ({ h.second, POLLIN, 0 });
            poll (fds.data(), (nfds_t) fds.size(), 5);
            for (const auto& ready : fds)
                if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    for (const auto& h : std::vector<std::pair<Linux::IEventHandler*, int>> (handlers))
                        if (h.second == ready.fd)
                            h.first->onFDIsSet (ready.fd);
            const auto now = juce::Time::getMillisecondCounter();
            for (size_t i = 0; i < timers.size(); ++i)
                if (timers[i].due <= now)
                {
                    timers[i].due = now + (juce::uint32) timers[i].interval;
                    timers[i].handler->onTimer();
                }
        } while (juce::Time::getMillisecondCounter() < end);
    }

    static RunLoop& get()
    {
        static RunLoop loop;
        return loop;
    }

private:
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    struct Timer
    {
        Linux::ITimerHandler* handler;
        int interval;
        juce::uint32 due;
    };
    std::vector<Timer> timers;
};

//==============================================================================
// The text of this process's memory map.
std::string memoryMap()
{
    return juce::File ("/proc/self/maps").loadFileAsString().toStdString();
}

// One copy of the module, loaded from its own folder as a host loads a bundle, and unloaded as a
// host unloads it once it no longer needs it.
struct ModuleCopy
{
    explicit ModuleCopy (juce::String path) : file (std::move (path)) {}
    ~ModuleCopy() { unload(); }

    bool load (juce::String& error)
    {
        handle = dlopen (file.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return false;
        }
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (PLUGIN_API*) ();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (handle) || (factory = getFactory()) == nullptr)
        {
            error = "no working ModuleEntry and GetPluginFactory";
            return false;
        }
        return true;
    }

    void unload()
    {
        if (factory != nullptr)
            factory->release();
        factory = nullptr;
        if (handle != nullptr)
        {
            using Exit = bool (*)();
            if (auto exit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit")))
                exit();
            dlclose (handle);
        }
        handle = nullptr;
    }

    bool isLoaded() const { return handle != nullptr; }
    bool isMapped() const { return memoryMap().find (file.toStdString()) != std::string::npos; }

    const juce::String file;
    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
};

// An instance of a copy: its component and edit controller, connected, and its editor in a
// window of the host's own when it has one.
struct Instance : public Vst::IHostApplication,
                  public Vst::IComponentHandler,
                  public IPlugFrame
{
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, Vst::IHostApplication::iid))
            *obj = static_cast<Vst::IHostApplication*> (this);
        else if (sameIid (iid, Vst::IComponentHandler::iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (sameIid (iid, IPlugFrame::iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (sameIid (iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (&RunLoop::get());
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        std::memset (name, 0, sizeof (Vst::String128));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    tresult PLUGIN_API resizeView (IPlugView* requester, ViewRect* size) override
    {
        if (requester != view || size == nullptr)
            return kInvalidArgument;
        x.resizeWindow (x.display, window, (unsigned) size->getWidth(), (unsigned) size->getHeight());
        view->onSize (size);
        return kResultTrue;
    }

    Instance (ModuleCopy& m, HostX& hostX) : copy (m), x (hostX) {}

    bool create()
    {
        auto* factory = copy.factory;
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (static_cast<Vst::IHostApplication*> (this)) != kResultOk)
            return false;
        TUID controllerId {};
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller == nullptr || controller->initialize (static_cast<Vst::IHostApplication*> (this)) != kResultOk)
            return false;
        controller->setComponentHandler (this);
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
        return true;
    }

    bool openEditor (int position)
    {
        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return false;
        view->setFrame (this);
        ViewRect size {};
        if (view->getSize (&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
            size = ViewRect (0, 0, 400, 300);
        window = x.createSimpleWindow (x.display, x.rootWindow (x.display), 30 * position, 30 * position,
                                       (unsigned) size.getWidth(), (unsigned) size.getHeight(), 0, 0, 0);
        x.mapWindow (x.display, window);
        x.sync (x.display, False);
        return view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultOk;
    }

    // The host's window goes first when asked, as some hosts have it: the editor's window, inside
    // it, goes with it, and what the plug-in then asks about that window fails on its connection.
    void closeEditor (bool hostWindowFirst)
    {
        if (hostWindowFirst && window != 0)
        {
            x.destroyWindow (x.display, window);
            x.sync (x.display, False);
            window = 0;
        }
        if (view != nullptr)
        {
            view->removed();
            view->setFrame (nullptr);
            view->release();
            view = nullptr;
        }
        if (window != 0)
            x.destroyWindow (x.display, window);
        x.sync (x.display, False);
        window = 0;
    }

    virtual ~Instance()
    {
        closeEditor (false);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    ModuleCopy& copy;
    HostX& x;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
    Window window = 0;
};

//==============================================================================
juce::File moduleOf (const juce::File& bundle)
{
    for (const auto& folder : bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.so"))
            return file;
    return {};
}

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
    HostX x;
    if (x.display == nullptr || x.setErrorHandler == nullptr)
        GTEST_SKIP() << "no X display";
    hostDisplay = x.display;
    x.setErrorHandler (hostHandler);
    XErrorHandler hostsHandler = hostHandler;

    const vorltest::TempFolder folders[] = { vorltest::TempFolder ("vorl-copy"), vorltest::TempFolder ("vorl-copy") };
    const juce::File bundle (VORL_BUNDLE_PATH);
    std::unique_ptr<ModuleCopy> copies[2];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (folders[i].isValid());
        const auto target = folders[i].get().getChildFile (bundle.getFileName());
        ASSERT_TRUE (bundle.copyDirectoryTo (target));
        copies[i] = std::make_unique<ModuleCopy> (moduleOf (target).getLinkedTarget().getFullPathName());
    }
    std::vector<std::unique_ptr<Instance>> instances[2];
    int windows = 0;
    int expectedHostErrors = 0;

    const auto runLoop = [] (int milliseconds) { RunLoop::get().run (milliseconds); };
    const auto addInstance = [&] (int i, bool withEditor)
    {
        juce::String error;
        if (! copies[i]->isLoaded())
            ASSERT_TRUE (copies[i]->load (error)) << error;
        auto instance = std::make_unique<Instance> (*copies[i], x);
        ASSERT_TRUE (instance->create()) << "the module makes no instance";
        if (withEditor)
            ASSERT_TRUE (instance->openEditor (++windows)) << "the editor does not open";
        instances[i].push_back (std::move (instance));
        runLoop (300);
    };
    const auto removeAll = [&] (int i)
    {
        for (auto& instance : instances[i])
        {
            instance->closeEditor (i == 0);
            runLoop (100);
        }
        instances[i].clear();
        runLoop (100);
    };
    const auto unload = [&] (int i)
    {
        ASSERT_TRUE (instances[i].empty());
        copies[i]->unload();
        EXPECT_FALSE (copies[i]->isMapped()) << "copy " << (i == 0 ? "A" : "B") << " is still mapped after dlclose";
        EXPECT_EQ (x.installedHandler(), hostsHandler) << "the host's handler is no longer the one installed";
    };
    const auto hostErrs = [&]
    {
        x.err();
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
                underLaterHandler = x.setErrorHandler (laterHandler);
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
        if (copies[i]->isLoaded())
            unload (i);
    }
    EXPECT_EQ (x.installedHandler(), hostsHandler) << "the host's handler is no longer the one installed";
    hostErrs();
    if (hostsHandler == laterHandler)
        EXPECT_EQ (laterHandlerCalls.load(), hostErrors.load()) << "the host's later handler got errors not its own";
    EXPECT_EQ (pluginErrors.load(), 0) << "errors of the plug-ins' connections reached the host's handler";
}

// This test binary run again for one case, in a process of its own whose output goes to a file.
struct ChildCase
{
    ChildCase (const char* testName, int index, const juce::File& output)
    {
        std::vector<std::string> environment { std::string (caseVariable) + "=" + std::to_string (index) };
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back (*entry);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back (entry.data());
        envp.push_back (nullptr);

        std::string filter = std::string ("--gtest_filter=") + testName;
        std::string program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        char* argv[] = { program.data(), filter.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    // Whether it has ended (status then holds its wait status).
    bool poll()
    {
        if (pid != 0 && ! ended && waitpid (pid, &status, WNOHANG) == pid)
            ended = true;
        return ended;
    }

    void kill()
    {
        if (pid != 0 && ! ended)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
    }

    pid_t pid = 0;
    bool ended = false;
    int status = 0;
};

TEST (XErrorsOfCopies, TheHostsHandlerGetsItsOwnErrorsOnceInEveryOrder)
{
    constexpr const char* testName = "XErrorsOfCopies.TheHostsHandlerGetsItsOwnErrorsOnceInEveryOrder";
    if (const char* inChild = std::getenv (caseVariable); inChild != nullptr)
    {
        const auto index = std::atoi (inChild);
        ASSERT_TRUE (index >= 0 && index < (int) std::size (cases));
        return runCase (cases[index]);
    }

    // The cases side by side, each in its own process (a few seconds each; a busy machine gets two
    // minutes).
    const vorltest::TempFolder outputs ("vorl-x-errors");
    ASSERT_TRUE (outputs.isValid());
    std::vector<std::unique_ptr<ChildCase>> children;
    for (int i = 0; i < (int) std::size (cases); ++i)
        children.push_back (std::make_unique<ChildCase> (testName, i, outputs.get().getChildFile (juce::String (i))));
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    for (bool allEnded = false; ! allEnded && juce::Time::getMillisecondCounter() < deadline;)
    {
        allEnded = true;
        for (auto& child : children)
            allEnded = child->poll() && allEnded;
        juce::Thread::sleep (20);
    }

    for (int i = 0; i < (int) children.size(); ++i)
    {
        auto& child = *children[(size_t) i];
        SCOPED_TRACE (cases[i].name);
        ASSERT_NE (child.pid, 0) << "the process did not start";
        const bool ended = child.poll();
        child.kill();
        const auto output = outputs.get().getChildFile (juce::String (i)).loadFileAsString();
        EXPECT_TRUE (ended) << "the process did not end (a handler calling round?)\n" << output;
        if (ended)
        {
            EXPECT_FALSE (WIFSIGNALED (child.status)) << "ended by signal " << WTERMSIG (child.status) << "\n" << output;
            EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0) << output;
        }
    }
}

} // namespace
