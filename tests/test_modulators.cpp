// Modulators: waveforms, the random generator, the depth law, and the modulators running inside
// MotionEngine (free, synced and stopped rates, phase offset, sample-and-hold, smooth random,
// envelope follower, fixed seeds).

#include "product/processor/MotionEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using halvane::EngineSettings;
using halvane::Modulator;
using halvane::ModulatorSettings;
using halvane::MotionEngine;
using tessary::Transport;

namespace
{
// The sample rate of every Rig and of the envelope coefficient helper.
constexpr double rate = 48000.0;

// Shape indices as the tests pass them to ModulatorSettings::shape. Index 8 selects the envelope
// follower, which the running Modulator then stores as shape 0.
enum Shape { sine, triangle, sawUp, sawDown, square, pulse, sampleHold, smoothRandom, envelope };

// Free-running settings: the rate in Hz, depth as a signed fraction where 1 is 100 %, and phase as
// a fraction of a cycle.
ModulatorSettings oscillator (int shape, float rateHz, float depth, float phase = 0.0f)
{
    ModulatorSettings m;
    m.shape = shape;
    m.rate = rateHz;
    m.depth = depth;
    m.phase = phase;
    return m;
}

// Tempo-synced settings. beats is the cycle length in quarter notes, so the rate follows the
// transport's tempo.
ModulatorSettings synced (int shape, double beats, float depth = 1.0f)
{
    ModulatorSettings m;
    m.shape = shape;
    m.sync = true;
    m.beats = beats;
    m.depth = depth;
    return m;
}

// An engine with a single modulator under test, on the low band's position (m = 0) unless told.
struct Rig
{
    MotionEngine engine;
    EngineSettings settings;
    int m;

    // Modulator index m lives in band m / 3, slot m % 3. For example, 4 is band 1, slot 1, and 5
    // is band 1, slot 2.
    explicit Rig (const ModulatorSettings& mod, int target = 0) : m (target)
    {
        engine.prepare (rate);
        settings.bands[target / 3].modulators[target % 3] = mod;
    }

    // The engine's running state for the modulator under test, as opposed to its settings.
    Modulator& mod() { return engine.modulators[m]; }

    // Runs frames one at a time and returns the modulator value after each.
    std::vector<float> values (int frames, float input = 0.0f, const Transport& transport = {})
    {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i)
        {
            float l = input, r = input;
            engine.process (&l, &r, 1, settings, transport);
            out.push_back (engine.modValues[m]);
        }
        return out;
    }

    // Runs the frames as one block. A count of 0 applies the settings and the transport's
    // block-start update without advancing the phase, which the sync tests rely on.
    void block (int frames, const Transport& transport = {}, float input = 0.0f)
    {
        std::vector<float> l ((size_t) frames, input), r ((size_t) frames, input);
        engine.process (l.data(), r.data(), frames, settings, transport);
    }
};

// Fractional part, rounded toward minus infinity. For example, frac(100.7 / 32) = frac(3.146875) =
// 0.146875.
double frac (double x) { return x - std::floor (x); }
} // namespace

