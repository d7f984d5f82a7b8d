#pragma once

// A host written on the VST3 SDK's interfaces alone, not on JUCE's hosting: it loads the module,
// creates the component and its edit controller, connects them and talks to them the way a DAW
// does. It is stricter than JUCE's hosting where that hides faults that hosts meet:
//
// - Its own calls come back to back, as fast as the caller makes them, and they may come from a
//   worker thread as well as from its UI thread (the thread that loaded it), as some hosts make
//   them against the VST3 rule. The view and the event loop belong to the UI thread.
// - It restores a state as hosts do: the component's state, then the controller's from the same
//   bytes (setComponentState), holding its lock around both.
// - Like a host guarding its own model, it holds a lock of its own around every call it makes
//   into the plug-in (program changes, parameter changes, state), and its component handler takes
//   that lock too. A handler call made from inside one of the host's calls (on the host's thread,
//   while it holds the lock) would deadlock such a host: it is counted as a re-entry and answered
//   at once instead. Calls from other threads wait for the lock, as they would in such a host.
// - Its view frame offers the host's run loop (IRunLoop): once the plug-in's view is attached,
//   the plug-in's messages and timers run on the host's thread, inside runEventLoop. By default
//   its host context and component handler offer the same loop without a view, as JUCE 8's
//   hosting does (Options::handlerRunLoop). As in a
//   DAW, one loop serves the views of every instance in the process, and runEventLoop of any
//   instance runs it.
// - It sizes the view as a host that imposes its window's size does: onSize with the size it
//   chooses, without asking checkSizeConstraint first.
// - It shows the plug-in's values as a DAW's generic controls do, from a copy of its own: read
//   once at the start, read again whole after a restore and whenever the plug-in asks
//   (restartComponent with kParamValuesChanged, answered inside the handler), and set from the
//   processor's output parameter changes after every block, which it also hands on to the
//   controller. A program change through the program parameter it does not read back.
// - Optionally (Options): each view's frame hands out a run loop object of its own over the
//   process's one table of handlers, which unregisters by handler and takes back whatever was
//   registered through a frame when the frame goes; a handler that, called off the UI thread,
//   hands the call to the UI thread and waits for it; a slow handler; a window that goes before
//   the view is told; a module loaded on its own and unloaded with dlclose (SdkModule); and the
//   ways real hosts take what the plug-in tells them: where they offer their run loop, how they
//   take the processor's reported values, a program pick sent with the next block too, copies of
//   every automatable value sent back after a restore.
//
// Needs an X display for the view.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vorlhost
{

// A module loaded by itself, as a host that unloads plug-ins loads it: dlopen, ModuleEntry and
// GetPluginFactory; unload() releases the factory, calls ModuleExit and dlclose.
class SdkModule
{
public:
    static std::unique_ptr<SdkModule> load (const juce::File& bundle, juce::String& error);
    ~SdkModule() { unload(); }

    // True when the module is gone from the process (no mapping of its file is left).
    bool unload();
    bool isMapped() const;
    // What the last unload() saw of ModuleExit: how long it took, and whether a call of a host's
    // component handler (any instance's, on any thread) was running when it began.
    struct Exit
    {
        double milliseconds = 0.0;
        bool handlerCallRunning = false;
    };
    Exit getLastExit() const noexcept { return lastExit; }
    const juce::String& getPath() const noexcept { return path; }
    void* getFactory() const noexcept { return factory; } // the IPluginFactory

private:
    SdkModule() = default;
    juce::String path;
    void* handle = nullptr;
    void* factory = nullptr;
    Exit lastExit;
};

class SdkHost
{
public:
    struct Options
    {
        // Each view's frame gives its own IRunLoop object over the process's one table.
        bool runLoopPerView = false;
        // Whether the host's context and component handler offer its run loop too, without a
        // view: always (JUCE 8's hosting), only once a view of the instance has been opened
        // (Ardour 7), or never (JUCE 7's hosting, Qtractor: a view's frame alone offers it).
        enum class HandlerRunLoop { always, onceAViewWasOpened, never };
        HandlerRunLoop handlerRunLoop = HandlerRunLoop::always;
        // How the host takes the values the processor reports with its blocks (its output
        // parameter changes): shown and handed to the controller after each block (the
        // default); kept and handed to the controller only when handBackReports() is called, its
        // shown values following restartComponent alone (JUCE's hosting, whose 60 Hz timer hands
        // them back after later calls of its own); or into a copy of the host's own, silently,
        // where restartComponent (kParamValuesChanged) compares the controller's values with that
        // copy and shows only those that differ (Ardour 7).
        enum class Reports { shownAndHandedBack, handedBackLate, intoSilentCopy };
        Reports reports = Reports::shownAndHandedBack;
        // A program picked through the program parameter goes with the next block too (Ardour 7).
        bool programInNextBlock = false;
        // The host keeps a copy of every parameter that can be automated beside the state it saves
        // (six decimals, stepped values truncated to whole normalised values) and sets it through
        // the controller and with the next block after restoring the state (Qtractor).
        bool restoresAutomatableCopies = false;
        // A handler call off the UI thread is handed to the UI thread (served by runEventLoop)
        // and waited for; otherwise it waits for the host's lock.
        bool handlerWaitsForUiThread = false;
        // Every handler call takes this long.
        int handlerMilliseconds = 0;
        // A restore gives the controller its state this long after the component, without holding
        // the host's lock in between (a host doing other work between the two); -1: never (a host
        // that restores the component alone).
        int restoreGapMilliseconds = 0;
        // Runs inside restartComponent (on the thread that answers it), as a host that removes
        // the plug-in there.
        std::function<void()> duringRestart;
        // Closing or detaching the view destroys the host's window first and tells the view
        // (removed) after, as some hosts do: the plug-in's window inside goes with the host's, and
        // what the plug-in then asks about it fails on the plug-in's own X connection.
        bool windowGoesBeforeView = false;
    };

    // Loads the bundle's module (once per process) and makes one instance. Null with a reason.
    static std::unique_ptr<SdkHost> load (const juce::File& bundle, juce::String& error);
    static std::unique_ptr<SdkHost> load (const juce::File& bundle, juce::String& error, const Options& options);
    // An instance from a module loaded by itself; the host must be gone before the module goes.
    static std::unique_ptr<SdkHost> load (SdkModule& module, juce::String& error, const Options& options);
    ~SdkHost();

    // Lets go of the instance as a host removing the plug-in does: the view (closeView), the
    // handler (setComponentHandler (nullptr)), terminate and release, on this thread. Afterwards
    // no handler call may begin; handlerCallsAfterRelease counts those that did.
    void release();

    // What the plug-in has called on the host's component handler.
    struct HandlerCalls
    {
        int restarts = 0, begins = 0, performs = 0, ends = 0;
        int valuesChanged = 0; // restarts asking the host to read every parameter value
        int dirties = 0;       // IComponentHandler2::setDirty: the saved state changed
        // Calls made while the host's own call was still running on its thread (each one a
        // deadlock in a host that locks its handlers).
        int reenteredRestarts = 0, reenteredEdits = 0;
        // Calls made on another thread than the host's UI thread.
        int offUiThread = 0;
        // Calls that began while one of the host's calls into the plug-in was running on any
        // thread, and calls that began after release().
        int duringHostCalls = 0, afterRelease = 0;
        // Calls that began between the component's and the controller's half of a restore made
        // with Options::restoreGapMilliseconds.
        int betweenRestoreHalves = 0;
    };
    HandlerCalls getCalls() const;
    void clearCalls();

    // Parameters by the controller's own description.
    unsigned int findParameter (const juce::String& title) const; // kNoParamId when there is none
    unsigned int getProgramParameter() const;                      // kNoParamId when there is none
    int getNumPrograms() const;
    int getProgramParameterFlags() const; // its ParameterInfo flags, 0 when there is none
    static constexpr int canAutomateFlag = 1 << 0, isProgramChangeFlag = 1 << 15; // ParameterInfo's
    double getParameter (unsigned int id) const;
    // The value the host shows, from its own copy (see above).
    double getShownValue (unsigned int id) const;
    // The titles of the parameters whose shown value differs from the controller's.
    juce::StringArray findStaleShownValues() const;

    // Runs this holding the host's lock, as a host that guards its model while it removes a
    // plug-in and unloads its module: the handler calls of other threads wait for it.
    void whileLocked (const std::function<void()>& action);

    // Host calls, each made holding the host's lock, from any thread.
    bool setParameter (unsigned int id, double normalised);
    bool setProgram (int index); // the program parameter, through setParamNormalized
    juce::MemoryBlock getState();
    bool setState (const juce::MemoryBlock& state); // the component's state, then the controller's

    // The plug-in's view, attached to a window of the host's own at the given screen position.
    bool openView (juce::Point<int> screenPosition, juce::String& error);
    void closeView();
    // The view goes from its window (removed) and the window closes, but the host keeps the view
    // and attaches it again at the next openView.
    void detachView();
    bool isViewOpen() const noexcept;
    // The window takes the size and the view is told so (IPlugView::onSize), unasked.
    bool setViewSize (int width, int height);
    juce::Rectangle<int> getViewScreenBounds() const;
    // The size the view reports (IPlugView::getSize).
    juce::Rectangle<int> getViewSize() const;
    // The host's scale for the view's contents (IPlugViewContentScaleSupport), as a HiDPI host or
    // one with a UI scale of its own sets it; false when the view does not support it.
    bool setViewContentScale (float scale);
    // The size the view would take for a size the host proposes (IPlugView::checkSizeConstraint).
    juce::Rectangle<int> checkViewSize (int width, int height);
    // The colour of the host's window where the view does not cover it.
    static juce::Colour windowColour() { return juce::Colour (0xffff00ff); }

    // Runs the host's event loop: the run loop's file descriptors and timers, on this thread.
    // The process has one loop, so it needs no instance, and runs while none is left too.
    static void runEventLoop (int milliseconds);

    // Processes blocks of stereo noise on this thread, the first time after setting the
    // component up and activating it as hosts do. True when every block is processed and the
    // output is finite and not silent.
    bool processAudio (int numBlocks);

    // A host's parameter change for the next processed block: as hosts pass on their automation
    // and the edits of their own controls to the processor.
    struct ParameterChange
    {
        unsigned int id;
        double normalised;
    };
    // Processes one block as processAudio does, with these changes (at most 256) at its start;
    // true when it is processed and its output is finite. Nothing is allocated here from the
    // second block on.
    bool processAudio (const std::vector<ParameterChange>& changes);
    // A process call without audio, as hosts make one to pass on parameter changes alone.
    bool flushParameters (const std::vector<ParameterChange>& changes);
    // Whether the blocks tell the processor that the host's transport is playing (their process
    // context); false at first.
    void setPlaying (bool playing);
    // With Reports::handedBackLate: hands the latest reported value of each parameter since the
    // last call to the controller (setParamNormalized, holding the host's lock). Any thread.
    void handBackReports();

    // The most handler calls of one kind that one callback of the host's run loop made since the
    // last call (a callback that makes one per request made meanwhile keeps the host's UI thread).
    static int takeMostCallsInOneCallback();
    // The longest single callback of the host's run loop (one onFDIsSet or onTimer), in
    // milliseconds, since the last call.
    static double takeLongestCallback();
    // The calls of component handlers (any instance's) that run now, on any thread.
    static int countHandlerCallsRunning();
    // The event handlers and timers registered with the host's run loop now.
    static int countRegisteredHandlers();

    struct Impl;

private:
    SdkHost();
    static std::unique_ptr<SdkHost> loadFrom (void* factory, juce::String& error, const Options& options);
    std::unique_ptr<Impl> impl;
};

} // namespace vorlhost
