// MotionEngine: crossover, band processing, gates, mix/output, metering, lifecycle, the vector
// math, and a plain per-sample model that the optimised engine must match within rounding.

#include "product/processor/MotionEngine.h"
#include "product/processor/VectorMath.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

using halvane::EngineSettings;
using halvane::MotionEngine;
using tessary::Transport;

namespace
{
// Double-precision pi for the analysis helpers. The single-precision checks further down write
// 3.1415927f instead, the same float constant the reference model uses in its tan prewarp.
constexpr double pi = 3.14159265358979323846;

// A stereo buffer whose two channels have the same length n, each filled with a constant (l for
// left, r for right). The engine processes both channels in place.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n, float l = 0.0f, float r = 0.0f) : left (n, l), right (n, r) {}
};

// Runs the whole buffer through the engine in blocks of blockSize.
void run (MotionEngine& engine, Stereo& io, const EngineSettings& settings, int blockSize = 512,
          const Transport& transport = {})
{
    // Feeds the buffer in consecutive chunks, with a shorter last one. For example, 1000 frames in
    // blocks of 512 become 512 and then 488. An empty buffer never calls process at all, so the
    // engine's first-block snap does not happen.
    const int n = (int) io.left.size();
    for (int start = 0; start < n; start += blockSize)
        engine.process (io.left.data() + start, io.right.data() + start, std::min (blockSize, n - start),
                        settings, transport);
}

// Advances every smoother, glide and meter by a given number of frames of zero input. The output
// is thrown away.
void runSilence (MotionEngine& engine, const EngineSettings& settings, int frames)
{
    Stereo io ((size_t) frames);
    run (engine, io, settings);
}

// Evaluates the DFT of the impulse response at one frequency, sum of h[n] * e^(-j w n) with w = 2
// pi f / fs, and returns its magnitude in dB. The response is truncated, so it has to be long
// enough for the tail to have died out. A zero sum would give minus infinity.
double magnitudeDb (const std::vector<float>& h, double frequency, double sampleRate)
{
    std::complex<double> sum = 0.0;
    const double w = 2.0 * pi * frequency / sampleRate;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);
    return 20.0 * std::log10 (std::abs (sum));
}

// 49 points, each a factor of 1000^(1/48), about 1.155, above the last. For example, i = 0 gives
// 20 Hz, i = 24 gives 20 * sqrt(1000), about 632 Hz, and i = 48 gives 20 kHz.
std::vector<double> probeFrequencies()
{
    std::vector<double> f;
    for (int i = 0; i <= 48; ++i)
        f.push_back (20.0 * std::pow (1000.0, i / 48.0)); // 20 Hz .. 20 kHz, log spaced
    return f;
}

// Sends a unit impulse into both channels of a freshly prepared engine and returns the left
// channel. The default length of 32768 frames is about 0.68 s at 48 kHz.
std::vector<float> impulseResponse (double sampleRate, const EngineSettings& settings, size_t length = 32768)
{
    MotionEngine engine;
    engine.prepare (sampleRate);
    Stereo io (length);
    io.left[0] = io.right[0] = 1.0f;
    run (engine, io, settings);
    return io.left;
}

// Copies out the raw bit pattern with memcpy, which avoids type punning through a cast. Comparing
// these patterns tells identical floats apart from values that are merely equal, such as 0 and -0.
uint32_t bits (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

// Fraction of the distance from start to target that a smoother has covered. For example, start
// 0.5, target 0 and now 0.184 give (0.184 - 0.5) / (0 - 0.5) = 0.632. The caller must not pass
// start equal to target.
float smoothedFraction (float start, float now, float target) { return (now - start) / (target - start); }

// About 0.632. A one-pole smoother with coefficient 1 - exp(-1 / (fs * tau)) covers this fraction
// of a step after fs * tau frames.
const float oneTimeConstant = 1.0f - std::exp (-1.0f); // a one-pole smoother after one time constant
} // namespace

//==============================================================================
TEST (MotionEngineCrossover, BandSumIsFlatAllPassAtEveryRateAndMix)
{
    // With default settings the three bands are summed. The dry path at mix 0 and the wet path at
    // mix 1 must both be within 0.01 dB of unity at every probe frequency.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float mix : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " mix " << mix);
            EngineSettings settings;
            settings.mix = mix;
            // Default settings leave every band at neutral width, position and volume, so wet and
            // dry differ only by rounding.
            const auto h = impulseResponse (rate, settings);

            double worst = 0.0;
            for (double f : probeFrequencies())
                worst = std::max (worst, std::abs (magnitudeDb (h, f, rate)));
            EXPECT_LT (worst, 0.01);

            // An all-pass, not a wire: the crossover turns the phase and smears the impulse.
            EXPECT_GT (std::abs (h[5]), 1e-3f);
        }
}

// Solos one band at a time and compares its linear magnitude with the ideal warped Linkwitz-Riley
// curves. The expected formulas assume the default crossovers of 200 Hz and 2500 Hz.
TEST (MotionEngineCrossover, EachBandIsAFourthOrderLinkwitzRileySection)
{
    // Ideal magnitudes of the bilinear-warped LR4 sections: low pass 1 / (1 + r^4), high pass
    // r^4 / (1 + r^4), r = tan (pi f / fs) / tan (pi fc / fs); the low band's all-pass is flat.
    const double rate = 48000.0;
    // Bilinear prewarp. At f = fc the ratio r is exactly 1, so each section is at 1 / 2, which is
    // -6.02 dB.
    const auto warp = [&] (double f) { return std::tan (pi * f / rate); };
    const auto lowPass = [&] (double f, double fc) { return 1.0 / (1.0 + std::pow (warp (f) / warp (fc), 4.0)); };
    // The high pass is r^4 / (1 + r^4), which is the same as 1 minus the low pass. This holds
    // because the two outputs of an LR4 pair sum to an all-pass.
    const auto highPass = [&] (double f, double fc) { return 1.0 - lowPass (f, fc); };

    // The mid band is the high pass at 200 Hz times the low pass at 2500 Hz. At 200 Hz the upper
    // low pass has r = tan(pi*200/48000) / tan(pi*2500/48000), about 0.079, so r^4 is about 4e-5.
    // The mid band therefore also reads -6.02 dB at 200 Hz.
    for (int band = 0; band < 3; ++band)
    {
        EngineSettings settings;
        settings.bands[band].solo = true;
        const auto h = impulseResponse (rate, settings);
        for (double f : probeFrequencies())
        {
            const double expected = band == 0 ? lowPass (f, 200.0)
                                  : band == 1 ? highPass (f, 200.0) * lowPass (f, 2500.0)
                                              : highPass (f, 2500.0);
            // Converts the measured dB back to a linear magnitude, so the 2e-4 tolerance is
            // absolute on the curve.
            EXPECT_NEAR (std::pow (10.0, magnitudeDb (h, f, rate) / 20.0), expected, 2e-4)
                << "band " << band << " at " << f << " Hz";
        }
        // Band 0 and band 1 are checked at their 200 Hz edge. Band 2 is checked at 2500 Hz.
        EXPECT_NEAR (magnitudeDb (h, band == 2 ? 2500.0 : 200.0, rate), -6.02, 0.01);
    }
}

// The rules these cases trace are as follows. The low crossover is clamped to [20 Hz, 0.45 fs].
// The high one is first raised to at least 1.05 times the unclamped low setting, then clamped the
// same way. At 22050 Hz the ceiling is 0.45 * 22050 = 9922.5 Hz.
TEST (MotionEngineCrossover, ClampsCrossoverFrequencies)
{
    struct Case
    {
        double rate;
        float xLow, xHigh, expectedLow, expectedHigh;
    };
    // The second case gives 1.05 * 1000 = 1050. The fourth gives low 12000 -> 9922.5, and high
    // max(12600, 500) = 12600 -> 9922.5. The last raises both 5 Hz and max(5.25, 10) = 10 Hz to
    // the 20 Hz floor.
    const Case cases[] = {
        { 48000.0, 40.0f, 500.0f, 40.0f, 500.0f },        // in range: unchanged
        { 48000.0, 1000.0f, 100.0f, 1000.0f, 1050.0f },   // high below 1.05 x low
        { 22050.0, 250.0f, 12000.0f, 250.0f, 9922.5f },   // limited to 0.45 fs
        { 22050.0, 12000.0f, 500.0f, 9922.5f, 9922.5f },  // both limited
        { 48000.0, 5.0f, 10.0f, 20.0f, 20.0f },           // floor of 20 Hz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz: " << c.xLow << " / " << c.xHigh);
        MotionEngine engine;
        engine.prepare (c.rate);
        EngineSettings settings;
        settings.xLow = c.xLow;
        settings.xHigh = c.xHigh;
        // A zero-length block with null buffers still runs the first-block snap, which sets the
        // log frequencies and designs both coefficient sets.
        engine.process (nullptr, nullptr, 0, settings, {});

        // The engine keeps each crossover as a natural log, so exp turns it back into Hz. The
        // check is relative, 1e-5 of the expected frequency.
        EXPECT_NEAR (std::exp (engine.lnLow), c.expectedLow, c.expectedLow * 1e-5f);
        EXPECT_NEAR (std::exp (engine.lnHigh), c.expectedHigh, c.expectedHigh * 1e-5f);
        // g is the prewarped tan(pi f / fs) of the clamped frequency, the same value as the
        // reference design.
        const auto g = [&] (float f) { return std::tan (f * (float) pi / (float) c.rate); };
        EXPECT_NEAR (engine.lowCoefficients.g, g (c.expectedLow), g (c.expectedLow) * 1e-4f);
        EXPECT_NEAR (engine.highCoefficients.g, g (c.expectedHigh), g (c.expectedHigh) * 1e-4f);
        // A damping of sqrt(2), that is Q = 0.7071, gives Butterworth sections. Two of them in
        // cascade form each LR4 slope.
        EXPECT_FLOAT_EQ (engine.lowCoefficients.k, 1.4142135f);
    }
}