//==============================================================================
TEST (ModulatorWaveform, ValuesAcrossTheCycle)
{
    struct Case
    {
        int shape;
        float offset;
        double phase;
        float expected;
    };
    // The shape is read at phase plus offset, wrapped into one cycle. sawUp with offset 0.75 at
    // phase 0.5 reads 1.25, which wraps to 0.25 and gives 2 * 0.25 - 1 = -0.5; square with offset
    // 0.6 at phase 0.3 reads 0.9, in its low half. pulse is high only in the first quarter, and
    // shapes outside 0..7 give 0.
    const Case cases[] = {
        { sine, 0, 0.0, 0.0f },          { sine, 0, 0.25, 1.0f },         { sine, 0, 0.75, -1.0f },
        { sine, 0.25f, 0.0, 1.0f },      { sine, 0.5f, 0.75, 1.0f },      // offset wraps past 1
        { triangle, 0, 0.0, -1.0f },     { triangle, 0, 0.25, 0.0f },     { triangle, 0, 0.5, 1.0f },
        { triangle, 0, 0.875, -0.5f },
        { sawUp, 0, 0.0, -1.0f },        { sawUp, 0, 0.5, 0.0f },         { sawUp, 0, 0.75, 0.5f },
        { sawUp, 0.75f, 0.5, -0.5f },
        { sawDown, 0, 0.0, 1.0f },       { sawDown, 0, 0.25, 0.5f },      { sawDown, 0, 0.9, -0.8f },
        { square, 0, 0.0, 1.0f },        { square, 0, 0.49, 1.0f },       { square, 0, 0.5, -1.0f },
        { square, 0.6f, 0.3, -1.0f },    { square, 0.6f, 0.5, 1.0f },
        { pulse, 0, 0.24, 1.0f },        { pulse, 0, 0.25, -1.0f },       { pulse, 0, 0.99, -1.0f },
        { 8, 0, 0.3, 0.0f },             { -1, 0, 0.3, 0.0f },            // not a waveform
    };

    for (const auto& c : cases)
    {
        Modulator mod;
        mod.shape = c.shape;
        mod.phaseOffset = c.offset;
        EXPECT_NEAR (mod.shapeValue (c.phase), c.expected, 1e-6f)
            << "shape " << c.shape << " offset " << c.offset << " phase " << c.phase;
    }
}

TEST (ModulatorWaveform, RandomShapesReadTheDrawnValues)
{
    // shapeValue never draws. It only reads random (the current draw) and previousRandom.
    Modulator mod;
    mod.random = 0.8f;
    mod.previousRandom = -0.4f;

    mod.shape = sampleHold;
    for (double phase : { 0.0, 0.3, 0.99 })
        EXPECT_EQ (mod.shapeValue (phase), 0.8f);

    mod.shape = smoothRandom; // smoothstep from the previous to the current value
    EXPECT_FLOAT_EQ (mod.shapeValue (0.0), -0.4f);
    EXPECT_FLOAT_EQ (mod.shapeValue (0.5), 0.2f);
    // At a quarter cycle, smoothstep gives 3 * 0.25² - 2 * 0.25³ = 0.15625 of the 1.2 span from
    // -0.4 to 0.8.
    EXPECT_FLOAT_EQ (mod.shapeValue (0.25), -0.4f + 1.2f * 0.15625f);
    EXPECT_NEAR (mod.shapeValue (0.999999), 0.8f, 1e-6f);
}

TEST (ModulatorRandom, XorshiftSequenceAndRange)
{
    Modulator mod; // constructed with the state 0xABCD
    mod.drawRandom();
    EXPECT_EQ (mod.rngState, 3126406993u);
    EXPECT_FLOAT_EQ (mod.random, 0.45584667f);
    // drawRandom moves the current value into previousRandom before drawing, so after the first
    // draw the previous value is still the initial 0.
    EXPECT_EQ (mod.previousRandom, 0.0f);
    mod.drawRandom();
    EXPECT_EQ (mod.rngState, 1775980936u);
    EXPECT_FLOAT_EQ (mod.random, -0.17299449f);
    EXPECT_FLOAT_EQ (mod.previousRandom, 0.45584667f);

    // Over 200000 draws the values must cover nearly all of [-1, 1) without ever reaching 1.
    float lo = 1.0f, hi = -1.0f;
    for (int i = 0; i < 200000; ++i)
    {
        mod.drawRandom();
        lo = std::min (lo, mod.random);
        hi = std::max (hi, mod.random);
    }
    EXPECT_GE (lo, -1.0f);
    EXPECT_LT (hi, 1.0f);
    EXPECT_LT (lo, -0.999f);
    EXPECT_GT (hi, 0.999f);
}

