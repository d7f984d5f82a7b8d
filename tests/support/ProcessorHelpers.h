#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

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

// The ranged parameter with the given name; null (and a failure) when there is none.
inline juce::RangedAudioParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : rangedParameters (p))
        if (parameter->getName (1024) == name)
            return parameter;
    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

// The index of the program with the given name; -1 when there is none.
inline int programIndex (juce::AudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == name)
            return i;
    return -1;
}

// A parameter's value in its own units, and a write of one as a host makes it.
inline float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

inline void setPlainValue (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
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