// After the first block snaps, the low crossover is moved and smoothed in ln f with a 30 ms time
// constant. It should cover about 63 % of the log distance after 1440 frames at 48 kHz.
TEST (MotionEngineCrossover, GlidesInLogFrequencyWithThirtyMilliseconds)
{
    const double rate = 48000.0;
    MotionEngine engine;
    engine.prepare (rate);
    EngineSettings settings;
    // One frame to make the snap happen before the target changes.
    runSilence (engine, settings, 1);

    const float lnFrom = std::log (200.0f), lnTo = std::log (2000.0f);
    const float lnHighFrom = engine.lnHigh;
    // The new high target is max(1.05 * 2000, 2500) = 2500, the same as before, so lnHigh must not
    // move at all.
    settings.xLow = 2000.0f; // also pushes the high crossover to 2500 -> max (2100, 2500) = 2500
    runSilence (engine, settings, (int) (0.030 * rate));

    EXPECT_NEAR (smoothedFraction (lnFrom, engine.lnLow, lnTo), oneTimeConstant, 2e-3f);
    EXPECT_FLOAT_EQ (engine.lnHigh, lnHighFrom);
    // The coefficients are rebuilt from the current lnLow during the glide, not only when it
    // arrives.
    const float g = std::tan (std::exp (engine.lnLow) * 3.1415927f / (float) rate);
    EXPECT_FLOAT_EQ (engine.lowCoefficients.g, g); // coefficients follow the glide

    // The single-precision glide ends within the float resolution of one step, a few 1e-4 in
    // ln f (well under 0.1 % in frequency), and its coefficients stay those of where it ended.
    runSilence (engine, settings, (int) rate);
    EXPECT_LT (std::abs (engine.lnLow - lnTo), 1e-3f);
    const float lnSettled = engine.lnLow;
    const float gSettled = engine.lowCoefficients.g;
    // Stalled, the glide is exactly stationary, and re-deriving the coefficients from the
    // unchanged lnLow gives the same g.
    runSilence (engine, settings, 4800);
    EXPECT_EQ (engine.lnLow, lnSettled);
    EXPECT_EQ (engine.lowCoefficients.g, gSettled);
    EXPECT_FLOAT_EQ (gSettled, std::tan (std::exp (lnSettled) * 3.1415927f / (float) rate));
}

// Once the log frequencies sit exactly on their targets, the per-frame redesign is skipped.
// Overwriting g shows this, because a redesign would replace the overwritten value.
TEST (MotionEngineCrossover, SettledCrossoverComputesNoCoefficients)
{
    MotionEngine engine;
    engine.prepare (44100.0);
    EngineSettings settings;
    // The first block copies the targets, so the distance is exactly 0, well inside the 1e-5 dead
    // zone.
    runSilence (engine, settings, 1); // the first block snaps exactly onto the targets

    // Poison the coefficients; with silent input and zero states they cannot disturb anything.
    engine.lowCoefficients.g = engine.highCoefficients.g = -1.0f;
    runSilence (engine, settings, 2000);
    EXPECT_EQ (engine.lowCoefficients.g, -1.0f);

    const float lnBefore = engine.lnLow;
    // ln(1.000004) is about 4e-6. The high target is still max(210.0008, 2500) = 2500, so neither
    // crossover is far enough off to glide.
    settings.xLow = 200.0f * 1.000004f; // ln moves by 4e-6, within the 1e-5 dead zone
    runSilence (engine, settings, 2000);
    EXPECT_EQ (engine.lowCoefficients.g, -1.0f);
    EXPECT_EQ (engine.highCoefficients.g, -1.0f);
    EXPECT_EQ (engine.lnLow, lnBefore);

    // ln(202 / 200) is about 0.00995, far outside the dead zone. The test expects one frame to
    // redesign only the low crossover and leave the unmoved high set alone.
    settings.xLow = 202.0f;
    runSilence (engine, settings, 1);
    EXPECT_GT (engine.lowCoefficients.g, 0.0f);
    EXPECT_EQ (engine.highCoefficients.g, -1.0f); // the high crossover did not move
}

//==============================================================================
// A constant input lands entirely in the low band, an input alternating at Nyquist entirely in the
// high band; after settling, each band's processing can be read straight off the output.
namespace
{
// Picks an input that only one band carries. A constant is DC, which only the low band passes,
// through its all-pass, at unity. Alternating +1, -1 is Nyquist, where the warped LR4 high pass
// has r = infinity and passes at unity. The mid band is zero at both.
struct BandProbe
{
    int band;          // 0: constant input, 2: Nyquist input
    // For band 0 every sample is +1. For any other band, even indices give +1 and odd ones -1.
    float pattern (int n) const { return band == 0 ? 1.0f : ((n & 1) ? -1.0f : 1.0f); }
};

// Runs 24000 frames, half a second at 48 kHz, so filters and smoothers have settled. Multiplying
// the last sample by its pattern sign turns the Nyquist output back into a signed steady-state
// amplitude.
std::pair<float, float> settledOutput (const BandProbe& probe, const EngineSettings& settings, float l, float r)
{
    MotionEngine engine;
    engine.prepare (48000.0);
    const int n = 24000;
    Stereo io ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        io.left[(size_t) i] = l * probe.pattern (i);
        io.right[(size_t) i] = r * probe.pattern (i);
    }
    run (engine, io, settings);
    // The last index, 23999, is odd, so the Nyquist probe ends on -1 and the sign flips the
    // reading back.
    const float sign = probe.pattern (n - 1);
    return { io.left.back() * sign, io.right.back() * sign };
}
} // namespace

// Inputs 0.5 and 0.1 are mid 0.3 and side 0.2. Width w scales the side by w, so w = 2 gives 0.7 /
// -0.1. Position p rotates with a = |p| pi/2. Half right gives left 0.5 * cos(pi/4) = 0.3536 and
// right 0.1 + sin(pi/4) * 0.7071 * 0.5 = 0.35.
TEST (MotionEngineBands, WidthPositionVolumeMixAndOutputLaws)
{
    struct Case
    {
        const char* name;
        float position, width, volumeDb, mix, outputDb;
        float expectedL, expectedR;
    };
    // In float, cos(pi/2) is a tiny nonzero value, not 0. The hard-pan cases expect exactly that
    // leftover.
    const float c = std::cos (1.5707964f);
    // Volume +6 dB gives 10^(6/20) = 1.99526, so the left reads 0.5 * 1.99526 = 0.99763. Mix 0.25
    // of a mono band gives 0.25 * 0.3 + 0.75 * 0.5 = 0.45. In the last case volume -60 silences
    // the wet path, mix 0.5 leaves 0.25, and -6 dB output gives 0.25 * 0.501187 = 0.1253.
    const Case cases[] = {
        { "neutral", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.1f },
        { "mono", 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.3f, 0.3f },
        { "double width", 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.7f, -0.1f },
        { "hard left", -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f + 0.70710677f * 0.1f, c * 0.1f },
        { "hard right", 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, c * 0.5f, 0.1f + 0.70710677f * 0.5f },
        { "half right", 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.35355339f, 0.35f },
        { "half left, mono", -0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.45f, 0.21213203f },
        { "+6 dB", 0.0f, 1.0f, 6.0f, 1.0f, 0.0f, 0.99763116f, 0.19952623f },
        { "-20 dB", 0.0f, 1.0f, -20.0f, 1.0f, 0.0f, 0.05f, 0.01f },
        { "-59.95 dB is silent", 0.0f, 1.0f, -59.95f, 1.0f, 0.0f, 0.0f, 0.0f },
        { "-59.9 dB is not", 0.0f, 1.0f, -59.9f, 1.0f, 0.0f, 0.5f * 1.0116e-3f, 0.1f * 1.0116e-3f },
        { "mix 0 is the band sum", 0.0f, 0.0f, -60.0f, 0.0f, 0.0f, 0.5f, 0.1f },
        { "mix 0.25", 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.45f, 0.15f },
        { "output +12 dB", 0.0f, 1.0f, 0.0f, 1.0f, 12.0f, 1.9905359f, 0.39810717f },
        { "output after mix", 0.0f, 0.0f, -60.0f, 0.5f, -6.0f, 0.12529681f, 0.025059362f },
    };

    for (int band : { 0, 2 })
        for (const auto& k : cases)
        {
            SCOPED_TRACE (testing::Message() << "band " << band << ": " << k.name);
            EngineSettings settings;
            auto& b = settings.bands[band];
            b.position = k.position;
            b.width = k.width;
            b.volume = k.volumeDb;
            settings.mix = k.mix;
            settings.output = k.outputDb;
            // Both the DC probe and the Nyquist probe must obey the same laws.
            const auto [l, r] = settledOutput ({ band }, settings, 0.5f, 0.1f);
            EXPECT_NEAR (l, k.expectedL, 2e-5f);
            EXPECT_NEAR (r, k.expectedR, 2e-5f);
        }
}

