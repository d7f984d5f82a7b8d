#include "product/processor/MotionEngine.h"

#include <algorithm>
#include <cmath>

namespace halvane
{
namespace
{
constexpr float halfPi = 1.5707964f;
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;
constexpr float sqrtHalf = 0.70710677f;
constexpr float dbToNeper = 0.11512925f; // ln (10) / 20
constexpr float crossoverTolerance = 1.0e-5f;
constexpr float positionTolerance = 1.0e-6f;
constexpr float silentDb = -59.95f;
constexpr float sumFloor = 1.0e-20f;

inline float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

inline float smoothingCoefficient (float sampleRate, float seconds) noexcept
{
    return 1.0f - std::exp (-1.0f / (sampleRate * seconds));
}

inline void designCrossover (SvfCoefficients& c, float lnFrequency, float sampleRate) noexcept
{
    float f = std::exp (lnFrequency);
    if (! (f > 10.0f))
        f = 10.0f;
    f = std::min (f, 0.45f * sampleRate);
    c.g = std::tan (f * pi / sampleRate);
    c.a1 = 1.0f / ((c.g + c.k) * c.g + 1.0f);
    c.a2 = c.a1 * c.g;
    c.a3 = c.a2 * c.g;
}

// One trapezoidal SVF step; returns the band-pass and low-pass outputs.
struct SvfOut
{
    float band, low;
};

inline SvfOut svfStep (BandSplitter::Stage& s, const SvfCoefficients& c, float u) noexcept
{
    const float w = u - s.ic2;
    const float band = c.a1 * s.ic1 + c.a2 * w;
    const float low = s.ic2 + c.a2 * s.ic1 + c.a3 * w;
    s.ic1 = 2.0f * band - s.ic1;
    s.ic2 = 2.0f * low - s.ic2;
    return { band, low };
}

inline float highPass (const SvfCoefficients& c, float u, SvfOut o) noexcept { return u - c.k * o.band - o.low; }
inline float allPass (const SvfCoefficients& c, float u, SvfOut o) noexcept { return u - 2.0f * c.k * o.band; }

inline BandOutputs split (BandSplitter::Stage* st, const SvfCoefficients& lo, const SvfCoefficients& hi,
                          float x) noexcept
{
    const SvfOut a1 = svfStep (st[BandSplitter::A1], lo, x);
    const float hp1 = highPass (lo, x, a1);
    const float lowIn = svfStep (st[BandSplitter::A2], lo, a1.low).low;
    const SvfOut a3 = svfStep (st[BandSplitter::A3], lo, hp1);
    const float rest = highPass (lo, hp1, a3);
    const SvfOut ap = svfStep (st[BandSplitter::AP], hi, lowIn);
    const float low = allPass (hi, lowIn, ap);
    const SvfOut b1 = svfStep (st[BandSplitter::B1], hi, rest);
    const float hp2 = highPass (hi, rest, b1);
    const float mid = svfStep (st[BandSplitter::B2], hi, b1.low).low;
    const SvfOut b3 = svfStep (st[BandSplitter::B3], hi, hp2);
    const float high = highPass (hi, hp2, b3);
    return { low, mid, high };
}

inline float waveform (int shape, double phaseOffset, double runningPhase, float random,
                       float previousRandom) noexcept
{
    const double sum = phaseOffset + runningPhase;
    const float x = (float) (sum - std::floor (sum));

    switch (shape)
    {
        case 0: return std::sin (x * twoPi);
        case 1: return 1.0f - 4.0f * std::abs (x - 0.5f);
        case 2: return 2.0f * x - 1.0f;
        case 3: return 1.0f - 2.0f * x;
        case 4: return x < 0.5f ? 1.0f : -1.0f;
        case 5: return x < 0.25f ? 1.0f : -1.0f;
        case 6: return random;
        case 7: return previousRandom + (random - previousRandom) * (x * x) * (3.0f - 2.0f * x);
        default: return 0.0f;
    }
}

// A value with the sign of the sine waveform at this phase (+1 for a value of +0). Used at depth
// 0, where only the sign of the zero product v * depth depends on the waveform: sinf is negative
// exactly for float arguments in [pi rounded up, 2 pi rounded up).
inline float sineSign (double phaseOffset, double runningPhase) noexcept
{
    const double sum = phaseOffset + runningPhase;
    const float y = (float) (sum - std::floor (sum)) * twoPi;
    return (y >= pi && y < twoPi) ? -1.0f : 1.0f;
}

inline float envelopeValue (float level) noexcept
{
    const float x = level + 1.0e-9f;
    // Outside -48 .. 0 dBFS the clamp decides; 0.00398 lies 0.002 dB below -48 dBFS, far beyond
    // the rounding of log10f.
    if (x < 0.00398f)
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    return clamp01 ((20.0f * std::log10 (x) + 48.0f) / 48.0f);
}

// The depth law with everything that depends on the depth alone computed once per block.
struct DepthLaw
{
    enum Kind { linear, unshaped, driven };
    Kind kind = linear;
    bool negative = false;
    float depth = 0.0f, drive = 0.0f, tanhDrive = 1.0f;

