// Lets a batch edit that a host starts on its UI thread run as JUCE's message thread.
//
// On Linux, JUCE's VST3 wrapper services JUCE's messages on a thread of its own until a host
// hands the plug-in a run loop (with an open editor). A host that changes the program without
// one calls the wrapper's program parameter on its UI thread, which is then not JUCE's message
// thread; the wrapper holds every parameter change of the program back and reports it with the
// next processed block, where it lands on top of edits the host made since. While the wrapper's
// thread is stopped and the host's thread is JUCE's message thread, as JUCE itself arranges when
// a host run loop attaches, the wrapper hands every change to the edit controller and the host at
// once, on the host's thread.

// JUCE's message-thread class needs the X11 declarations, which JUCE's GUI module only gives when
// asked for before its first inclusion.
#include <juce_core/system/juce_TargetPlatform.h>
#if JUCE_LINUX || JUCE_BSD
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include "framework/processor/BaseProcessor.h"

#include <mutex>

namespace vorlplugin
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
void runOnCallingThread (const std::function<void()>& work)
{
    // One caller at a time hands the message thread over; a nested call already is on it.
    static std::mutex handOver;
    const std::lock_guard<std::mutex> lock (handOver);

    auto* messageManager = juce::MessageManager::getInstance();
    juce::SharedResourcePointer<juce::MessageThread> wrapperThread;

    // The wrapper's thread is stopped while a host run loop drives JUCE's messages (then that
    // loop's thread is the message thread), and our own reference must not be the only one.
    if (messageManager->isThisTheMessageThread() || ! wrapperThread->isRunning()
        || wrapperThread.getReferenceCount() < 2)
    {
        work();
        return;
    }

    wrapperThread->stop();
    messageManager->setCurrentThreadAsMessageThread();

    struct Restart
    {
        juce::MessageThread& thread;
        ~Restart() { thread.start(); } // makes the wrapper's thread the message thread again
    } restart { *wrapperThread };

    work();
}
} // namespace

void installMessageThreadRunner()
{
    tessary::setMessageThreadRunner (&runOnCallingThread);
}
#else
void installMessageThreadRunner() {}
#endif

} // namespace vorlplugin