// Position enters through the target t = (p + 1) / 2 and comes back as 2 t - 1. A value that stays
// within 1e-6 of centre skips the pan law entirely.
TEST (MotionEngineBands, PositionInsideDeadZoneLeavesBandUntouched)
{
    EngineSettings centre, inside, outside;
    // About 4e-7 survives the round trip through t, which is near 0.5 with a spacing of about
    // 6e-8. It is still under 1e-6, so the output must match centre bit for bit.
    inside.bands[0].position = 4.0e-7f;  // p = 2 t - 1 stays within 1e-6
    outside.bands[0].position = 4.0e-6f;
    const auto a = settledOutput ({ 0 }, centre, 0.5f, 0.1f);
    const auto b = settledOutput ({ 0 }, inside, 0.5f, 0.1f);
    const auto c = settledOutput ({ 0 }, outside, 0.5f, 0.1f);
    EXPECT_EQ (bits (a.first), bits (b.first));
    EXPECT_EQ (bits (a.second), bits (b.second));
    // At 4e-6 the angle is about 6e-6 radians. Its cosine rounds to 1, so the left may be
    // unchanged, but the right picks up sin(a) * 0.7071 * 0.5 and must differ. This is why only
    // the right channel is compared.
    EXPECT_NE (bits (a.second), bits (c.second));
}

// The rules checked here are these. A band is gated off when it is muted, or when some band is
// soloed and it is not, so mute wins over solo. Bypass swaps the processed band for the plain
// split band but still obeys the gate. The mid band carries neither probe.
TEST (MotionEngineBands, SoloMuteAndBypassGates)
{
    // Bit masks, one bit per band, unpacked with (mask >> b) & 1.
    enum { lo = 1, mi = 2, hi = 4 };
    struct Case
    {
        const char* name;
        int solo, mute, bypass;
        float lowVolumeDb, lowWidth;
        float lowGain, highGain; // expected pass of the low and high probe
    };
    const Case cases[] = {
        { "no switches", 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f },
        { "solo low", lo, 0, 0, 0.0f, 1.0f, 1.0f, 0.0f },
        { "solo low and mid", lo | mi, 0, 0, 0.0f, 1.0f, 1.0f, 0.0f },
        { "solo low and high", lo | hi, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f },
        { "solo mid", mi, 0, 0, 0.0f, 1.0f, 0.0f, 0.0f },
        { "mute low", 0, lo, 0, 0.0f, 1.0f, 0.0f, 1.0f },
        { "mute beats solo", lo, lo, 0, 0.0f, 1.0f, 0.0f, 0.0f },
        { "mute high, solo high", hi, hi, 0, 0.0f, 1.0f, 0.0f, 0.0f },
        { "silent band", 0, 0, 0, -60.0f, 1.0f, 0.0f, 1.0f },
        { "bypass skips processing", 0, 0, lo, -60.0f, 0.0f, 1.0f, 1.0f },
        { "bypass obeys mute", 0, lo, lo, 0.0f, 1.0f, 0.0f, 1.0f },
        { "bypass obeys solo", hi, 0, lo, 0.0f, 1.0f, 0.0f, 1.0f },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        EngineSettings settings;
        for (int b = 0; b < 3; ++b)
        {
            settings.bands[b].solo = (k.solo >> b) & 1;
            settings.bands[b].mute = (k.mute >> b) & 1;
            settings.bands[b].bypass = (k.bypass >> b) & 1;
        }
        settings.bands[0].volume = k.lowVolumeDb;
        settings.bands[0].width = k.lowWidth;

        // Constant 0.5 / 0.1 plus a Nyquist tone of 0.2 / -0.3.
        MotionEngine engine;
        engine.prepare (48000.0);
        const int n = 24000;
        Stereo io ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const float s = (i & 1) ? -1.0f : 1.0f;
            io.left[(size_t) i] = 0.5f + 0.2f * s;
            io.right[(size_t) i] = 0.1f - 0.3f * s;
        }
        run (engine, io, settings);
        // The last two frames are one even and one odd. Their average cancels the Nyquist tone and
        // leaves the DC part.
        const auto low = [&] (const std::vector<float>& y) { return 0.5f * (y[n - 1] + y[n - 2]); };
        // Index n - 2 is even (+1) and n - 1 is odd (-1). Half their difference cancels DC and
        // leaves the Nyquist amplitude with its sign.
        const auto high = [&] (const std::vector<float>& y) { return 0.5f * (y[n - 2] - y[n - 1]); };
        EXPECT_NEAR (low (io.left), 0.5f * k.lowGain, 1e-5f);
        EXPECT_NEAR (low (io.right), 0.1f * k.lowGain, 1e-5f);
        EXPECT_NEAR (high (io.left), 0.2f * k.highGain, 1e-5f);
        EXPECT_NEAR (high (io.right), -0.3f * k.highGain, 1e-5f);
    }
}

// Each smoother must cover about 63 % of its step after its own time constant. Targets use 4 ms,
// gates and bypass 10 ms, output gain and mix 20 ms.
TEST (MotionEngineBands, SmoothersRampWithTheirTimeConstants)
{
    const double rate = 48000.0;
    MotionEngine engine;
    engine.prepare (rate);
    EngineSettings settings;
    // A few frames first, so the first-block snap is done and every later change ramps.
    runSilence (engine, settings, 16);

    settings.bands[0].mute = true;       // gate 1 -> 0, 10 ms
    settings.bands[2].bypass = true;     // bypass 0 -> 1, 10 ms
    // targets[4] is band 1's width slot (index 3 * band + 1). Width 1 maps to 0.5 and width 0 maps
    // to 0.
    settings.bands[1].width = 0.0f;      // target 0.5 -> 0, 4 ms
    settings.output = 6.0f;              // gain 1 -> 1.995, 20 ms
    settings.mix = 0.0f;                 // mix 1 -> 0, 20 ms
    const float gainTarget = std::pow (10.0f, 6.0f / 20.0f);

    int done = 0;
    for (int ms : { 4, 10, 20 })
    {
        // Checkpoints are cumulative from the change. 4, 10 and 20 ms are 192, 480 and 960 frames
        // at 48 kHz, so only the difference from the previous checkpoint is run.
        const int frames = (int) (ms * 0.001 * rate);
        runSilence (engine, settings, frames - done);
        done = frames;
        SCOPED_TRACE (testing::Message() << ms << " ms");
        if (ms == 4)
            EXPECT_NEAR (smoothedFraction (0.5f, engine.targets[4], 0.0f), oneTimeConstant, 1e-3f);
        if (ms == 10)
        {
            EXPECT_NEAR (smoothedFraction (1.0f, engine.gates[0], 0.0f), oneTimeConstant, 1e-3f);
            EXPECT_NEAR (smoothedFraction (0.0f, engine.bypasses[2], 1.0f), oneTimeConstant, 1e-3f);
            // Untouched smoothers sit exactly on their targets, so their step is exactly zero.
            EXPECT_EQ (engine.gates[1], 1.0f);
            EXPECT_EQ (engine.bypasses[0], 0.0f);
        }
        if (ms == 20)
        {
            EXPECT_NEAR (smoothedFraction (1.0f, engine.outputGain, gainTarget), oneTimeConstant, 1e-3f);
            EXPECT_NEAR (smoothedFraction (1.0f, engine.mix, 0.0f), oneTimeConstant, 1e-3f);
        }
    }
}

