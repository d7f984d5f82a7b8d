// Processing cost of one instance, as real-time factors (seconds of audio per second of CPU),
// and the cost of the message-thread state operations.

#include "product/processor/HalvaneProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// Sample rate for every prepared processor here, and the divisor that turns block sizes into
// seconds of audio for the "rtf" counter and the play head's advance.
constexpr double sampleRate = 48000.0;

// Reports a host that is always playing, at bpm, from ppq; runProcessBlock moves ppq on after each
// block, so tempo-synced modulators see time pass.
struct BenchPlayHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    double bpm = 128.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        return info;
    }
};

void setPlain (halvane::HalvaneProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// All nine modulators active with mixed shapes, one of them a synced triangle and three envelopes.
void makeHeavy (halvane::HalvaneProcessor& p)
{
    // Each target name is the prefix of its modulator's ids (for example "loPos" + "Depth"); depth
    // alternates 80 and 140, rate runs 0.7, 1.7, … 8.7, and only shape 1 also gets Sync and Div.
    const char* targets[] = { "loPos", "loWid", "loVol", "midPos", "midWid", "midVol", "hiPos", "hiWid", "hiVol" };
    const int shapes[] = { 0, 6, 7, 1, 8, 0, 6, 7, 8 };
    for (int m = 0; m < 9; ++m)
    {
        const juce::String t (targets[m]);
        setPlain (p, t + "Shape", (float) shapes[m]);
        setPlain (p, t + "Depth", m % 2 == 0 ? 80.0f : 140.0f);
        setPlain (p, t + "Rate", 0.7f + (float) m);
        if (shapes[m] == 1)
        {
            setPlain (p, t + "Sync", 1.0f);
            setPlain (p, t + "Div", 10.0f);
        }
    }
    // Moves two base values off their defaults as well, after the modulators are set up.
    setPlain (p, "midWid", 140.0f);
    setPlain (p, "hiPos", 30.0f);
}

void addVaryEverywhere (halvane::HalvaneProcessor& p)
{
    // Only ranged parameters that vary knows (indexOf at least 0) get a vary range of 0.2; all
    // others are left as they were.
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (const int slot = p.vary.indexOf (ranged->getParameterID()); slot >= 0)
                p.vary.setRange (slot, 0.2f);
    p.vary.setRate (4); // "1/16"
}

enum class State { init, heavy, heavyVary, program };

// program: the factory program to load for State::program (1 .. 8), played at 120 bpm.
void runProcessBlock (benchmark::State& state, State kind, int program = 0)
{
    const int blockSize = (int) state.range (0);
    auto processor = std::make_unique<halvane::HalvaneProcessor>();
    BenchPlayHead head;
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    // Only the heavy kinds get a play head, which their synced modulator reads; init runs without
    // one.
    if (kind == State::heavy || kind == State::heavyVary)
    {
        makeHeavy (*processor);
        processor->setPlayHead (&head);
    }
    if (kind == State::heavyVary)
        addVaryEverywhere (*processor);
    if (kind == State::program)
    {
        // The program is loaded before processing starts, and the label shows its name in the
        // results.
        processor->setCurrentProgram (program);
        head.bpm = 120.0;
        processor->setPlayHead (&head);
        state.SetLabel (processor->getProgramName (program).toStdString());
    }

    // The input is seeded noise in [-0.25, 0.25), so every run processes the same samples.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Fresh input each block (a copy costs far less than the block itself).
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, 0, blockSize);
        processor->processBlock (buffer, midi);
        // Advances the play head by one block in beats: 512 samples at 48000 Hz and 128 bpm give
        // 512 / 48000 × 128 / 60 ≈ 0.0228.
        head.ppq += blockSize / sampleRate * head.bpm / 60.0;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // kIsRate divides by the elapsed time, giving seconds of audio per second: 1000 blocks of 512
    // are 10.67 s of audio.
    state.counters["rtf"] = benchmark::Counter ((double) blockSize / sampleRate * (double) state.iterations(),
                                                benchmark::Counter::kIsRate);
    // head is declared after processor, so it is destroyed first; clearing the pointer here keeps
    // the processor from holding it while it is destroyed.
    processor->setPlayHead (nullptr);
}

void ProcessBlockInit (benchmark::State& state) { runProcessBlock (state, State::init); }
void ProcessBlockHeavy (benchmark::State& state) { runProcessBlock (state, State::heavy); }
void ProcessBlockHeavyVary (benchmark::State& state) { runProcessBlock (state, State::heavyVary); }

BENCHMARK (ProcessBlockInit)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (ProcessBlockHeavy)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (ProcessBlockHeavyVary)->Arg (512);

// Every factory program, host playing at 120 bpm.
void ProcessBlockProgram (benchmark::State& state, int program) { runProcessBlock (state, State::program, program); }
// The second argument names the run and the third is passed on as program.
BENCHMARK_CAPTURE (ProcessBlockProgram, 1, 1)->Arg (512);
BENCHMARK_CAPTURE (ProcessBlockProgram, 2, 2)->Arg (512);
BENCHMARK_CAPTURE (ProcessBlockProgram, 3, 3)->Arg (512);
BENCHMARK_CAPTURE (ProcessBlockProgram, 4, 4)->Arg (512);
BENCHMARK_CAPTURE (ProcessBlockProgram, 5, 5)->Arg (512);
BENCHMARK_CAPTURE (ProcessBlockProgram, 6, 6)->Arg (512);
BENCHMARK_CAPTURE (ProcessBlockProgram, 7, 7)->Arg (512);
BENCHMARK_CAPTURE (ProcessBlockProgram, 8, 8)->Arg (512);

void GetStateInformation (benchmark::State& state)
{
    halvane::HalvaneProcessor processor;
    makeHeavy (processor);
    addVaryEverywhere (processor);
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}
BENCHMARK (GetStateInformation);

// The block comes from a separate heavy processor with vary set everywhere, and the same block is
// loaded again in every iteration.
void SetStateInformation (benchmark::State& state)
{
    halvane::HalvaneProcessor source;
    makeHeavy (source);
    addVaryEverywhere (source);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    halvane::HalvaneProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());
}
BENCHMARK (SetStateInformation);

void UndoSnapshotCompare (benchmark::State& state)
{
    halvane::HalvaneProcessor processor;
    makeHeavy (processor);
    // Each iteration takes a fresh snapshot and compares it with this one, taken once before the
    // loop with the same parameter values.
    const auto previous = processor.captureState();
    for (auto _ : state)
    {
        const auto snapshot = processor.captureState();
        benchmark::DoNotOptimize (tessary::BaseProcessor::statesEqual (previous, snapshot));
    }
}
BENCHMARK (UndoSnapshotCompare);

} // namespace

int main (int argc, char** argv)
{
    // JUCE's GUI side is set up before any benchmark runs and lasts until main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