TEST (ModulatorRandom, PrepareSeedsEveryModulatorFromFixedValues)
{
    const uint32_t seeds[9] = { 5369127, 5377046, 5384965, 5392884, 5400803,
                                5408722, 5416641, 5424560, 5432479 };
    MotionEngine engine;
    engine.prepare (44100.0);
    EngineSettings settings;
    for (auto& b : settings.bands)
        for (auto& m : b.modulators)
            m = oscillator (sampleHold, 20.0f, 1.0f, 0.3f);
    // One second of sample-and-hold at 20 Hz with an offset changes every running field, so the
    // reset done by the next prepare can be seen.
    std::vector<float> l (44100, 0.1f), r (44100, 0.1f);
    engine.process (l.data(), r.data(), 44100, settings, {});

    engine.prepare (48000.0);
    // prepare gives each of the nine modulators its own fixed seed and zeroes phase, increment,
    // both draws, offset and shape. This holds whatever ran before and at whatever sample rate.
    for (int i = 0; i < 9; ++i)
    {
        const auto& mod = engine.modulators[i];
        EXPECT_EQ (mod.rngState, seeds[i]);
        EXPECT_EQ (mod.phase, 0.0);
        EXPECT_EQ (mod.increment, 0.0);
        EXPECT_EQ (mod.random, 0.0f);
        EXPECT_EQ (mod.previousRandom, 0.0f);
        EXPECT_EQ (mod.phaseOffset, 0.0f);
        EXPECT_EQ (mod.shape, 0);
    }

    // A copy, so the draw leaves the engine untouched; it checks the first value drawn from the
    // first seed.
    Modulator first = engine.modulators[0];
    first.drawRandom();
    EXPECT_EQ (first.rngState, 2203543677u);
    EXPECT_FLOAT_EQ (first.random, 0.026104927f);
}