//==============================================================================
TEST (MotionEngineLifecycle, FirstBlockSnapsEvenWithoutFrames)
{
    MotionEngine engine;
    engine.prepare (48000.0);
    // Written after prepare to show that the snap overwrites whatever these values held.
    engine.targets[0] = 0.9f; // leftovers from an earlier run
    engine.gates[1] = 0.3f;

    EngineSettings settings;
    settings.xLow = 500.0f;
    settings.xHigh = 4000.0f;
    settings.bands[0].position = 0.5f;
    settings.bands[1].width = 0.4f;
    settings.bands[1].mute = true;
    settings.bands[2].volume = -6.0f;
    settings.bands[2].bypass = true;
    settings.mix = 0.3f;
    settings.output = 6.0f;

    EXPECT_TRUE (engine.firstBlock);
    engine.process (nullptr, nullptr, 0, settings, {});
    EXPECT_FALSE (engine.firstBlock);

    // Per band: position (p + 1) / 2, width w / 2, volume (dB + 60) / 66. For example, band 0 at
    // position 0.5 gives 0.75, band 1 at width 0.4 gives 0.2, and band 2 at -6 dB gives 54 / 66.
    const float expectedTargets[9] = { 0.75f, 0.5f, 60.0f / 66.0f, 0.5f, 0.2f, 60.0f / 66.0f,
                                       0.5f,  0.5f, 54.0f / 66.0f };
    for (int m = 0; m < 9; ++m)
        EXPECT_FLOAT_EQ (engine.targets[m], expectedTargets[m]) << "target " << m;
    EXPECT_EQ (engine.gates[0], 1.0f);
    EXPECT_EQ (engine.gates[1], 0.0f);
    EXPECT_EQ (engine.bypasses[2], 1.0f);
    // +6 dB is 10^(6/20) = 10^0.3.
    EXPECT_FLOAT_EQ (engine.outputGain, std::pow (10.0f, 0.3f));
    EXPECT_FLOAT_EQ (engine.mix, 0.3f);
    EXPECT_EQ (engine.lnLow, std::log (500.0f));
    EXPECT_EQ (engine.lnHigh, std::log (4000.0f));

    // Later blocks smooth: one frame moves a target by exactly one step.
    settings.bands[0].position = -1.0f;
    // Outside the first block a zero-length block changes no smoothed value.
    engine.process (nullptr, nullptr, 0, settings, {});
    EXPECT_FLOAT_EQ (engine.targets[0], 0.75f);
    float l = 0.0f, r = 0.0f;
    engine.process (&l, &r, 1, settings, {});
    // One frame moves the target by the error times the 4 ms coefficient: 0.75 + (0 - 0.75) *
    // targetCoef. This assumes no modulator offset is added to the target.
    EXPECT_FLOAT_EQ (engine.targets[0], 0.75f - 0.75f * engine.targetCoef);

    // prepare arms the snap again and derives the coefficients from the rate.
    engine.prepare (96000.0);
    EXPECT_TRUE (engine.firstBlock);
    // Worked value: at 96 kHz the 4 ms coefficient is 1 - exp(-1/384), about 0.0026.
    EXPECT_NEAR (engine.targetCoef, 1.0 - std::exp (-1.0 / (96000.0 * 0.004)), 1e-7);
    EXPECT_NEAR (engine.correlationCoef, 1.0 - std::exp (-1.0 / (96000.0 * 0.3)), 1e-7);
    engine.process (nullptr, nullptr, 0, settings, {});
    // The snap is armed again, so position -1 now lands at 0 at once.
    EXPECT_EQ (engine.targets[0], 0.0f);
}

// An engine that has run at another rate, with other settings and an odd block size, must behave
// bit for bit like a new one after prepare. This covers filter states, modulator phases and random
// seeds, envelopes and meters.
TEST (MotionEngineLifecycle, PrepareResetsEverythingThatShapesTheOutput)
{
    EngineSettings settings;
    settings.xLow = 300.0f;
    // Per the reference model's shape switch, shape 6 is a random step, 0 a sine, and 8 the
    // envelope follower. That puts random state, an oscillator phase and an envelope level on
    // three different bands.
    settings.bands[0].modulators[0] = { 6, false, 3.0f, 4.0, 1.0f, 0.0f, 10.0f, 150.0f };
    settings.bands[1].modulators[1] = { 0, false, 1.5f, 4.0, 0.7f, 0.3f, 10.0f, 150.0f };
    settings.bands[2].modulators[2] = { 8, false, 1.0f, 4.0, -1.0f, 0.0f, 5.0f, 80.0f };

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Stereo input (20000);
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        input.left[i] = noise (rng);
        input.right[i] = noise (rng);
    }

    MotionEngine used, fresh;
    used.prepare (44100.0);
    EngineSettings other;
    other.xLow = 1500.0f;
    other.bands[1].solo = true;
    Stereo junk = input;
    // A block size of 333 leaves the modulators and filters at some arbitrary point mid-cycle
    // before prepare.
    run (used, junk, other, 333);

    used.prepare (48000.0);
    fresh.prepare (48000.0);
    Stereo a = input, b = input;
    run (used, a, settings, 100);
    run (fresh, b, settings, 100);
    // memcmp compares raw bytes, so even a difference in the last bit fails.
    EXPECT_EQ (0, std::memcmp (a.left.data(), b.left.data(), a.left.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (a.right.data(), b.right.data(), a.right.size() * sizeof (float)));
}

//==============================================================================
TEST (MotionEngineMetering, BandEnergyTracksEachBandsOutput)
{
    const double rate = 48000.0;
    MotionEngine engine;
    engine.prepare (rate);
    EngineSettings settings;
    Stereo io (48000, 0.5f, 0.1f); // constant: low band only
    run (engine, io, settings);
    EXPECT_NEAR (engine.bandEnergy[0], (0.25f + 0.01f) * 0.5f, 5e-5f); // within the smoother's float resolution
    EXPECT_LT (engine.bandEnergy[1], 1e-8f);
    EXPECT_LT (engine.bandEnergy[2], 1e-8f);

    // Decays over 50 ms.
    const float before = engine.bandEnergy[0];
    // Silent input drives the 50 ms smoother toward zero. After 2400 frames the level should be
    // about exp(-1) = 0.368 of where it started.
    runSilence (engine, settings, (int) (0.050 * rate));
    EXPECT_NEAR (engine.bandEnergy[0] / before, std::exp (-1.0f), 0.02f);

    // Energy is measured after the band's gate.
    settings.bands[0].mute = true;
    MotionEngine muted;
    muted.prepare (rate);
    Stereo io2 (48000, 0.5f, 0.1f);
    run (muted, io2, settings);
    EXPECT_EQ (muted.bandEnergy[0], 0.0f);
}

// The engine keeps 300 ms smoothed sums of L*L, R*R and L*R of the final output for a correlation
// meter.
TEST (MotionEngineMetering, CorrelationSums)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    enum Relation { identical, inverted, independent, silent };

    for (Relation relation : { identical, inverted, independent, silent })
    {
        SCOPED_TRACE (relation);
        MotionEngine engine;
        engine.prepare (48000.0);
        Stereo io (48000);
        for (size_t i = 0; i < io.left.size(); ++i)
        {
            const float x = relation == silent ? 0.0f : noise (rng);
            io.left[i] = x;
            // Identical input sends both channels down the same arithmetic, so the sums are
            // exactly equal. Inverted input flips only the sign of each product, so sumLR is
            // exactly -sumLL.
            io.right[i] = relation == identical ? x : relation == inverted ? -x : relation == silent ? 0.0f : noise (rng);
        }
        run (engine, io, EngineSettings {});

        switch (relation)
        {
            case identical:
                EXPECT_EQ (engine.sumLR, engine.sumLL);
                EXPECT_EQ (engine.sumRR, engine.sumLL);
                EXPECT_GT (engine.sumLL, 0.01f);
                break;
            case inverted:
                EXPECT_EQ (engine.sumLR, -engine.sumLL);
                EXPECT_EQ (engine.sumRR, engine.sumLL);
                break;
            case independent:
                // Normalised correlation of independent noise should stay near 0, below 0.1.
                EXPECT_LT (std::abs (engine.sumLR) / std::sqrt (engine.sumLL * engine.sumRR), 0.1f);
                break;
            case silent:
                EXPECT_EQ (engine.sumLL, 0.0f);
                EXPECT_EQ (engine.sumRR, 0.0f);
                EXPECT_EQ (engine.sumLR, 0.0f);
                break;
        }
    }
}

// After each block, including an empty one, the power sums below 1e-20 are set to exactly 0 so
// they cannot decay into subnormals. The cross sum can be negative and is left untouched.
TEST (MotionEngineMetering, TinyPowerSumsAreFlushedAfterEachBlock)
{
    MotionEngine engine;
    engine.prepare (48000.0);
    EngineSettings settings;
    runSilence (engine, settings, 1);

    engine.sumLL = 0.9e-20f;
    engine.sumRR = 2.0e-20f;
    engine.sumLR = -0.5e-20f;
    engine.process (nullptr, nullptr, 0, settings, {}); // also at the end of an empty block
    EXPECT_EQ (engine.sumLL, 0.0f);
    // 2e-20 is above the threshold, so it is kept.
    EXPECT_EQ (engine.sumRR, 2.0e-20f);
    EXPECT_EQ (engine.sumLR, -0.5e-20f); // the cross product may be negative and is kept

    // One silent frame scales the sums by 1 - cC, about 1 - 6.9e-5 at 48 kHz. Both stay near their
    // previous values, above 1e-20 and below 0 respectively.
    runSilence (engine, settings, 1);
    EXPECT_GT (engine.sumRR, 1.0e-20f);
    EXPECT_LT (engine.sumLR, 0.0f);
}

