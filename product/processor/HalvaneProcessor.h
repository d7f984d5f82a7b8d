#pragma once

#include "framework/processor/BaseProcessor.h"
#include "product/processor/MotionEngine.h"
#include "product/processor/ParameterLayout.h"

#include <array>
#include <atomic>

namespace halvane
{

// Values the audio thread publishes for the editor after every block. Index m of the per-target
// arrays is band * 3 + target.
struct LiveState
{
    std::array<std::atomic<float>, 9> live {};
    std::array<std::atomic<float>, 9> modAmount {};
    std::array<std::atomic<float>, 9> modPhase {};
    std::array<std::atomic<float>, 3> bandLevel {};
    std::atomic<float> correlation { 0.0f };
    std::atomic<float> sampleRate { 44100.0f };
};

// Output blocks from the audio thread to the editor: 64 slots (63 usable) of 128 left samples
// followed by 128 right samples. Single producer, single consumer.
struct AnalysisFifo
{
    static constexpr int capacity = 64;
    static constexpr int blockSize = 128;

    juce::AbstractFifo fifo { capacity };
    std::array<std::array<float, blockSize * 2>, capacity> slots {};

    // Producer: copies one block into the next free slot; false (dropped) when none is free.
    bool push (const float* left, const float* right) noexcept;
    // Consumer: copies the oldest waiting block out; false when none waits.
    bool pop (float* destination) noexcept;
    int numWaiting() const noexcept { return fifo.getNumReady(); }
};

class HalvaneProcessor : public tessary::BaseProcessor
{
public:
    static constexpr int numValues = 94;

    HalvaneProcessor();
    ~HalvaneProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // The product's own editor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The engine's settings for the current parameter values.
    EngineSettings buildSettings() const noexcept;

    std::vector<juce::RangedAudioParameter*> getBandParameters (int band, bool withSwitches);
    void resetBand (int band);
    void randomizeBand (int band);

    AnalysisFifo analysisFifo;
    LiveState liveState;

    const MotionEngine& getEngine() const noexcept { return engine; }

private:
    std::array<std::atomic<float>*, numValues> values {};
    MotionEngine engine;
    std::array<float, AnalysisFifo::blockSize> accumL {}, accumR {};
    int accumCount = 0;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvaneProcessor)
};

} // namespace halvane