    void set (float d) noexcept
    {
        depth = d;
        negative = d < 0.0f;
        if (std::abs (d) <= 1.0f)
        {
            kind = linear;
            return;
        }
        drive = (std::abs (d) - 1.0f) * 6.0f;
        if (drive < 1.0e-4f)
        {
            kind = unshaped;
            return;
        }
        kind = driven;
        tanhDrive = std::tanh (drive);
    }

    float apply (float v) const noexcept
    {
        if (kind == linear)
            return v * depth;
        if (kind == driven)
            v = std::tanh (drive * v) / tanhDrive;
        return negative ? -v : v;
    }
};

struct ModulatorPlan
{
    DepthLaw law;
    float unmodulated = 0.0f; // the block's target value 0 .. 1
    bool envelope = false;
    bool zeroDepth = false;   // v * depth is a signed zero
    bool idle = false;        // an oscillator at depth 0: it only needs advancing
};

// Advances an oscillator by a number of frames, drawing at every wrap.
inline void advance (Modulator& mod, int frames) noexcept
{
    double phase = mod.phase;
    const double increment = mod.increment;
    for (int i = 0; i < frames; ++i)
    {
        phase += increment;
        if (phase >= 1.0)
        {
            phase -= std::floor (phase);
            mod.drawRandom();
        }
    }
    mod.phase = phase;
}
} // namespace

//==============================================================================
float depthLaw (float value, float depth) noexcept
{
    if (std::abs (depth) <= 1.0f)
        return value * depth;
    const float k = (std::abs (depth) - 1.0f) * 6.0f;
    if (! (k < 1.0e-4f))
        value = std::tanh (k * value) / std::tanh (k);
    return depth < 0.0f ? -value : value;
}

float Modulator::shapeValue (double runningPhase) const noexcept
{
    return waveform (shape, phaseOffset, runningPhase, random, previousRandom);
}

void Modulator::drawRandom() noexcept
{
    previousRandom = random;
    uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    random = (float) (x >> 8) * 5.9604645e-8f * 2.0f - 1.0f;
}

BandOutputs BandSplitter::process (const SvfCoefficients& lowCoefficients,
                                   const SvfCoefficients& highCoefficients, float x) noexcept
{
    return split (stages, lowCoefficients, highCoefficients, x);
}

void BandSplitter::reset() noexcept
{
    for (auto& s : stages)
        s = {};
}

//==============================================================================
void MotionEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    splitterLeft.reset();
    splitterRight.reset();

    for (int i = 0; i < numTargets; ++i)
    {
        modulators[i] = {};
        modulators[i].rngState = 5369127u + 7919u * (uint32_t) i;
        envelopes[i].level = 0.0f;
    }

    targetCoef = smoothingCoefficient (sampleRate, 0.004f);
    gateCoef = smoothingCoefficient (sampleRate, 0.010f);
    crossoverCoef = smoothingCoefficient (sampleRate, 0.030f);
    outputCoef = smoothingCoefficient (sampleRate, 0.020f);
    correlationCoef = smoothingCoefficient (sampleRate, 0.300f);
    energyCoef = smoothingCoefficient (sampleRate, 0.050f);

    sumLL = sumRR = sumLR = 0.0f;
    for (auto& e : bandEnergy)
        e = 0.0f;
    firstBlock = true;
}