TEST (ModulatorRandom, EnginesPreparedAlikeModulateAlike)
{
    EngineSettings settings;
    const int shapes[9] = { sampleHold, smoothRandom, sine, smoothRandom, sampleHold, envelope,
                            sampleHold, triangle, smoothRandom };
    for (int m = 0; m < 9; ++m)
        settings.bands[m / 3].modulators[m % 3] = oscillator (shapes[m], 13.0f + m, m % 2 ? -1.5f : 0.8f);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> input (48000);
    for (auto& x : input)
        x = noise (rng);

    // Engine a has a history at another rate before being prepared again. Its audio and modValues
    // must still match engine b's bit for bit, whatever mix of shapes and depths runs.
    MotionEngine a, b;
    a.prepare (44100.0);
    std::vector<float> scratchL (input), scratchR (input); // a history that prepare must wipe
    a.process (scratchL.data(), scratchR.data(), 5000, settings, {});
    a.prepare (rate);
    b.prepare (rate);

    std::vector<float> la (input), ra (input), lb (input), rb (input);
    // Blocks of 480 frames (10 ms at 48 kHz) over one second, with both engines fed the same
    // slices.
    for (size_t start = 0; start < input.size(); start += 480)
    {
        a.process (la.data() + start, ra.data() + start, 480, settings, {});
        b.process (lb.data() + start, rb.data() + start, 480, settings, {});
    }
    EXPECT_EQ (0, std::memcmp (la.data(), lb.data(), la.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (ra.data(), rb.data(), ra.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (a.modValues, b.modValues, sizeof a.modValues));
}

//==============================================================================
TEST (ModulatorDepth, LinearUpToFullDepthThenNormalisedDrive)
{
    struct Case
    {
        float value, depth;
        double expected;
    };
    // Up to |depth| 1 the law is value * depth. Beyond that the value is driven through tanh(k *
    // v) / tanh(k) with k = 6 * (|depth| - 1), so 1.5 gives 3 and 2 gives 6, and the sign of depth
    // sets the sign of the result. Dividing by tanh(k) keeps full scale at 1.
    const Case cases[] = {
        { 0.5f, 0.0f, 0.0 },
        { 0.5f, 0.5f, 0.25 },
        { 0.5f, -1.0f, -0.5 },
        { -0.8f, 1.0f, -0.8 },
        { 0.5f, 1.5f, std::tanh (3.0 * 0.5) / std::tanh (3.0) },     // k = 3 at 150 %
        { 0.5f, 2.0f, std::tanh (6.0 * 0.5) / std::tanh (6.0) },     // k = 6 at 200 %
        { -0.25f, -2.0f, std::tanh (6.0 * 0.25) / std::tanh (6.0) }, // negative depth inverts
        { 1.0f, 1.7f, 1.0 },                                         // full scale stays at 1
        { 0.70710677f, 2.0f, std::tanh (6.0 * 0.70710677) / std::tanh (6.0) }, // 0.9996: nearly a square
        { 0.3f, 1.00001f, 0.3 },                                     // k below 1e-4: undriven
        { 0.3f, -1.00001f, -0.3 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (halvane::depthLaw (c.value, c.depth), c.expected, 1e-5)
            << "value " << c.value << " depth " << c.depth;
}

TEST (ModulatorDepth, EngineAppliesTheDepthLawToEachFrame)
{
    for (float depth : { 0.6f, -1.0f, 1.5f, 2.0f, -2.0f })
    {
        SCOPED_TRACE (depth);
        // Modulator 4 is band 1, slot 1. The offset keeps the sine from starting at a zero
        // crossing.
        Rig rig (oscillator (sine, 40.0f, depth, 0.1f), 4);
        for (int i = 0; i < 1500; ++i)
        {
            rig.values (1);
            // The engine's sine and tanh are polynomials, depthLaw and shapeValue call libm: the
            // two agree to rounding.
            EXPECT_NEAR (rig.engine.modValues[4], halvane::depthLaw (rig.mod().shapeValue (rig.mod().phase), depth), 1e-6f);
        }
    }
}

TEST (ModulatorDepth, ZeroDepthLeavesEveryTargetAtItsSetting)
{
    EngineSettings settings;
    settings.bands[0].position = -0.4f;
    settings.bands[1].width = 1.6f;
    settings.bands[2].volume = -9.0f;
    for (int m = 0; m < 9; ++m)
        settings.bands[m / 3].modulators[m % 3] = oscillator (m, 20.0f, m % 2 ? -0.0f : 0.0f, 0.3f);

    MotionEngine engine;
    engine.prepare (rate);
    // A call with no frames sets the targets from the settings without running any audio, which
    // gives the reference snapshot.
    engine.process (nullptr, nullptr, 0, settings, {});
    float snapped[9];
    std::memcpy (snapped, engine.targets, sizeof snapped);

    // 9600 frames of a constant, non-zero input: a follower ignoring its zero depth would have
    // moved its target.
    std::vector<float> l (9600, 0.7f), r (9600, -0.1f);
    engine.process (l.data(), r.data(), 9600, settings, {});
    for (int m = 0; m < 9; ++m)
    {
        EXPECT_EQ (engine.targets[m], snapped[m]) << m;
        EXPECT_EQ (engine.modValues[m], 0.0f) << m;
    }
}

//==============================================================================
TEST (ModulatorFreeRun, SawFollowsTheRateWithDepthAndSign)
{
    for (float depth : { 1.0f, -1.0f, 0.5f })
    {
        SCOPED_TRACE (depth);
        Rig rig (oscillator (sawUp, 2.0f, depth));
        const auto v = rig.values (30000); // 1.25 cycles
        EXPECT_EQ (rig.mod().increment, 2.0 / rate);
        for (int i : { 0, 5999, 12000, 23000, 24500, 29999 })
        {
            // The phase steps before the value is taken, so frame i reads phase (i + 1) * 2 /
            // rate. Frame 5999 gives 0.25 and a value of -0.5 * depth.
            const double x = frac ((i + 1) * 2.0 / rate);
            EXPECT_NEAR (v[(size_t) i], (2.0 * x - 1.0) * depth, 1e-5) << "frame " << i;
        }
        // -100 % descends within a cycle, +100 % ascends.
        EXPECT_EQ (v[100] > v[99], depth > 0.0f);
    }
}

TEST (ModulatorFreeRun, UnsyncedIgnoresTheTransport)
{
    Rig rig (oscillator (sine, 7.5f, 1.0f));
    // Sync is off, so a playing transport at ppq 17.3 and 150 bpm changes neither phase nor
    // increment. After 100 frames the phase is 100 * 7.5 / 48000 = 0.015625.
    rig.block (100, Transport { true, 17.3, 150.0 });
    EXPECT_EQ (rig.mod().increment, (double) 7.5f / rate);
    EXPECT_NEAR (rig.mod().phase, 100 * 7.5 / rate, 1e-12);
}

TEST (ModulatorFreeRun, PhaseOffsetShiftsTheCycle)
{
    Rig rig (oscillator (sine, 1.0f, 1.0f, 0.25f)); // 90 degrees
    EXPECT_NEAR (rig.values (1)[0], 1.0f, 1e-6f);  // the cycle starts at its maximum
    EXPECT_EQ (rig.mod().phaseOffset, 0.25f);

    // sawUp with offset 0.5 starts at its midpoint, 0. The 1e-4 tolerance covers the one frame of
    // advance, 2 / 48000 or about 4e-5.
    Rig saw (oscillator (sawUp, 1.0f, 1.0f, 0.5f));
    EXPECT_NEAR (saw.values (1)[0], 0.0f, 1e-4f);
}

TEST (ModulatorFreeRun, OffsetSwingsTheTargetAroundItsSettingWithinRange)
{
    struct Case
    {
        float width;    // the setting, 0 .. 2
        float low, high; // expected span of the normalised target
    };
    for (const Case c : { Case { 1.0f, 0.0f, 1.0f }, Case { 2.0f, 0.5f, 1.0f }, Case { 0.5f, 0.0f, 0.75f } })
    {
        SCOPED_TRACE (c.width);
        // Modulator 1 moves the low band's width. The normalised target is width / 2, swung ±0.5
        // at full depth and clamped to [0, 1]. Width 2 gives 1 ± 0.5, so 0.5 to 1; width 0.5 gives
        // 0.25 ± 0.5, so 0 to 0.75.
        Rig rig (oscillator (sine, 0.5f, 1.0f), 1);
        rig.settings.bands[0].width = c.width;
        float lo = 2.0f, hi = -1.0f;
        // 100 blocks of 960 frames make two seconds, one full cycle at 0.5 Hz, so both extremes
        // are reached.
        for (int i = 0; i < 100; ++i)
        {
            rig.block (960);
            lo = std::min (lo, rig.engine.targets[1]);
            hi = std::max (hi, rig.engine.targets[1]);
        }
        EXPECT_NEAR (lo, c.low, 2e-3f);
        EXPECT_NEAR (hi, c.high, 2e-3f);
        EXPECT_LE (hi, 1.0f);
        EXPECT_GE (lo, 0.0f);
    }
}

//==============================================================================
TEST (ModulatorRandomShapes, SampleAndHoldChangesOnlyWhenThePhaseWraps)
{
    Rig rig (oscillator (sampleHold, 10.0f, 1.0f)); // 4800 frames a cycle
    std::vector<int> changes, wraps;
    float last = 0.0f;
    double lastPhase = 0.0;
    // 17000 frames cross three cycle boundaries, near frames 4800, 9600 and 14400. The value must
    // equal random on every frame and change only on a frame where the phase wrapped.
    for (int i = 0; i < 17000; ++i)
    {
        const float v = rig.values (1)[0];
        if (v != last)
            changes.push_back (i);
        if (rig.mod().phase < lastPhase)
            wraps.push_back (i);
        EXPECT_EQ (v, rig.mod().random);
        last = v;
        lastPhase = rig.mod().phase;
    }
    EXPECT_EQ (wraps.size(), 3u);
    EXPECT_EQ (changes, wraps);
}

TEST (ModulatorRandomShapes, SmoothRandomGlidesFromDrawToDraw)
{
    Rig rig (oscillator (smoothRandom, 10.0f, 1.0f)); // 4800 frames a cycle
    float last = 0.0f, largestStep = 0.0f;
    double lastPhase = 0.0;
    int wraps = 0;
    // 47000 frames hold nine full cycles of 4800. reached is random before the frame, the value
    // the glide ends on, which previousRandom must take over at a wrap.
    for (int i = 0; i < 47000; ++i)
    {
        const float reached = rig.mod().random;
        const float v = rig.values (1)[0];
        largestStep = std::max (largestStep, std::abs (v - last));
        if (rig.mod().phase < lastPhase)
        {
            // A new cycle starts from the value the last one glided to.
            ++wraps;
            EXPECT_EQ (rig.mod().previousRandom, reached);
            EXPECT_NEAR (last, reached, 1e-5f);
            EXPECT_NEAR (v, reached, 1e-5f);
        }
        last = v;
        lastPhase = rig.mod().phase;
    }
    EXPECT_EQ (wraps, 9);
    // Smoothstep's steepest slope is 1.5. A full swing of 2 over a 4800-frame cycle therefore
    // moves at most 2 * 1.5 / 4800 = 0.000625 per frame.
    EXPECT_LT (largestStep, 1.0f / 1000.0f); // continuous everywhere
}

//==============================================================================
TEST (ModulatorSync, PhaseIsTheSongPositionAtEveryBlockStart)
{
    struct Case
    {
        double ppq, beats;
    };
    for (const Case c : { Case { 3.3, 1.0 }, Case { 9.0, 4.0 }, Case { 0.0, 0.25 }, Case { 100.7, 32.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.ppq << " / " << c.beats);
        Rig rig (synced (sine, c.beats));
        rig.block (0, Transport { true, c.ppq, 120.0 });
        // While playing, each block start sets the phase to the song position in cycles. The
        // increment is bpm / 60 quarter notes a second, divided by beats per cycle and by the
        // rate.
        EXPECT_EQ (rig.mod().phase, frac (c.ppq / c.beats));
        EXPECT_EQ (rig.mod().increment, 120.0 / 60.0 / c.beats / rate);
    }

    // 120 bpm at a quarter note: a cycle of half a second.
    Rig rig (synced (sawUp, 1.0));
    rig.block (0, Transport { true, 0.0, 120.0 });
    EXPECT_NEAR (rig.mod().increment * rate * 0.5, 1.0, 1e-12);
}

TEST (ModulatorSync, PlaybackDrawsOncePerCycle)
{
    // 375 frames at 48 kHz and 120 bpm are exactly 1/64 quarter note, so cycle boundaries fall on
    // block starts; whether the frame step or the block start catches the wrap, it draws once.
    Rig rig (synced (sampleHold, 1.0));
    Transport t { true, 0.0, 120.0 };
    int draws = 0;
    for (int block = 0; block < 64 * 4 + 1; ++block)
    {
        const uint32_t before = rig.mod().rngState;
        rig.block (375, t);
        draws += rig.mod().rngState != before;
        // Moves the song position by 375 / 48000 s * 2 beats/s = 1/64 beat, matching the frames
        // played, so the block-start phase and the frame-stepped phase agree. 257 blocks cross
        // beats 1 to 4: four draws.
        t.ppqPosition += 375.0 / rate * 2.0;
    }
    EXPECT_EQ (draws, 4);
}

TEST (ModulatorSync, BackwardJumpOfMoreThanHalfACycleDraws)
{
    struct Case
    {
        double from, to, beats;
        bool draws;
    };
    // A block start more than half a cycle behind the running phase, or past a cycle boundary
    // forwards, counts as a new cycle and draws. From 0.9, going back to 0.39 moves 0.51 and
    // draws, while 0.5 moves only 0.4 and does not.
    const Case cases[] = {
        { 0.9, 0.2, 1.0, true },   // loop back
        { 0.9, 0.5, 1.0, false },  // back by less than half
        { 0.9, 0.39, 1.0, true },
        { 0.3, 0.9, 1.0, false },  // forwards
        { 3.6, 0.4, 4.0, true },   // 0.9 -> 0.1 of a one-bar cycle
        { 3.6, 2.4, 4.0, false },  // 0.9 -> 0.6
        { 7.9, 8.1, 1.0, true },   // forwards across a cycle boundary at the block start
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to << " / " << c.beats);
        Rig rig (synced (sampleHold, c.beats));
        rig.block (0, Transport { true, c.from, 120.0 });
        // The running state before the jump. After a draw, previousRandom must take the random
        // held before; with no draw, it stays unchanged.
        const Modulator before = rig.mod();
        rig.block (0, Transport { true, c.to, 120.0 });
        EXPECT_EQ (rig.mod().rngState != before.rngState, c.draws);
        EXPECT_EQ (rig.mod().previousRandom, c.draws ? before.random : before.previousRandom);
        EXPECT_EQ (rig.mod().phase, frac (c.to / c.beats));
    }
}

TEST (ModulatorSync, StoppedHostRunsOnAtTheTempoRate)
{
    Rig rig (synced (triangle, 1.0));
    rig.block (0, Transport { true, 2.3, 120.0 });
    const double start = rig.mod().phase;

    // Stopped: the position isn't applied, but the modulator runs on from its phase at 120 / 60 /
    // 1 / 48000 per frame.
    rig.block (1000, Transport { false, 0.0, 120.0 }); // stopped: song position ignored
    EXPECT_EQ (rig.mod().increment, 2.0 / rate);
    EXPECT_NEAR (rig.mod().phase, start + 1000 * 2.0 / rate, 1e-12);

    rig.block (0, Transport {}); // a host without tempo reports 120 bpm
    EXPECT_EQ (rig.mod().increment, 2.0 / rate);

    // beats 0 is treated as a cycle of 0.001 beats, so 90 bpm gives 1.5 / 0.001 = 1500 cycles a
    // second.
    rig.settings.bands[0].modulators[0].beats = 0.0;
    rig.block (0, Transport { false, 0.0, 90.0 });
    EXPECT_EQ (rig.mod().increment, 90.0 / 60.0 / 0.001 / rate);
}

//==============================================================================
namespace
{
// Envelope-follower settings, with attack and release in milliseconds.
ModulatorSettings follower (float attack, float release, float depth = 1.0f)
{
    ModulatorSettings m;
    m.shape = envelope;
    m.attack = attack;
    m.release = release;
    m.depth = depth;
    return m;
}

// One-pole coefficient for a time constant of ms at 48 kHz: 1 - e^(-1 / samples). For example, 10
// ms is 480 samples, which gives about 0.00208.
float coefficient (double ms) { return (float) (1.0 - std::exp (-1.0 / (ms * 0.001 * rate))); }
} // namespace

TEST (ModulatorEnvelope, CoefficientsComeFromAttackAndRelease)
{
    struct Case
    {
        float attack, release;
        double effectiveAttack, effectiveRelease;
    };
    // Attack 0 is raised to 0.1 ms and release 0.2 to 1 ms; values above those floors pass
    // unchanged.
    for (const Case c : { Case { 10, 150, 10, 150 }, Case { 1, 2000, 1, 2000 }, Case { 0.0f, 0.2f, 0.1, 1.0 } })
    {
        Rig rig (follower (c.attack, c.release), 2);
        rig.block (0);
        EXPECT_NEAR (rig.engine.envelopes[2].attackCoef, coefficient (c.effectiveAttack), 1e-6f);
        EXPECT_NEAR (rig.engine.envelopes[2].releaseCoef, coefficient (c.effectiveRelease), 1e-7f);
        EXPECT_EQ (rig.mod().shape, 0); // the envelope choice is stored as shape 0
    }

    // Oscillator shapes leave the coefficients alone.
    Rig rig (oscillator (sine, 1.0f, 1.0f, 0.0f), 2);
    rig.settings.bands[0].modulators[2].attack = 3.0f;
    rig.block (0);
    // With an oscillator shape, attack is not read, and the coefficients keep the values they had
    // before any envelope ran.
    EXPECT_EQ (rig.engine.envelopes[2].attackCoef, 0.01f);
    EXPECT_EQ (rig.engine.envelopes[2].releaseCoef, 0.001f);
}

TEST (ModulatorEnvelope, LevelMapsMinus48DbfsToZeroAndFullScaleToOne)
{
    struct Case
    {
        float dbfs, expected;
    };
    // The level runs linearly in dB as (dBFS + 48) / 48, clamped to [0, 1]. -12 dB gives 36 / 48 =
    // 0.75, and anything from -48 down gives 0.
    for (const Case c : { Case { 0, 1 }, Case { -12, 0.75f }, Case { -24, 0.5f }, Case { -48, 0 }, Case { -70, 0 } })
    {
        SCOPED_TRACE (c.dbfs);
        Rig rig (follower (10, 150), 2);
        rig.block (48000, {}, std::pow (10.0f, c.dbfs / 20.0f)); // constant: the low band's mid signal
        EXPECT_NEAR (rig.engine.modValues[2], c.expected, 1e-3f);
        EXPECT_GE (rig.engine.modValues[2], 0.0f);
    }
}

TEST (ModulatorEnvelope, FollowsWithAttackDecaysToZeroAndMovesTargetByDepth)
{
    // Modulator 2 moves the low band's volume. With depth -1, a level of 1 lowers it by the whole
    // range.
    Rig rig (follower (100, 150, -1.0f), 2);
    ASSERT_EQ (rig.settings.bands[0].volume, 0.0f);

    // Attack: after 100 ms of a full-scale constant the level is near 1 - 1/e (the low band
    // reaches the constant a couple of milliseconds late).
    rig.block (4800, {}, 1.0f);
    EXPECT_NEAR (rig.engine.envelopes[2].level, 1.0f - std::exp (-1.0f), 0.02f);
    rig.block (48000, {}, 1.0f);
    EXPECT_NEAR (rig.engine.modValues[2], -1.0f, 1e-3f);
    EXPECT_NEAR (rig.engine.targets[2], 0.0f, 1e-3f); // 0 dB lowered by the full range, clamped

    // Release, then silence all the way down.
    const float held = rig.engine.envelopes[2].level;
    rig.block (7200);
    // A release of 150 ms is 7200 frames, after which the level has fallen to about 1/e of where
    // it was held.
    EXPECT_NEAR (rig.engine.envelopes[2].level / held, std::exp (-1.0f), 0.03f);
    rig.block (3 * 48000);
    EXPECT_EQ (rig.engine.modValues[2], 0.0f);
    // With the follower back at zero, the target returns to the 0 dB setting, whose normalised
    // value is 60 / 66.
    EXPECT_NEAR (rig.engine.targets[2], 60.0f / 66.0f, 1e-5f);

    // Bands that carry nothing leave their followers at zero.
    Rig silent (follower (10, 150), 5); // mid band, fed a constant that only the low band carries
    silent.block (48000, {}, 1.0f);
    EXPECT_EQ (silent.engine.modValues[5], 0.0f);
}

TEST (ModulatorEnvelope, IgnoresRateAndPhase)
{
    ModulatorSettings a = follower (5, 80), b = follower (5, 80);
    b.rate = 20.0f;
    b.phase = 0.5f;
    b.sync = true;
    // Only the settings that an oscillator reads differ between a and b.
    b.shape = 11; // anything from the envelope choice up

    std::mt19937 rng (4);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Rig ra (a, 3), rb (b, 3);
    for (int i = 0; i < 5000; ++i)
    {
        const float x = noise (rng);
        float l1 = x, r1 = x, l2 = x, r2 = x;
        // Both rigs get the same noise and a playing, moving transport. Each frame's audio and
        // modValues must match, and the test stops at the first difference.
        ra.engine.process (&l1, &r1, 1, ra.settings, Transport { true, i * 0.01, 120.0 });
        rb.engine.process (&l2, &r2, 1, rb.settings, Transport { true, i * 0.01, 120.0 });
        ASSERT_EQ (l1, l2);
        ASSERT_EQ (ra.engine.modValues[3], rb.engine.modValues[3]);
    }
}
