#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorltest
{

// The least processor there is: it owns parameters (or a parameter tree) and an editor can be
// made for it, but it processes nothing, has one empty program and stores no state.
class BareProcessor : public juce::AudioProcessor
{
public:
    explicit BareProcessor (juce::String processorName = "BareProcessor") : name (std::move (processorName)) {}

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const juce::String name;
};

} // namespace vorltest