//==============================================================================
namespace
{
// Every feature switched on: moving crossovers, driven depths, every waveform, the envelope,
// synced modulators, extreme band settings and +24 dB output.
EngineSettings busySettings (int variant)
{
    // Odd variants use 80 / 11000 Hz. Even ones ask for 1800 / 900 Hz, and the high crossover is
    // forced up to 1.05 * 1800 = 1890 Hz.
    EngineSettings s;
    s.xLow = variant % 2 ? 80.0f : 1800.0f;
    s.xHigh = variant % 2 ? 11000.0f : 900.0f;
    s.output = 24.0f;
    s.mix = 0.7f;
    for (int b = 0; b < 3; ++b)
    {
        s.bands[b].position = b == 0 ? -1.0f : b == 1 ? 0.3f : 1.0f;
        s.bands[b].width = 2.0f;
        s.bands[b].volume = 6.0f;
        // Variants 0 and 3 solo the mid band, so the gates of the other two bands close.
        s.bands[b].solo = variant % 3 == 0 && b == 1;
        for (int t = 0; t < 3; ++t)
        {
            auto& m = s.bands[b].modulators[t];
            // (3 * b + t + variant) % 9 walks through all nine shape values across the nine
            // modulators, so every variant includes shape 8, the envelope path.
            m.shape = (3 * b + t + variant) % 9;
            m.sync = (b + t) % 2 == 0;
            m.beats = 0.25 * (1 + t);
            m.rate = 20.0f;
            // |depth| = 2 is past 1, so the reference law saturates with tanh at k = (2 - 1) * 6 =
            // 6.
            m.depth = (t % 2 ? -2.0f : 2.0f);
            m.phase = 0.1f * (float) t;
            m.attack = 1.0f;
            m.release = 10.0f;
        }
    }
    return s;
}

// Accepts zeros and normal numbers. It rejects NaN, infinities and subnormals.
bool isClean (float v) { return std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL; }
} // namespace

