#pragma once

// What the kit keeps for all editors of a process (typefaces with the glyphs they load, decoded
// pictures and their scaled copies) lives as long as JUCE does, not as long as the process.
//
// A function-local static would outlive JUCE: in a plug-in the module's JUCE shuts down when the
// host releases the last instance, and the static stays until the module or the process goes.
// It is also destroyed after the leak detector's counters of every object it made later than
// itself (a typeface's glyphs, loaded as text is drawn), which then report those objects as
// leaked at exit. The holder here is a juce::DeletedAtShutdown: JUCE deletes it as it shuts
// down (the last juce::ScopedJuceInitialiser_GUI going), while every counter still exists. Used
// after a shutdown (a host that makes a new instance later), it is made afresh.
//
// T must be a type of the using file's anonymous namespace: the holder's instance pointer is then
// private to that file and to the binary it is built into (the test programs and the plug-in
// module each have their own, as each has its own JUCE).

#include <juce_events/juce_events.h>

namespace vx
{

template <typename T>
class SharedCache final : private juce::DeletedAtShutdown
{
public:
    // The process's T, made on first use. Callers on more than one thread guard what they do
    // with it themselves; making and deleting the holder is guarded here.
    static T& get()
    {
        const juce::SpinLock::ScopedLockType lock (guard());
        auto*& holder = current();
        if (holder == nullptr)
            holder = new SharedCache();
        return holder->value;
    }

    // Whether the T exists now (false before first use and after JUCE has shut down).
    static bool exists()
    {
        const juce::SpinLock::ScopedLockType lock (guard());
        return current() != nullptr;
    }

private:
    SharedCache() = default;

    ~SharedCache() override
    {
        const juce::SpinLock::ScopedLockType lock (guard());
        current() = nullptr;
    }

    static SharedCache*& current()
    {
        static SharedCache* holder = nullptr;
        return holder;
    }

    static juce::SpinLock& guard()
    {
        static juce::SpinLock lock;
        return lock;
    }

    T value {};

    JUCE_DECLARE_NON_COPYABLE (SharedCache)
};

} // namespace vx
