#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vorltest
{

// Every ranged parameter of a processor, in index order.
inline std::vector<juce::RangedAudioParameter*> rangedParameters (juce::AudioProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> list;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            list.push_back (ranged);
    return list;
}

// Runs the message loop of the calling (message) thread for a while, so that posted messages
// such as a state restore's continuation are delivered.
inline void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Counts the change messages a broadcaster delivers while it lives.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

} // namespace vorltest