TEST (MotionEngineSafety, PrepareAndProcessDoNotAllocate)
{
    MotionEngine engine;
    Stereo io (4096, 0.25f, -0.25f);
    Transport playing { true, 12.5, 140.0 };

    // Counts from here, so prepare and every busy process call, playing and stopped, with full and
    // empty blocks, must make no counted allocation.
    vorltest::AllocationCounter counter;
    engine.prepare (96000.0);
    for (int variant = 0; variant < 6; ++variant)
    {
        engine.process (io.left.data(), io.right.data(), 4096, busySettings (variant), playing);
        engine.process (io.left.data(), io.right.data(), 0, busySettings (variant), Transport {});
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (MotionEngineSafety, OutputStaysFiniteAndNormalForNoiseSilenceAndFullScale)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    enum Input { whiteNoise, silence, fullScale };

    for (Input input : { whiteNoise, silence, fullScale })
        for (int variant = 0; variant < 3; ++variant)
        {
            SCOPED_TRACE (testing::Message() << "input " << input << " variant " << variant);
            MotionEngine engine;
            engine.prepare (44100.0);
            Stereo io (44100);
            for (size_t i = 0; i < io.left.size(); ++i)
            {
                // The full-scale left channel is a square wave of 7 frames at +1 and 7 at -1. The
                // right channel is held at +1. With +6 dB bands and +24 dB output the result can
                // be large but must stay finite.
                io.left[i] = input == whiteNoise ? noise (rng) : input == fullScale ? ((i / 7) % 2 ? 1.0f : -1.0f) : 0.0f;
                io.right[i] = input == fullScale ? 1.0f : input == whiteNoise ? noise (rng) : 0.0f;
            }
            // Only variant 1 plays, so synced modulators run both against the transport and free.
            run (engine, io, busySettings (variant), 256, Transport { variant == 1, 3.0, 90.0 });
            EXPECT_TRUE (std::all_of (io.left.begin(), io.left.end(), isClean));
            EXPECT_TRUE (std::all_of (io.right.begin(), io.right.end(), isClean));
            for (float v : { engine.sumLL, engine.sumRR, engine.bandEnergy[0], engine.bandEnergy[1], engine.bandEnergy[2] })
                EXPECT_TRUE (std::isfinite (v));
        }
}

TEST (MotionEngineSafety, DecayingTailStaysNormalUnderTheProcessorsDenormalMode)
{
    // The processor runs every block with denormals switched off; the tails then end in zeros.
    juce::ScopedNoDenormals noDenormals;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    MotionEngine engine;
    engine.prepare (48000.0);
    const EngineSettings settings = busySettings (1);
    Stereo io (96000 * 3);
    for (size_t i = 0; i < 48000; ++i)
        io.left[i] = io.right[i] = noise (rng);
    run (engine, io, settings);
    EXPECT_TRUE (std::all_of (io.left.begin(), io.left.end(), isClean));
    EXPECT_TRUE (std::all_of (io.right.begin(), io.right.end(), isClean));
    EXPECT_TRUE (isClean (engine.sumLL) && isClean (engine.sumRR) && isClean (engine.bandEnergy[0]));
}

//==============================================================================
// The engine's four-lane sin/cos, exp, tanh, tan and log10 against libm (in double precision), over
// the ranges the engine feeds them: the error stays within a few units in the last place of the
// result (for sin and cos, of 1: their values near zero come from arguments that are rounded
// themselves).
TEST (MotionEngineVectorMath, PolynomialsStayWithinAFewUlpOfLibm)
{
    using namespace halvane;
    // The error is measured in ulps. For sin and cos the ulp is that of 1, which is 2^-23. For the
    // others it is the float spacing at the exact result, with a floor of 1e-30 so that a result
    // of zero does not give a zero ulp.
    struct Case
    {
        const char* name;
        float from, to;
        double maxUlp;
        bool ulpOfOne;
        float (*engine) (float);
        double (*exact) (double);
    };
    // Each engine function is fed the same x in all four lanes, and lane 0 is read back. The exp
    // range -7 .. 0.7 covers dB * ln(10)/20 for -60 .. +6 dB.
    static const Case cases[] = {
        { "sin", 0.0f, 6.2831855f, 2.0, true, [] (float x) { return _mm_cvtss_f32 (vmath::sin (_mm_set1_ps (x))); },
          [] (double x) { return std::sin (x); } },
        { "cos", 0.0f, 1.5707964f, 2.0, true,
          [] (float x) { __m128 s, c; vmath::sinCos (_mm_set1_ps (x), s, c); return _mm_cvtss_f32 (c); },
          [] (double x) { return std::cos (x); } },
        // The pan law's quarter turn.
        { "sin of a quarter", 0.0f, 1.5707964f, 2.0, true,
          [] (float x) { __m128 s, c; vmath::sinCosQuarter (_mm_set1_ps (x), s, c); return _mm_cvtss_f32 (s); },
          [] (double x) { return std::sin (x); } },
        { "cos of a quarter", 0.0f, 1.5707964f, 2.0, true,
          [] (float x) { __m128 s, c; vmath::sinCosQuarter (_mm_set1_ps (x), s, c); return _mm_cvtss_f32 (c); },
          [] (double x) { return std::cos (x); } },
        { "exp", -7.0f, 0.7f, 2.0, false, [] (float x) { return _mm_cvtss_f32 (vmath::exp (_mm_set1_ps (x))); },
          [] (double x) { return std::exp (x); } },
        { "tanh", -7.0f, 7.0f, 2.0, false, [] (float x) { return _mm_cvtss_f32 (vmath::tanh (_mm_set1_ps (x))); },
          [] (double x) { return std::tanh (x); } },
        // Crossovers from 10 Hz at 192 kHz to 0.45 of the rate.
        { "tan", 1.6e-4f, 1.4137167f, 3.0, false, [] (float x) { return _mm_cvtss_f32 (vmath::tan (_mm_set1_ps (x))); },
          [] (double x) { return std::tan (x); } },
        { "log10", 0.00398f, 1.0f, 3.0, false, [] (float x) { return _mm_cvtss_f32 (vmath::log10 (_mm_set1_ps (x))); },
          [] (double x) { return std::log10 (x); } },
    };

    for (const auto& c : cases)
    {
        double worst = 0.0;
        float at = 0.0f;
        const int steps = 200000;
        for (int i = 0; i <= steps; ++i)
        {
            // 200001 evenly spaced arguments, ends included. The worst ulp error and where it
            // occurred are kept for the failure message.
            const float x = c.from + (c.to - c.from) * (float) i / (float) steps;
            const double exact = c.exact ((double) x);
            const float reference = c.ulpOfOne ? 1.0f : std::max (std::abs ((float) exact), 1e-30f);
            // nextafter toward twice the reference gives the float spacing just above it.
            const double ulp = std::nextafter (reference, 2.0f * reference) - reference;
            const double error = std::abs ((double) c.engine (x) - exact) / ulp;
            if (error > worst)
            {
                worst = error;
                at = x;
            }
        }
        EXPECT_LE (worst, c.maxUlp) << c.name << " at " << at;
    }
}

//==============================================================================
// A plain transcription of the engine's arithmetic, without caches, shortcuts or local copies,
// calling libm per sample. The optimised engine must match it within rounding (see below).
namespace reference
{
// SVF coefficients. g is the prewarped tan, k the damping, a1 = 1 / (g (g + k) + 1), a2 = a1 g and
// a3 = a2 g. The defaults pass nothing to the band or low outputs until design runs.
struct Coefs
{
    float g = 0, k = 1.4142135f, a1 = 1, a2 = 0, a3 = 0;
};
// One trapezoidal state-variable filter section with two integrator states. From a single input it
// gives low, band, high and an all-pass, where u - 2 k band equals low - k band + high.
struct Stage
{
    float ic1 = 0, ic2 = 0;
    float lp, bp, hp, ap;
    void run (const Coefs& c, float u)
    {
        // Both band and low are computed from the old states before either state is overwritten.
        // Updating ic1 first would feed a new value into low.
        float w = u - ic2;
        float band = c.a1 * ic1 + c.a2 * w;
        float low = ic2 + c.a2 * ic1 + c.a3 * w;
        ic1 = 2 * band - ic1;
        ic2 = 2 * low - ic2;
        lp = low;
        bp = band;
        hp = u - c.k * band - low;
        ap = u - 2 * c.k * band;
    }
};
// An LR4 three-way split of one channel. Two low-crossover low passes give the low band. Two high
// passes give the rest, which the high crossover then divides into mid and high. The low band also
// passes through the high crossover's all-pass, so the three bands sum to an all-pass instead of
// notching.
struct Splitter
{
    Stage a1, a2, a3, b1, b2, b3, ap;
    void run (const Coefs& lo, const Coefs& hi, float x, float out[3])
    {
        a1.run (lo, x);
        a2.run (lo, a1.lp);
        a3.run (lo, a1.hp);
        ap.run (hi, a2.lp);
        float rest = a3.hp;
        b1.run (hi, rest);
        b2.run (hi, b1.lp);
        b3.run (hi, b1.hp);
        out[0] = ap.ap;
        out[1] = b2.lp;
        out[2] = b3.hp;
    }
};
// One LFO. The phase is a double in [0, 1), inc is the phase step per frame, and offset is the
// user's phase. random and prev are the newest and previous draws.
struct Mod
{
    int shape = 0;
    double phase = 0, inc = 0;
    float random = 0, prev = 0, offset = 0;
    uint32_t rng = 0;
    // A xorshift32 step with shifts 13, 17 and 5. The top 24 bits times 2^-24 give [0, 1), which
    // maps to [-1, 1). A state of 0 would stay 0, and prepare seeds every modulator with a nonzero
    // value.
    void draw()
    {
        prev = random;
        uint32_t x = rng;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        rng = x;
        random = (float) (x >> 8) * 5.9604645e-8f * 2.0f - 1.0f;
    }
    float value() const
    {
        // Wraps offset + phase into [0, 1) in double, then rounds to float. For example, offset
        // 0.9 and phase 0.3 give 0.2.
        float x = (float) (((double) offset + phase) - std::floor ((double) offset + phase));
        switch (shape)
        {
            // Shape 1 is a triangle (-1 at x = 0, +1 at 0.5). Shapes 2 and 3 are rising and
            // falling ramps. Shape 4 is a 50 % square and shape 5 a 25 % pulse. Shape 6 holds the
            // newest draw, and shape 7 smoothsteps from the previous draw to the newest across the
            // cycle. Any other shape gives 0.
            case 0: return std::sin (x * 6.2831855f);
            case 1: return 1.0f - 4.0f * std::abs (x - 0.5f);
            case 2: return 2.0f * x - 1.0f;
            case 3: return 1.0f - 2.0f * x;
            case 4: return x < 0.5f ? 1.0f : -1.0f;
            case 5: return x < 0.25f ? 1.0f : -1.0f;
            case 6: return random;
            case 7: return prev + (random - prev) * (x * x) * (3.0f - 2.0f * x);
        }
        return 0.0f;
    }
};
// Depth law. Up to |d| = 1 it scales linearly. Beyond that it bends the value with tanh (k v) /
// tanh (k), k = (|d| - 1) * 6, so v = 1 still maps to 1, and the sign follows d. For example, d =
// 2 and v = 0.5 give tanh 3 / tanh 6, about 0.995.
float law (float v, float d)
{
    if (std::abs (d) <= 1.0f)
        return v * d;
    float k = (std::abs (d) - 1.0f) * 6.0f;
    // d = 1.00001 gives k of about 6e-5. Below 1e-4 the value passes through unbent, avoiding
    // tanh(k v) / tanh(k) with k near zero.
    if (! (k < 1e-4f))
        v = std::tanh (k * v) / std::tanh (k);
    return d < 0 ? -v : v;
}
float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }

// The plain model. It holds splitter states, coefficients and log crossovers, nine modulators and
// envelopes (3 per band), smoothed targets, gates, bypasses and energies, output gain and mix,
// their one-pole coefficients, and the correlation sums.
struct Engine
{
    float fs = 44100;
    Splitter sl, sr;
    Coefs lo, hi;
    float lnLow = 0, lnHigh = 0;
    Mod mods[9];
    float envLevel[9] {}, attC[9], relC[9];
    Engine()
    {
        for (int i = 0; i < 9; ++i)
        {
            attC[i] = 0.01f;
            relC[i] = 0.001f;
            mods[i].rng = 0xABCD;
        }
    }
    float targets[9] {}, modValues[9] {}, gates[3] {}, byp[3] {}, energy[3] {};
    float outGain = 1, mix = 1;
    // One-pole coefficients: tC 4 ms for targets, gC 10 ms for gates and bypass, xC 30 ms for the
    // crossover glide, oC 20 ms for output gain and mix, cC 300 ms for the correlation sums, eC 50
    // ms for band energy.
    float tC, gC, xC, oC, cC, eC;
    float sLL = 0, sRR = 0, sLR = 0;
    bool first = true;

    // For example, fs 48000 and tau 0.004 give 1 - exp(-1/192), about 0.0052.
    static float coef (float fs, float tau) { return 1.0f - std::exp (-1.0f / (fs * tau)); }
    void design (Coefs& c, float ln)
    {
        // Clamps to [10 Hz, 0.45 fs] before the tan. The negated comparison also sends NaN to 10
        // Hz.
        float f = std::exp (ln);
        if (! (f > 10)) f = 10;
        f = std::min (f, 0.45f * fs);
        c.g = std::tan (f * 3.1415927f / fs);
        c.a1 = 1.0f / ((c.g + c.k) * c.g + 1.0f);
        c.a2 = c.a1 * c.g;
        c.a3 = c.a2 * c.g;
    }
    // Resets the filters, modulators (each with its own seed, 5369127 + 7919 i), envelopes, meters
    // and coefficients. Targets, gates, bypasses, gain, mix and the log crossovers are not reset,
    // because setting first makes the next block overwrite them.
    void prepare (double rate)
    {
        fs = (float) rate;
        sl = sr = Splitter {};
        for (int i = 0; i < 9; ++i)
        {
            mods[i] = Mod {};
            mods[i].rng = 5369127u + 7919u * (uint32_t) i;
            envLevel[i] = 0;
        }
        tC = coef (fs, 0.004f); gC = coef (fs, 0.010f); xC = coef (fs, 0.030f);
        oC = coef (fs, 0.020f); cC = coef (fs, 0.300f); eC = coef (fs, 0.050f);
        sLL = sRR = sLR = 0;
        energy[0] = energy[1] = energy[2] = 0;
        first = true;
    }
    void process (float* L, float* R, int n, const EngineSettings& s, const Transport& tr)
    {
        // The low target is the clamped xLow in ln Hz. The high target is at least 1.05 times the
        // unclamped xLow, then clamped the same way.
        float lnLowT = std::log (std::min (std::max (s.xLow, 20.0f), 0.45f * fs));
        float h = std::max (1.05f * s.xLow, s.xHigh);
        float lnHighT = std::log (std::min (std::max (h, 20.0f), 0.45f * fs));
        bool anySolo = s.bands[0].solo || s.bands[1].solo || s.bands[2].solo;
        float tm[9], gT[3], bT[3];
        for (int b = 0; b < 3; ++b)
        {
            // Each setting is normalised to [0, 1]: position -1..1, width 0..2, and volume -60..+6
            // dB over 66 dB.
            tm[3 * b] = clamp01 ((s.bands[b].position + 1) / 2);
            tm[3 * b + 1] = clamp01 (s.bands[b].width / 2);
            tm[3 * b + 2] = clamp01 ((s.bands[b].volume + 60) / 66);
            // Mute closes the gate first. Otherwise, when any band is soloed, an unsoloed band
            // closes.
            gT[b] = s.bands[b].mute ? 0.0f : (anySolo && ! s.bands[b].solo) ? 0.0f : 1.0f;
            bT[b] = s.bands[b].bypass ? 1.0f : 0.0f;
        }
        for (int m = 0; m < 9; ++m)
        {
            // Modulator m belongs to band m / 3 and slot m % 3.
            const auto& ms = s.bands[m / 3].modulators[m % 3];
            Mod& md = mods[m];
            // Oscillator shapes above 8 become 8, and 8 becomes the sine. Negative shapes are kept
            // and give 0 in value. Shape 8 and above take the envelope path in the frame loop.
            md.shape = std::min (ms.shape, 8);
            if (md.shape == 8) md.shape = 0;
            md.offset = ms.phase;
            // While playing, a synced phase is set to the fractional cycle position ppq / beats.
            // For example, ppq 12.5 and beats 4 give 0.125. When the old phase is more than 0.5
            // past the new one, the position has wrapped, so a new random value is drawn.
            if (ms.sync && tr.isPlaying)
            {
                double u = tr.ppqPosition / ms.beats;
                double frac = u - std::floor (u);
                if (md.phase - 0.5 > frac) md.draw();
                md.phase = frac;
                // Cycles per frame = bpm / 60 / beats / fs. For example, 120 bpm, one beat and 48
                // kHz give 2 / 48000.
                md.inc = tr.bpm / 60 / ms.beats / (double) fs;
            }
            else if (ms.sync)
                md.inc = tr.bpm / 60 / std::max (ms.beats, 0.001) / (double) fs;
            else
                md.inc = ms.rate / (double) fs;
            // Envelope time coefficients, with attack floored at 0.1 ms and release at 1 ms.
            // Attack 1 ms at 48 kHz is a 48-frame time constant.
            if (ms.shape >= 8)
            {
                attC[m] = 1.0f - std::exp (-1.0f / (std::max (ms.attack, 0.1f) * 0.001f * fs));
                relC[m] = 1.0f - std::exp (-1.0f / (std::max (ms.release, 1.0f) * 0.001f * fs));
            }
        }
        float gainT = std::pow (10.0f, s.output / 20.0f);
        float mixT = clamp01 (s.mix);
        // The first block puts every smoothed state on its target and designs both filters. The
        // frame loop then starts settled, and the crossover dead zone already holds.
        if (first)
        {
            lnLow = lnLowT; lnHigh = lnHighT; first = false;
            design (lo, lnLow); design (hi, lnHigh);
            for (int m = 0; m < 9; ++m) targets[m] = tm[m];
            for (int b = 0; b < 3; ++b) { gates[b] = gT[b]; byp[b] = bT[b]; }
            outGain = gainT; mix = mixT;
        }
        for (int i = 0; i < n; ++i)
        {
            // The crossovers glide only while either log frequency is more than 1e-5 from its
            // target. Both then step and both sections are redesigned every frame.
            if (std::abs (lnLow - lnLowT) > 1e-5f || std::abs (lnHigh - lnHighT) > 1e-5f)
            {
                lnLow += (lnLowT - lnLow) * xC;
                lnHigh += (lnHighT - lnHigh) * xC;
                design (lo, lnLow); design (hi, lnHigh);
            }
            outGain += (gainT - outGain) * oC;
            mix += (mixT - mix) * oC;
            float Lb[3], Rb[3];
            sl.run (lo, hi, L[i], Lb);
            sr.run (lo, hi, R[i], Rb);
            // The dry signal is the sum of the split bands, an all-passed copy of the input. Mix 0
            // therefore reproduces that copy, not the raw input.
            float dryL = 0, dryR = 0, wetL = 0, wetR = 0;
            for (int b = 0; b < 3; ++b)
            {
                dryL += Lb[b];
                dryR += Rb[b];
                float mid = (Lb[b] + Rb[b]) * 0.5f;
                for (int t = 0; t < 3; ++t)
                {
                    int m = 3 * b + t;
                    const auto& ms = s.bands[b].modulators[t];
                    float sv, offset;
                    if (ms.shape >= 8)
                    {
                        // The envelope follows |mid| of its band, using the attack coefficient
                        // while rising. Its level maps -48..0 dB onto 0..1, with 1e-9 keeping the
                        // log finite. For example, a level of 0.1 is -20 dB, which gives (−20 +
                        // 48) / 48 = 0.583.
                        float x = std::abs (mid);
                        float c = x > envLevel[m] ? attC[m] : relC[m];
                        envLevel[m] += (x - envLevel[m]) * c;
                        float v = clamp01 ((20 * std::log10 (envLevel[m] + 1e-9f) + 48) / 48);
                        sv = law (v, ms.depth);
                        // The envelope adds its full value to the target, while an LFO adds half.
                        // At depth 1 an LFO therefore swings a target by 0.5 either way.
                        offset = sv;
                    }
                    else
                    {
                        Mod& md = mods[m];
                        md.phase += md.inc;
                        // On each wrap the phase drops its integer part and a new random value is
                        // drawn, whatever the shape, so every modulator's random sequence advances
                        // with its cycles.
                        if (md.phase >= 1) { md.phase -= std::floor (md.phase); md.draw(); }
                        sv = law (md.value(), ms.depth);
                        offset = 0.5f * sv;
                    }
                    modValues[m] = sv;
                    // The target is smoothed toward base plus offset, clamped to [0, 1].
                    targets[m] += (clamp01 (tm[m] + offset) - targets[m]) * tC;
                }
                gates[b] += (gT[b] - gates[b]) * gC;
                byp[b] += (bT[b] - byp[b]) * gC;
                // 2 * targets[3 b + 1] gets the width setting back on 0..2, which scales the side.
                float side = (Lb[b] - Rb[b]) * 0.5f * (2 * targets[3 * b + 1]);
                float l1 = mid + side, r1 = mid - side, l2 = l1, r2 = r1;
                float p = 2 * targets[3 * b] - 1;
                if (std::abs (p) > 1e-6f)
                {
                    float a = std::abs (p) * 1.5707964f;
                    // The pan law turns a from 0 to pi/2. Panning left adds sin(a) * 0.7071 of the
                    // right channel into the left and scales the right by cos(a). Panning right
                    // mirrors this.
                    if (p < 0) { l2 = l1 + std::sin (a) * 0.70710677f * r1; r2 = std::cos (a) * r1; }
                    else { r2 = r1 + std::sin (a) * 0.70710677f * l1; l2 = std::cos (a) * l1; }
                }
                float db = targets[3 * b + 2] * 66 - 60;
                // Back to dB. At or below -59.95 dB the band is silenced outright. 0.11512925 is
                // ln(10) / 20, so exp gives 10^(dB/20).
                float gain = db <= -59.95f ? 0.0f : std::exp (db * 0.11512925f);
                // Bypass crossfades from the processed band (byp 0) to the plain split band (byp
                // 1). The gate multiplies both.
                float oL = ((Lb[b] - gain * l2) * byp[b] + gain * l2) * gates[b];
                float oR = ((Rb[b] - gain * r2) * byp[b] + gain * r2) * gates[b];
                wetL += oL;
                wetR += oR;
                // Band energy is the channel mean of oL^2 and oR^2, smoothed over 50 ms.
                energy[b] += ((oL * oL + oR * oR) * 0.5f - energy[b]) * eC;
            }
            // The wet/dry crossfade comes first and the output gain after it, so output gain also
            // scales the dry path.
            float yL = ((wetL - dryL) * mix + dryL) * outGain;
            float yR = ((wetR - dryR) * mix + dryR) * outGain;
            L[i] = yL;
            R[i] = yR;
            sLL += (yL * yL - sLL) * cC;
            sRR += (yR * yR - sRR) * cC;
            sLR += (yL * yR - sLR) * cC;
        }
        // Tiny power sums are zeroed once per block, after the loop. The cross sum may be negative
        // and is left as it is.
        if (sLL < 1e-20f) sLL = 0;
        if (sRR < 1e-20f) sRR = 0;
    }
};
} // namespace reference