void MotionEngine::updateCoefficients() noexcept
{
    designCrossover (lowCoefficients, lnLow, sampleRate);
    designCrossover (highCoefficients, lnHigh, sampleRate);
}

void MotionEngine::process (float* left, float* right, int numSamples, const EngineSettings& settings,
                            const tessary::Transport& transport) noexcept
{
    //--------------------------------------------------------------------------
    // Block setup.
    const float maxFrequency = 0.45f * sampleRate;
    const float lnLowT = std::log (std::min (std::max (settings.xLow, 20.0f), maxFrequency));
    const float highWanted = std::max (1.05f * settings.xLow, settings.xHigh);
    const float lnHighT = std::log (std::min (std::max (highWanted, 20.0f), maxFrequency));

    const bool anySolo = settings.bands[0].solo || settings.bands[1].solo || settings.bands[2].solo;

    ModulatorPlan plans[numTargets];
    float gateTargets[3], bypassTargets[3];

    for (int b = 0; b < 3; ++b)
    {
        const BandSettings& band = settings.bands[b];
        plans[3 * b + 0].unmodulated = clamp01 ((band.position + 1.0f) / 2.0f);
        plans[3 * b + 1].unmodulated = clamp01 (band.width / 2.0f);
        plans[3 * b + 2].unmodulated = clamp01 ((band.volume + 60.0f) / 66.0f);
        gateTargets[b] = band.mute ? 0.0f : ((anySolo && ! band.solo) ? 0.0f : 1.0f);
        bypassTargets[b] = band.bypass ? 1.0f : 0.0f;
    }

    const double fs = (double) sampleRate;

    for (int m = 0; m < numTargets; ++m)
    {
        const ModulatorSettings& ms = settings.bands[m / 3].modulators[m % 3];
        Modulator& mod = modulators[m];
        ModulatorPlan& plan = plans[m];

        const int shape = std::min (ms.shape, 8);
        mod.shape = shape == 8 ? 0 : shape;
        mod.phaseOffset = ms.phase;

        if (ms.sync && transport.isPlaying)
        {
            const double u = transport.ppqPosition / ms.beats;
            const double frac = u - std::floor (u);
            if (mod.phase - 0.5 > frac)
                mod.drawRandom();
            mod.phase = frac;
            mod.increment = transport.bpm / 60.0 / ms.beats / fs;
        }
        else if (ms.sync)
        {
            mod.increment = transport.bpm / 60.0 / std::max (ms.beats, 0.001) / fs;
        }
        else
        {
            mod.increment = (double) ms.rate / fs;
        }

        plan.envelope = ms.shape >= 8;
        if (plan.envelope)
        {
            EnvelopeFollower& env = envelopes[m];
            env.attackCoef = 1.0f - std::exp (-1.0f / (std::max (ms.attack, 0.1f) * 0.001f * sampleRate));
            env.releaseCoef = 1.0f - std::exp (-1.0f / (std::max (ms.release, 1.0f) * 0.001f * sampleRate));
        }

        plan.law.set (ms.depth);
        plan.zeroDepth = ms.depth == 0.0f;
        plan.idle = plan.zeroDepth && ! plan.envelope;
    }

    const float outputTarget = std::pow (10.0f, settings.output / 20.0f);
    const float mixTarget = clamp01 (settings.mix);

    if (firstBlock)
    {
        lnLow = lnLowT;
        lnHigh = lnHighT;
        firstBlock = false;
        updateCoefficients();
        for (int m = 0; m < numTargets; ++m)
            targets[m] = plans[m].unmodulated;
        for (int b = 0; b < 3; ++b)
        {
            gates[b] = gateTargets[b];
            bypasses[b] = bypassTargets[b];
        }
        outputGain = outputTarget;
        mix = mixTarget;
    }

    //--------------------------------------------------------------------------
    // Per-sample state in locals, so that the stores to the audio buffers cannot alias it.
    float lnLowS = lnLow, lnHighS = lnHigh;
    SvfCoefficients lowC = lowCoefficients, highC = highCoefficients;
    BandSplitter splitL = splitterLeft, splitR = splitterRight;
    Modulator mods[numTargets];
    EnvelopeFollower envs[numTargets];
    float tgt[numTargets], modVal[numTargets];
    for (int m = 0; m < numTargets; ++m)
    {
        mods[m] = modulators[m];
        envs[m] = envelopes[m];
        tgt[m] = targets[m];
        modVal[m] = modValues[m];
    }
    float gate[3], byp[3], energy[3];
    PanCache pan[3];
    GainCache gain[3];
    for (int b = 0; b < 3; ++b)
    {
        gate[b] = gates[b];
        byp[b] = bypasses[b];
        energy[b] = bandEnergy[b];
        pan[b] = panCache[b];
        gain[b] = gainCache[b];
    }
    EnvelopeCache envCache[numTargets];
    for (int m = 0; m < numTargets; ++m)
        envCache[m] = envelopeCache[m];

    float outGain = outputGain, mixS = mix;
    float sLL = sumLL, sRR = sumRR, sLR = sumLR;
    const float tCoef = targetCoef, gCoef = gateCoef, xCoef = crossoverCoef, oCoef = outputCoef;
    const float cCoef = correlationCoef, eCoef = energyCoef;
    const float sr = sampleRate;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Crossover glide in log frequency; coefficients only while moving. A coefficient set
        //    is a function of its logarithm alone, so a step that leaves the logarithm unchanged
        //    (the single-precision glide stalls short of the 1e-5 window) reuses the set it has.
        if (std::abs (lnLowS - lnLowT) > crossoverTolerance || std::abs (lnHighS - lnHighT) > crossoverTolerance)
        {
            const float newLow = lnLowS + (lnLowT - lnLowS) * xCoef;
            const float newHigh = lnHighS + (lnHighT - lnHighS) * xCoef;
            if (! (newLow == lnLowS))
                designCrossover (lowC, newLow, sr);
            if (! (newHigh == lnHighS))
                designCrossover (highC, newHigh, sr);
            lnLowS = newLow;
            lnHighS = newHigh;
        }

        // 2. Output gain and mix.
        outGain += (outputTarget - outGain) * oCoef;
        mixS += (mixTarget - mixS) * oCoef;

        // 3. Split.
        const BandOutputs l = split (splitL.stages, lowC, highC, left[i]);
        const BandOutputs r = split (splitR.stages, lowC, highC, right[i]);
        const float bandL[3] = { l.low, l.mid, l.high };
        const float bandR[3] = { r.low, r.mid, r.high };

        // 4. Bands.
        float drySumL = 0.0f, drySumR = 0.0f, wetSumL = 0.0f, wetSumR = 0.0f;
        for (int b = 0; b < 3; ++b)
        {
            const float lb = bandL[b], rb = bandR[b];
            drySumL += lb;
            drySumR += rb;
            const float mid = (lb + rb) * 0.5f;

            for (int t = 0; t < 3; ++t)
            {
                const int m = 3 * b + t;
                const ModulatorPlan& plan = plans[m];

                if (plan.idle)
                {
                    // Its offset is a signed zero, so the target glides to the setting itself;
                    // the oscillator is advanced after the frame loop.
                    tgt[m] += (plan.unmodulated - tgt[m]) * tCoef;
                    continue;
                }

                float s, offset;
                if (plan.envelope)
                {
                    EnvelopeFollower& env = envs[m];
                    const float x = std::abs (mid);
                    const float c = x > env.level ? env.attackCoef : env.releaseCoef;
                    env.level += (x - env.level) * c;
                    if (plan.zeroDepth)
                    {
                        s = plan.law.depth; // v >= 0 and finite, so v * depth is this signed zero
                    }
                    else
                    {
                        if (! (env.level == envCache[m].level))
                        {
                            envCache[m].level = env.level;
                            envCache[m].value = envelopeValue (env.level);
                        }
                        s = plan.law.apply (envCache[m].value);
                    }
                    offset = s;
                }
                else
                {
                    Modulator& mod = mods[m];
                    mod.phase += mod.increment;
                    if (mod.phase >= 1.0)
                    {
                        mod.phase -= std::floor (mod.phase);
                        mod.drawRandom();
                    }
                    s = plan.law.apply (waveform (mod.shape, mod.phaseOffset, mod.phase, mod.random,
                                                  mod.previousRandom));
                    offset = 0.5f * s;
                }

                modVal[m] = s;
                tgt[m] += (clamp01 (plan.unmodulated + offset) - tgt[m]) * tCoef;
            }

            gate[b] += (gateTargets[b] - gate[b]) * gCoef;
            byp[b] += (bypassTargets[b] - byp[b]) * gCoef;

            // Width.
            const float side = (lb - rb) * 0.5f * (2.0f * tgt[3 * b + 1]);
            const float lw = mid + side;
            const float rw = mid - side;

            // Position.
            const float p = 2.0f * tgt[3 * b] - 1.0f;
            float lp = lw, rp = rw;
            if (std::abs (p) > positionTolerance)
            {
                PanCache& pc = pan[b];
                if (! (p == pc.p))
                {
                    const float a = std::abs (p) * halfPi;
                    pc.p = p;
                    pc.sinScaled = std::sin (a) * sqrtHalf;
                    pc.cosA = std::cos (a);
                }
                if (p < 0.0f)
                {
                    lp = lw + pc.sinScaled * rw;
                    rp = pc.cosA * rw;
                }
                else
                {
                    rp = rw + pc.sinScaled * lw;
                    lp = pc.cosA * lw;
                }
            }

            // Volume.
            const float vt = tgt[3 * b + 2];
            GainCache& gc = gain[b];
            if (! (vt == gc.target))
            {
                const float db = vt * 66.0f - 60.0f;
                gc.target = vt;
                gc.gain = db <= silentDb ? 0.0f : std::exp (db * dbToNeper);
            }
            const float gl = gc.gain * lp;
            const float gr = gc.gain * rp;

            const float outL = ((lb - gl) * byp[b] + gl) * gate[b];
            const float outR = ((rb - gr) * byp[b] + gr) * gate[b];
            wetSumL += outL;
            wetSumR += outR;
            energy[b] += ((outL * outL + outR * outR) * 0.5f - energy[b]) * eCoef;
        }

        // 5. Mix and output.
        const float outL = ((wetSumL - drySumL) * mixS + drySumL) * outGain;
        const float outR = ((wetSumR - drySumR) * mixS + drySumR) * outGain;
        left[i] = outL;
        right[i] = outR;

        // 6. Correlation sums.
        sLL += (outL * outL - sLL) * cCoef;
        sRR += (outR * outR - sRR) * cCoef;
        sLR += (outL * outR - sLR) * cCoef;
    }

    // Idle oscillators: the same phase steps and draws, and the value of the last frame, whose
    // sign alone matters at depth 0.
    if (numSamples > 0)
        for (int m = 0; m < numTargets; ++m)
            if (plans[m].idle)
            {
                Modulator& mod = mods[m];
                advance (mod, numSamples);
                const float v = mod.shape == 0 ? sineSign (mod.phaseOffset, mod.phase)
                                               : waveform (mod.shape, mod.phaseOffset, mod.phase, mod.random,
                                                           mod.previousRandom);
                modVal[m] = v * plans[m].law.depth;
            }

    if (sLL < sumFloor)
        sLL = 0.0f;
    if (sRR < sumFloor)
        sRR = 0.0f;

    //--------------------------------------------------------------------------
    // Write the state back.
    lnLow = lnLowS;
    lnHigh = lnHighS;
    lowCoefficients = lowC;
    highCoefficients = highC;
    splitterLeft = splitL;
    splitterRight = splitR;
    for (int m = 0; m < numTargets; ++m)
    {
        modulators[m] = mods[m];
        envelopes[m] = envs[m];
        targets[m] = tgt[m];
        modValues[m] = modVal[m];
        envelopeCache[m] = envCache[m];
    }
    for (int b = 0; b < 3; ++b)
    {
        gates[b] = gate[b];
        bypasses[b] = byp[b];
        bandEnergy[b] = energy[b];
        panCache[b] = pan[b];
        gainCache[b] = gain[b];
    }
    outputGain = outGain;
    mix = mixS;
    sumLL = sLL;
    sumRR = sRR;
    sumLR = sLR;
}

} // namespace halvane
