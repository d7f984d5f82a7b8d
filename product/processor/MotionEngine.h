#pragma once

#include "framework/processor/Transport.h"

#include <cstdint>

namespace halvane
{

// Settings of one modulator for one block (units already converted by the processor).
struct ModulatorSettings
{
    int shape = 0;          // 0 Sine .. 7 Smooth Random, 8 Envelope
    bool sync = false;
    float rate = 0.5f;      // Hz
    double beats = 4.0;     // cycle length in quarter notes when synced
    float depth = 0.0f;     // -2 .. 2
    float phase = 0.0f;     // 0 .. 1
    float attack = 10.0f;   // ms
    float release = 150.0f; // ms
};

struct BandSettings
{
    float position = 0.0f; // -1 .. 1
    float width = 1.0f;    // 0 .. 2
    float volume = 0.0f;   // dB
    bool solo = false, mute = false, bypass = false;
    ModulatorSettings modulators[3];
};

struct EngineSettings
{
    float xLow = 200.0f;
    float xHigh = 2500.0f;
    BandSettings bands[3];
    float mix = 1.0f;
    float output = 0.0f; // dB
};

struct SvfCoefficients
{
    float g = 0.0f, k = 1.4142135f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
};

struct BandOutputs
{
    float low, mid, high;
};

// One channel's Linkwitz-Riley 4th-order three-way split.
struct BandSplitter
{
    struct Stage
    {
        float ic1 = 0.0f, ic2 = 0.0f;
    };

    enum StageIndex { A1, A2, A3, B1, B2, B3, AP, numStages };
    Stage stages[numStages];

    BandOutputs process (const SvfCoefficients& lowCoefficients,
                         const SvfCoefficients& highCoefficients, float x) noexcept;
    void reset() noexcept;
};

struct Modulator
{
    int shape = 0;
    double phase = 0.0;
    double increment = 0.0;
    float random = 0.0f;
    float previousRandom = 0.0f;
    float phaseOffset = 0.0f;
    uint32_t rngState = 0xABCDu;

    // Waveform value at the given running phase (the phase offset is added inside).
    float shapeValue (double runningPhase) const noexcept;
    void drawRandom() noexcept;
};

struct EnvelopeFollower
{
    float level = 0.0f;
    float attackCoef = 0.01f;
    float releaseCoef = 0.001f;
};

// Depth law: linear up to 100 %, a normalised tanh drive above.
float depthLaw (float value, float depth) noexcept;

// The product's signal path: crossover, per-band width/position/volume with their modulators,
// solo/mute/bypass gates, mix, output and metering. Audio thread only; no allocation, no lock.
// A block is processed in chunks of up to 64 frames, pass by pass: the split of both channels
// (in SIMD lanes), the modulators, the target smoothers, the bands' pan and gain laws, the band
// sums and the meters. Every recurrence keeps its per-sample order, so the result does not depend
// on the block size.
class MotionEngine
{
public:
    static constexpr int numTargets = 9;

    MotionEngine() = default;

    void prepare (double sampleRate) noexcept;
    void process (float* left, float* right, int numSamples, const EngineSettings& settings,
                  const tessary::Transport& transport) noexcept;
    void updateCoefficients() noexcept;

    float sampleRate = 44100.0f;
    BandSplitter splitterLeft, splitterRight;
    SvfCoefficients lowCoefficients, highCoefficients;
    float lnLow = 0.0f, lnHigh = 0.0f;
    Modulator modulators[numTargets];
    EnvelopeFollower envelopes[numTargets];
    float targets[numTargets] {};
    float modValues[numTargets] {};
    float gates[3] {}, bypasses[3] {};
    float bandEnergy[3] {};
    float outputGain = 1.0f, mix = 1.0f;
    float targetCoef = 0.01f, gateCoef = 0.01f, crossoverCoef = 0.01f, outputCoef = 0.01f;
    float correlationCoef = 0.001f, energyCoef = 0.001f;
    float sumLL = 0.0f, sumRR = 0.0f, sumLR = 0.0f;
    bool firstBlock = true;
};

} // namespace halvane