namespace
{
EngineSettings randomSettings (std::mt19937& rng, const EngineSettings& previous)
{
    // Turns its arguments into a float array and returns one entry chosen uniformly.
    auto pick = [&] (auto... options) {
        const float values[] = { (float) options... };
        return values[std::uniform_int_distribution<size_t> (0, sizeof...(options) - 1) (rng)];
    };
    auto chance = [&] (double p) { return std::bernoulli_distribution (p) (rng); };

    // Each field changes only with some probability, so runs of blocks keep identical settings.
    EngineSettings s = previous; // settings often stay put between blocks, which the caches rely on
    if (chance (0.3))
    {
        // 1999 against a high setting of 100 forces the high crossover up to 1.05 * 1999.
        s.xLow = pick (40, 200, 350.5, 1999);
        s.xHigh = pick (100, 2500, 8000, 12000);
    }
    s.mix = chance (0.2) ? pick (0, 0.5, 1) : s.mix;
    s.output = chance (0.2) ? pick (-24, 0, 6.5) : s.output;
    for (auto& b : s.bands)
    {
        if (chance (0.4))
        {
            // 1e-7 lies inside the position dead zone.
            b.position = pick (-1, -0.5, 0, 1e-7, 0.25, 1);
            b.width = pick (0, 0.7, 1, 2);
            // -59.96 dB lies below the -59.95 silence threshold.
            b.volume = pick (-60, -59.96, -12, 0, 6);
        }
        if (chance (0.2))
        {
            b.solo = chance (0.3);
            b.mute = chance (0.2);
            b.bypass = chance (0.2);
        }
        for (auto& m : b.modulators)
            if (chance (0.3))
            {
                // 9 and -1 are out of range. 8 and 9 take the envelope path, and -1 yields 0.
                m.shape = (int) pick (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1);
                m.sync = chance (0.4);
                m.rate = pick (0.01, 0.5, 7.3, 20);
                m.beats = pick (0.0625, 0.25, 1, 3, 32);
                // -0.0, 1.00001 (tanh skipped, k about 6e-5) and ±2 exercise the edges of the
                // depth law.
                m.depth = pick (0, -0.0, 0.35, -1, 1, 1.00001, 1.5, -2, 2);
                m.phase = pick (0, 0.25, 0.9);
                m.attack = pick (0.05, 1, 30, 500);
                m.release = pick (0.5, 10, 150, 2000);
            }
    }
    return s;
}
} // namespace

// The engine computes sin, cos, exp, tanh, tan and log10 with its own polynomials, four frames or
// four lanes at a time, where the model calls libm once per sample; the two results may therefore
// differ in the last bits. The comparison allows 1e-5 absolute on every output sample (the input is
// up to full scale, the gains in the path up to about +30 dB) and on every value the processor
// publishes: targets, modulator values, band levels and the correlation. Rounding differences of a
// few ulp stay far below that; a wrong formula, a missed frame or a swapped lane does not. The
// crossover coefficients stay within a few ulp of the model's, and the envelope levels, which
// follow the split bands, within 1e-5 of their value or 1e-7 absolute (-140 dB, far below the
// -48 dB where an envelope's value reaches 0). What involves none of those functions stays exact:
// phases, random draws and the crossover glide.
TEST (MotionEngineReference, MatchesPlainPerSampleModelWithinRounding)
{
    constexpr float tolerance = 1.0e-5f;
    // Compared as levels (square roots), so the tolerance applies on the amplitude scale.
    const auto bandLevel = [] (float energy) { return std::sqrt (std::max (energy, 0.0f)); };
    const auto correlation = [] (float ll, float rr, float lr)
    {
        const float r = std::sqrt (ll * rr);
        // Normalised and clamped to [-1, 1]. It reads 0 when the product of the powers is too
        // small to divide by.
        return r > 1e-12f ? std::clamp (lr / r, -1.0f, 1.0f) : 0.0f;
    };

    std::mt19937 rng (2024);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    double worst = 0.0;

    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        MotionEngine engine;
        reference::Engine model;
        engine.prepare (rate);
        model.prepare (rate);

        EngineSettings settings;
        Transport transport { false, 0.0, 120.0 };
        for (int block = 0; block < 400; ++block)
        {
            settings = randomSettings (rng, settings);
            // Mostly short blocks; now and then a long one, in which glides and smoothers settle.
            const int n = block % 37 == 36 ? 30000 : std::uniform_int_distribution<int> (0, 700) (rng);
            // The transport toggles every 7 blocks and bpm is set to 87.5 on every 11th. ppq jumps
            // to a random spot every 13th block and otherwise advances by n / fs * bpm / 60 beats,
            // so synced phases see both continuity and jumps.
            if (block % 7 == 0)
                transport.isPlaying = ! transport.isPlaying;
            transport.bpm = block % 11 == 0 ? 87.5 : transport.bpm;
            transport.ppqPosition = block % 13 == 0 ? std::uniform_real_distribution<double> (0.0, 64.0) (rng)
                                                    : transport.ppqPosition + n / (double) rate * transport.bpm / 60.0;

            const int kind = block % 5; // noise, silence, constant, quiet noise, loud noise
            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                // Per kind, the input is noise, silence, a constant 0.6 / -0.2, quiet noise or
                // loud noise. The right channel is noise at 0.5 except for silence and the
                // constant.
                const float a = kind == 1 ? 0.0f : kind == 2 ? 0.6f : noise (rng) * (kind == 3 ? 0.003f : kind == 4 ? 1.0f : 0.3f);
                l[(size_t) i] = a;
                r[(size_t) i] = kind == 2 ? -0.2f : kind == 1 ? 0.0f : noise (rng) * 0.5f;
            }
            // Copies so that both engines process the same input in place.
            std::vector<float> lr = l, rr = r;
            engine.process (l.data(), r.data(), n, settings, transport);
            model.process (lr.data(), rr.data(), n, settings, transport);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_NEAR (l[(size_t) i], lr[(size_t) i], tolerance) << "block " << block << " frame " << i;
                ASSERT_NEAR (r[(size_t) i], rr[(size_t) i], tolerance) << "block " << block << " frame " << i;
                worst = std::max ({ worst, (double) std::abs (l[(size_t) i] - lr[(size_t) i]),
                                    (double) std::abs (r[(size_t) i] - rr[(size_t) i]) });
            }
            for (int m = 0; m < 9; ++m)
            {
                ASSERT_NEAR (engine.targets[m], model.targets[m], tolerance) << "block " << block << " target " << m;
                ASSERT_NEAR (engine.modValues[m], model.modValues[m], tolerance) << "block " << block << " mod " << m;
                // Phases, random state and offsets involve none of the approximated functions, so
                // they must match exactly.
                ASSERT_EQ (engine.modulators[m].phase, model.mods[m].phase);
                ASSERT_EQ (engine.modulators[m].rngState, model.mods[m].rng);
                ASSERT_EQ (engine.modulators[m].phaseOffset, model.mods[m].offset);
                // Tolerance relative to the level, plus 1e-7 absolute, so quiet envelopes near
                // zero still compare.
                ASSERT_NEAR (engine.envelopes[m].level, model.envLevel[m], 1e-5f * model.envLevel[m] + 1e-7f)
                    << "block " << block << " envelope " << m;
            }
            for (int b = 0; b < 3; ++b)
                ASSERT_NEAR (bandLevel (engine.bandEnergy[b]), bandLevel (model.energy[b]), tolerance) << "block " << block;
            ASSERT_NEAR (correlation (engine.sumLL, engine.sumRR, engine.sumLR), correlation (model.sLL, model.sRR, model.sLR),
                         tolerance) << "block " << block;
            // The glide uses only log, exp and adds on identical targets, so it is compared for
            // exact equality.
            ASSERT_EQ (engine.lnLow, model.lnLow);
            ASSERT_EQ (engine.lnHigh, model.lnHigh);
            // 4e-7 relative is about 3.4 float ulps (1 ulp is about 1.19e-7 of the value).
            ASSERT_NEAR (engine.lowCoefficients.g, model.lo.g, 4e-7f * model.lo.g) << "block " << block;
            ASSERT_NEAR (engine.highCoefficients.g, model.hi.g, 4e-7f * model.hi.g) << "block " << block;
            ASSERT_NEAR (engine.highCoefficients.a1, model.hi.a1, 4e-7f * model.hi.a1) << "block " << block;
        }
    }
    RecordProperty ("worstOutputDifference", testing::PrintToString (worst));
}

// The block size only decides where the chunks of a block begin; every recurrence runs frame by
// frame, so the output of a long run is the same however the host cuts it.
TEST (MotionEngineReference, OutputDoesNotDependOnTheBlockSize)
{
    // The right channel alternates 300-frame stretches of noise and silence, so envelopes keep
    // attacking and releasing across block boundaries.
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Stereo input (24000);
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        input.left[i] = noise (rng);
        input.right[i] = (i / 300) % 2 ? noise (rng) : 0.0f;
    }

    for (int variant = 0; variant < 3; ++variant)
    {
        Stereo expected = input;
        MotionEngine first;
        first.prepare (48000.0);
        // The 4096-frame run is the reference. Sizes 1, 3, 64, 65, 333 and 512 must stay within
        // 1e-6 of it, sample by sample.
        run (first, expected, busySettings (variant), 4096);

        for (int blockSize : { 1, 3, 64, 65, 333, 512 })
        {
            SCOPED_TRACE (testing::Message() << "variant " << variant << " block size " << blockSize);
            Stereo io = input;
            MotionEngine engine;
            engine.prepare (48000.0);
            run (engine, io, busySettings (variant), blockSize);
            for (size_t i = 0; i < io.left.size(); ++i)
            {
                ASSERT_NEAR (io.left[i], expected.left[i], 1e-6f) << "frame " << i;
                ASSERT_NEAR (io.right[i], expected.right[i], 1e-6f) << "frame " << i;
            }
            for (int m = 0; m < 9; ++m)
                EXPECT_NEAR (engine.targets[m], first.targets[m], 1e-6f);
        }
    }
}

TEST (MotionEngineReference, BandSplitterProcessMatchesPlainStages)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    MotionEngine engine;
    engine.prepare (48000.0);
    // A zero-length first block designs the default crossover coefficients, which are then copied
    // into the model's layout.
    engine.process (nullptr, nullptr, 0, EngineSettings {}, {}); // designs the coefficients
    const auto copy = [] (const halvane::SvfCoefficients& c) { return reference::Coefs { c.g, c.k, c.a1, c.a2, c.a3 }; };
    const reference::Coefs lo = copy (engine.lowCoefficients), hi = copy (engine.highCoefficients);

    halvane::BandSplitter splitter;
    reference::Splitter model;
    for (int i = 0; i < 5000; ++i)
    {
        const float x = noise (rng);
        // The engine's splitter must produce the same bits as the plain stage chain, frame after
        // frame, for 5000 frames of noise.
        const auto out = splitter.process (engine.lowCoefficients, engine.highCoefficients, x);
        float expected[3];
        model.run (lo, hi, x, expected);
        ASSERT_EQ (bits (out.low), bits (expected[0]));
        ASSERT_EQ (bits (out.mid), bits (expected[1]));
        ASSERT_EQ (bits (out.high), bits (expected[2]));
    }
    // reset must zero both integrator states of every stage.
    splitter.reset();
    for (const auto& st : splitter.stages)
        EXPECT_TRUE (st.ic1 == 0.0f && st.ic2 == 0.0f);
}
