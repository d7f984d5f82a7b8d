#include "product/processor/MotionEngine.h"

#include "product/processor/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// Crossover designs in four lanes, one logarithm of a frequency in each: f = e^ln, held to
// [10, 0.45 * rate] (a NaN gives 10), g = tan (f * pi / rate), a1 = 1 / ((g + k) * g + 1),
// a2 = a1 * g, a3 = a2 * g. In three steps, so that a glide can run each over a whole chunk.
struct DesignLanes
{
    __m128 g, a1, a2, a3;
};

inline __m128 designArgument (__m128 lnFrequency, float sampleRate) noexcept
{
    using vmath::splat;
    __m128 f = vmath::exp (lnFrequency);
    f = vmath::select (_mm_cmpgt_ps (f, splat (10.0f)), f, splat (10.0f));
    f = _mm_min_ps (f, splat (0.45f * sampleRate));
    return _mm_div_ps (_mm_mul_ps (f, splat (pi)), splat (sampleRate));
}

inline DesignLanes designFromTangent (__m128 g, float k) noexcept
{
    using vmath::splat;
    const __m128 a1 = _mm_div_ps (splat (1.0f), _mm_add_ps (_mm_mul_ps (_mm_add_ps (g, splat (k)), g), splat (1.0f)));
    const __m128 a2 = _mm_mul_ps (a1, g);
    return { g, a1, a2, _mm_mul_ps (a2, g) };
}

inline DesignLanes designLanes (__m128 lnFrequency, float k, float sampleRate) noexcept
{
    return designFromTangent (vmath::tan (designArgument (lnFrequency, sampleRate)), k);
}

// The same design for one crossover, so that a set designed here and one designed during a glide
// are the same function of the logarithm.
inline void designCrossover (SvfCoefficients& c, float lnFrequency, float sampleRate) noexcept
{
    const DesignLanes d = designLanes (_mm_set1_ps (lnFrequency), c.k, sampleRate);
    c.g = _mm_cvtss_f32 (d.g);
    c.a1 = _mm_cvtss_f32 (d.a1);
    c.a2 = _mm_cvtss_f32 (d.a2);
    c.a3 = _mm_cvtss_f32 (d.a3);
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
};

struct ModulatorPlan
{
    DepthLaw law;
    float unmodulated = 0.0f; // the block's target value 0 .. 1
    bool envelope = false;
    bool zeroDepth = false;   // v * depth is a signed zero
    bool idle = false;        // an oscillator at depth 0: it only needs advancing
};


//==============================================================================
// Chunked, lane-parallel processing.

using vmath::splat;

constexpr int chunkSize = 64;

inline int roundUp4 (int n) noexcept { return (n + 3) & ~3; }

inline void fill (float* a, int n, float v) noexcept
{
    for (int i = 0; i < n; ++i)
        a[i] = v;
}

// The lanes past the last frame of a chunk take part in four-frame steps; they hold zeros.
inline void zeroTail (float* a, int n) noexcept
{
    for (int i = n; i < roundUp4 (n); ++i)
        a[i] = 0.0f;
}

// One filter stage in four lanes, with the same operations in the same order as svfStep.
struct StageLanes
{
    __m128 ic1, ic2;
};

struct CoefficientLanes
{
    __m128 a1, a2, a3, k, twoK;

    explicit CoefficientLanes (const SvfCoefficients& c) noexcept
        : a1 (splat (c.a1)), a2 (splat (c.a2)), a3 (splat (c.a3)), k (splat (c.k)), twoK (splat (2.0f * c.k))
    {
    }

    CoefficientLanes (__m128 a1_, __m128 a2_, __m128 a3_, __m128 k_, __m128 twoK_) noexcept
        : a1 (a1_), a2 (a2_), a3 (a3_), k (k_), twoK (twoK_)
    {
    }
};

// Where the split takes the coefficients of frame i from: one set for every frame...
struct FixedCoefficients
{
    CoefficientLanes low, high;
    const CoefficientLanes& lo (int) const noexcept { return low; }
    const CoefficientLanes& hi (int) const noexcept { return high; }
};

// ... or a set per frame (a gliding crossover), a1, a2 and a3 in rows of frames; k stays.
struct FrameCoefficients
{
    static constexpr int numRows = 8; // g, a1, a2, a3 of the low, then of the high crossover
    const float (*rows)[chunkSize];
    __m128 lowK, lowTwoK, highK, highTwoK;

    FrameCoefficients (const float (*r)[chunkSize], const SvfCoefficients& low, const SvfCoefficients& high) noexcept
        : rows (r), lowK (splat (low.k)), lowTwoK (splat (2.0f * low.k)), highK (splat (high.k)),
          highTwoK (splat (2.0f * high.k))
    {
    }
    CoefficientLanes lo (int i) const noexcept
    {
        return { _mm_load1_ps (rows[1] + i), _mm_load1_ps (rows[2] + i), _mm_load1_ps (rows[3] + i), lowK, lowTwoK };
    }
    CoefficientLanes hi (int i) const noexcept
    {
        return { _mm_load1_ps (rows[5] + i), _mm_load1_ps (rows[6] + i), _mm_load1_ps (rows[7] + i), highK, highTwoK };
    }
};

inline void stepLanes (StageLanes& s, const CoefficientLanes& c, __m128 u, __m128& band, __m128& low) noexcept
{
    const __m128 two = splat (2.0f);
    const __m128 w = _mm_sub_ps (u, s.ic2);
    band = _mm_add_ps (_mm_mul_ps (c.a1, s.ic1), _mm_mul_ps (c.a2, w));
    low = _mm_add_ps (_mm_add_ps (s.ic2, _mm_mul_ps (c.a2, s.ic1)), _mm_mul_ps (c.a3, w));
    s.ic1 = _mm_sub_ps (_mm_mul_ps (two, band), s.ic1);
    s.ic2 = _mm_sub_ps (_mm_mul_ps (two, low), s.ic2);
}

inline __m128 highPassLanes (const CoefficientLanes& c, __m128 u, __m128 band, __m128 low) noexcept
{
    return _mm_sub_ps (_mm_sub_ps (u, _mm_mul_ps (c.k, band)), low);
}

inline __m128 allPassLanes (const CoefficientLanes& c, __m128 u, __m128 band) noexcept
{
    return _mm_sub_ps (u, _mm_mul_ps (c.twoK, band));
}

// Both channels' splitters as four lane groups: A1 on (L, R, -, -); A2 and A3 on (L, R, L, R),
// both at the low crossover; AP and B1, then B2 and B3, at the high crossover. Each group's
// inputs are the outputs of the group before it in the same frame.
struct SplitLanes
{
    StageLanes a1, a23, apB1, b23;

    static __m128 pack (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }

    void load (const BandSplitter& l, const BandSplitter& r) noexcept
    {
        using S = BandSplitter;
        const auto group = [&] (StageLanes& g, int lo, int hi)
        {
            g.ic1 = pack (l.stages[lo].ic1, r.stages[lo].ic1, l.stages[hi].ic1, r.stages[hi].ic1);
            g.ic2 = pack (l.stages[lo].ic2, r.stages[lo].ic2, l.stages[hi].ic2, r.stages[hi].ic2);
        };
        a1.ic1 = pack (l.stages[S::A1].ic1, r.stages[S::A1].ic1, 0.0f, 0.0f);
        a1.ic2 = pack (l.stages[S::A1].ic2, r.stages[S::A1].ic2, 0.0f, 0.0f);
        group (a23, S::A2, S::A3);
        group (apB1, S::AP, S::B1);
        group (b23, S::B2, S::B3);
    }

    void store (BandSplitter& l, BandSplitter& r) const noexcept
    {
        using S = BandSplitter;
        const auto group = [&] (const StageLanes& g, int lo, int hi)
        {
            alignas (16) float c1[4], c2[4];
            _mm_store_ps (c1, g.ic1);
            _mm_store_ps (c2, g.ic2);
            l.stages[lo] = { c1[0], c2[0] };
            r.stages[lo] = { c1[1], c2[1] };
            if (hi >= 0)
            {
                l.stages[hi] = { c1[2], c2[2] };
                r.stages[hi] = { c1[3], c2[3] };
            }
        };
        group (a1, S::A1, -1);
        group (a23, S::A2, S::A3);
        group (apB1, S::AP, S::B1);
        group (b23, S::B2, S::B3);
    }

    // The four lane groups of one frame, each fed by the one before it.
    __m128 stageA1 (const CoefficientLanes& lo, __m128 x) noexcept
    {
        __m128 band, low;
        stepLanes (a1, lo, x, band, low);
        return _mm_movelh_ps (low, highPassLanes (lo, x, band, low)); // (A1 low L, R, hp1 L, R)
    }

    __m128 stageA23 (const CoefficientLanes& lo, __m128 u) noexcept
    {
        __m128 band, low;
        stepLanes (a23, lo, u, band, low);
        return _mm_shuffle_ps (low, highPassLanes (lo, u, band, low), _MM_SHUFFLE (3, 2, 1, 0)); // (A2 low L, R, rest L, R)
    }

    __m128 stageApB1 (const CoefficientLanes& hi, __m128 u, __m128& lowBand) noexcept
    {
        __m128 band, low;
        stepLanes (apB1, hi, u, band, low);
        lowBand = allPassLanes (hi, u, band);
        return _mm_movehl_ps (highPassLanes (hi, u, band, low), low); // (B1 low L, R, hp2 L, R)
    }

    __m128 stageB23 (const CoefficientLanes& hi, __m128 u) noexcept
    {
        __m128 band, low;
        stepLanes (b23, hi, u, band, low);
        return _mm_shuffle_ps (low, highPassLanes (hi, u, band, low), _MM_SHUFFLE (3, 2, 1, 0)); // (mid L, R, high L, R)
    }

    // One frame; returns (low L, low R, -, -) and (mid L, mid R, high L, high R).
    void process (const CoefficientLanes& lo, const CoefficientLanes& hi, __m128 x, __m128& lowBand,
                  __m128& midHigh) noexcept
    {
        const __m128 u3 = stageA23 (lo, stageA1 (lo, x));
        midHigh = stageB23 (hi, stageApB1 (hi, u3, lowBand));
    }

    // n frames, software-pipelined: step t runs B2/B3 on frame t - 3, AP/B1 on frame t - 2, A2/A3
    // on frame t - 1 and A1 on frame t, four independent groups, each with the coefficients of its
    // own frame. Each group still sees its frames in order, so the result is that of process()
    // frame by frame.
    template <typename Coefficients>
    void processFrames (const Coefficients& coefficients, const float* left, const float* right, int n,
                        float* lowOut, float* midHighOut) noexcept
    {
        // Local copies, which the stores to the outputs cannot alias: the states and coefficients
        // stay in registers.
        SplitLanes s = *this;
        const Coefficients c = coefficients;
        s.run (c, left, right, n, lowOut, midHighOut);
        *this = s;
    }

    template <typename Coefficients>
    [[gnu::always_inline]] void run (const Coefficients& c, const float* left, const float* right, int n, float* lowOut,
              float* midHighOut) noexcept
    {
        const auto input = [&] (int i) { return _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)); };
        const auto storeLow = [&] (int i, __m128 v) { _mm_storel_pi (reinterpret_cast<__m64*> (lowOut + 2 * i), v); };
        if (n < 4)
        {
            for (int i = 0; i < n; ++i)
            {
                __m128 lowBand, midHigh;
                process (c.lo (i), c.hi (i), input (i), lowBand, midHigh);
                storeLow (i, lowBand);
                _mm_store_ps (midHighOut + 4 * i, midHigh);
            }
            return;
        }

        __m128 lowBand;
        __m128 u2 = stageA1 (c.lo (0), input (0));
        __m128 u3 = stageA23 (c.lo (0), u2);
        u2 = stageA1 (c.lo (1), input (1));
        __m128 u4 = stageApB1 (c.hi (0), u3, lowBand);
        storeLow (0, lowBand);
        u3 = stageA23 (c.lo (1), u2);
        u2 = stageA1 (c.lo (2), input (2));
        // The coefficients of a frame pass from one group to the next with it.
        auto lowNext = c.lo (2);
        auto highNext = c.hi (0);
        for (int t = 3; t < n; ++t)
        {
            const auto lowPrevious = lowNext;
            const auto highPrevious = highNext;
            lowNext = c.lo (t);
            highNext = c.hi (t - 2);
            _mm_store_ps (midHighOut + 4 * (t - 3), stageB23 (highPrevious, u4));
            u4 = stageApB1 (highNext, u3, lowBand);
            storeLow (t - 2, lowBand);
            u3 = stageA23 (lowPrevious, u2);
            u2 = stageA1 (lowNext, input (t));
        }
        _mm_store_ps (midHighOut + 4 * (n - 3), stageB23 (c.hi (n - 3), u4));
        u4 = stageApB1 (c.hi (n - 2), u3, lowBand);
        storeLow (n - 2, lowBand);
        u3 = stageA23 (c.lo (n - 1), u2);
        _mm_store_ps (midHighOut + 4 * (n - 2), stageB23 (c.hi (n - 2), u4));
        u4 = stageApB1 (c.hi (n - 1), u3, lowBand);
        storeLow (n - 1, lowBand);
        _mm_store_ps (midHighOut + 4 * (n - 1), stageB23 (c.hi (n - 1), u4));
    }
};

// One depth law in four lanes.
struct LawLanes
{
    DepthLaw::Kind kind = DepthLaw::linear;
    __m128 depth, drive, inverseTanhDrive, negative;

    void set (const DepthLaw& law) noexcept
    {
        kind = law.kind;
        depth = splat (law.depth);
        drive = splat (law.drive);
        inverseTanhDrive = splat (1.0f / law.tanhDrive); // a product in place of a quotient per frame
        negative = _mm_castsi128_ps (_mm_set1_epi32 (law.negative ? (int) 0x80000000u : 0));
    }

    __m128 apply (__m128 v) const noexcept
    {
        switch (kind)
        {
            case DepthLaw::linear: return _mm_mul_ps (v, depth);
            case DepthLaw::driven: return _mm_xor_ps (_mm_mul_ps (vmath::tanh (_mm_mul_ps (drive, v)), inverseTanhDrive), negative);
            default: return _mm_xor_ps (v, negative);
        }
    }
};

// Oscillator phases side by side, two to a register of doubles, with the same double-precision
// steps and draws as the frame step. With withX the float phase x = frac (offset + phase) of every
// frame goes to row m of x. Padding lanes (row 9) have phase 0 and increment 0: they never wrap.
struct PhaseLanes
{
    static constexpr int padding = MotionEngine::numTargets;
    int lanes[MotionEngine::numTargets + 1];
    int count = 0;
    // Offsets in [0, 1], phases in [0, 1] and increments in [0, 1e6]: every phase stays below 2^31,
    // and offset + phase after the wrap check below 2.
    bool simple = true;

    void add (int m, const Modulator& mod) noexcept
    {
        lanes[count++] = m;
        lanes[count] = padding;
        simple = simple && mod.phaseOffset >= 0.0f && mod.phaseOffset <= 1.0f && mod.phase >= 0.0
                 && mod.phase <= 1.0 && mod.increment >= 0.0 && mod.increment <= 1.0e6;
    }
    int numPairs() const noexcept { return (count + 1) / 2; }
};

// The oscillators whose waveform reads the random values. Those change only where a phase wraps,
// so each run of frames between two wraps is filled with the values it had, when it ends.
struct RandomRecord
{
    bool keeps[MotionEngine::numTargets + 1] {}; // by modulator; the padding lane keeps nothing
    int start[MotionEngine::numTargets + 1] {};
    float (*random)[chunkSize] = nullptr;
    float (*previous)[chunkSize] = nullptr;

    void fillTo (int m, const Modulator& mod, int end) noexcept
    {
        fill (random[m] + start[m], end - start[m], mod.random);
        fill (previous[m] + start[m], end - start[m], mod.previousRandom);
        start[m] = end;
    }

    // Frame i wraps the lanes in mask of modulators a and b: their runs end before its draws.
    void beforeDraws (int a, int b, int mask, const Modulator* mods, int i) noexcept
    {
        if ((mask & 1) != 0 && keeps[a])
            fillTo (a, mods[a], i);
        if ((mask & 2) != 0 && keeps[b])
            fillTo (b, mods[b], i);
    }

    void finish (const Modulator* mods, int n) noexcept
    {
        for (int m = 0; m < MotionEngine::numTargets; ++m)
            if (keeps[m])
                fillTo (m, mods[m], n);
    }
};

// A wrap in one or both lanes of a pair: the phase drops its integer part and the modulator draws.
[[gnu::noinline]] __m128d wrapPair (__m128d phase, int mask, Modulator* a, Modulator* b) noexcept
{
    alignas (16) double d[2];
    _mm_store_pd (d, phase);
    if (mask & 1)
    {
        d[0] -= std::floor (d[0]);
        a->drawRandom();
    }
    if (mask & 2)
    {
        d[1] -= std::floor (d[1]);
        b->drawRandom();
    }
    return _mm_load_pd (d);
}

// The same for phases in [0, 2^31), where truncation is the floor (and a lane below 1 keeps its
// phase): no memory round trip, so the phases can stay in registers.
inline __m128d wrapPairInRange (__m128d phase, int mask, Modulator* a, Modulator* b) noexcept
{
    phase = _mm_sub_pd (phase, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (phase)));
    if (mask & 1)
        a->drawRandom();
    if (mask & 2)
        b->drawRandom();
    return phase;
}

// Work of each frame that runs beside the phases (nothing, or the envelope levels).
struct NoFrameWork
{
    void step (int) noexcept {}
};

// Up to four envelope followers' levels in lanes, frame by frame, each following its band's |mid|.
struct EnvelopeLevels
{
    __m128 level, attack, release;
    const float* rows[4];
    float* levels; // four lanes per frame

    void step (int i) noexcept
    {
        const __m128 x = _mm_setr_ps (rows[0][i], rows[1][i], rows[2][i], rows[3][i]);
        const __m128 c = vmath::select (_mm_cmpgt_ps (x, level), attack, release);
        level = _mm_add_ps (level, _mm_mul_ps (_mm_sub_ps (x, level), c));
        _mm_store_ps (levels + 4 * i, level);
    }
};

template <int N, bool withX, bool simple, typename FrameWork>
inline void runPhasePairs (Modulator* mods, const int* lanes, int n, float (*x)[chunkSize],
                           RandomRecord& record, FrameWork& work) noexcept
{
    Modulator* first[N];
    Modulator* second[N];
    int rowA[N], rowB[N];
    __m128d phase[N], increment[N], offset[N];
    for (int p = 0; p < N; ++p)
    {
        rowA[p] = lanes[2 * p];
        rowB[p] = lanes[2 * p + 1];
        Modulator* a = first[p] = mods + rowA[p];
        Modulator* b = second[p] = rowB[p] == PhaseLanes::padding ? nullptr : mods + rowB[p];
        phase[p] = _mm_setr_pd (a->phase, b != nullptr ? b->phase : 0.0);
        increment[p] = _mm_setr_pd (a->increment, b != nullptr ? b->increment : 0.0);
        offset[p] = _mm_setr_pd ((double) a->phaseOffset, b != nullptr ? (double) b->phaseOffset : 0.0);
    }

    const __m128d one = _mm_set1_pd (1.0);
    for (int i = 0; i < n; ++i)
    {
#pragma GCC unroll 8
        for (int p = 0; p < N; ++p)
        {
            phase[p] = _mm_add_pd (phase[p], increment[p]);
            const int wrapped = _mm_movemask_pd (_mm_cmpge_pd (phase[p], one));
            if (__builtin_expect (wrapped != 0, 0))
            {
                record.beforeDraws (rowA[p], rowB[p], wrapped, mods, i);
                phase[p] = simple ? wrapPairInRange (phase[p], wrapped, first[p], second[p])
                                  : wrapPair (phase[p], wrapped, first[p], second[p]);
            }
        }

        if (withX)
        {
#pragma GCC unroll 8
            for (int p = 0; p < N; ++p)
            {
                __m128d sum = _mm_add_pd (offset[p], phase[p]);
                if (simple)
                {
                    sum = _mm_sub_pd (sum, _mm_and_pd (_mm_cmpge_pd (sum, one), one));
                }
                else
                {
                    alignas (16) double d[2];
                    _mm_store_pd (d, sum);
                    d[0] -= std::floor (d[0]);
                    d[1] -= std::floor (d[1]);
                    sum = _mm_load_pd (d);
                }
                const __m128 xf = _mm_cvtpd_ps (sum);
                x[rowA[p]][i] = _mm_cvtss_f32 (xf);
                x[rowB[p]][i] = _mm_cvtss_f32 (_mm_shuffle_ps (xf, xf, 1));
            }
        }

        work.step (i);
    }
    record.finish (mods, n);

    for (int p = 0; p < N; ++p)
    {
        alignas (16) double d[2];
        _mm_store_pd (d, phase[p]);
        first[p]->phase = d[0];
        if (second[p] != nullptr)
            second[p]->phase = d[1];
    }
}

// The phases; with a FrameWork, its steps run in the same loop, so that its chain of steps
// overlaps theirs (a local copy keeps its state in registers).
template <bool withX, bool simple, typename FrameWork = NoFrameWork>
inline void runPhases (const PhaseLanes& pl, Modulator* mods, int n, float (*x)[chunkSize],
                       RandomRecord& record, FrameWork* frameWork = nullptr) noexcept
{
    FrameWork work = frameWork != nullptr ? *frameWork : FrameWork {};
    switch (pl.numPairs())
    {
        case 1: runPhasePairs<1, withX, simple> (mods, pl.lanes, n, x, record, work); break;
        case 2: runPhasePairs<2, withX, simple> (mods, pl.lanes, n, x, record, work); break;
        case 3: runPhasePairs<3, withX, simple> (mods, pl.lanes, n, x, record, work); break;
        case 4: runPhasePairs<4, withX, simple> (mods, pl.lanes, n, x, record, work); break;
        case 5: runPhasePairs<5, withX, simple> (mods, pl.lanes, n, x, record, work); break;
        default: break;
    }
    if (frameWork != nullptr)
        *frameWork = work;
}

// Waveform values of four frames.
inline __m128 waveLanes (int shape, __m128 x, __m128 random, __m128 previous) noexcept
{
    const __m128 one = splat (1.0f), two = splat (2.0f);
    switch (shape)
    {
        case 0: return vmath::sin (_mm_mul_ps (x, splat (twoPi)));
        case 1: return _mm_sub_ps (one, _mm_mul_ps (splat (4.0f), vmath::absolute (_mm_sub_ps (x, splat (0.5f)))));
        case 2: return _mm_sub_ps (_mm_mul_ps (two, x), one);
        case 3: return _mm_sub_ps (one, _mm_mul_ps (two, x));
        case 4: return vmath::select (_mm_cmplt_ps (x, splat (0.5f)), one, splat (-1.0f));
        case 5: return vmath::select (_mm_cmplt_ps (x, splat (0.25f)), one, splat (-1.0f));
        case 6: return random;
        case 7:
        {
            const __m128 ease = _mm_sub_ps (splat (3.0f), _mm_mul_ps (two, x));
            return _mm_add_ps (previous, _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (random, previous), _mm_mul_ps (x, x)), ease));
        }
        default: return _mm_setzero_ps();
    }
}

// One oscillator's values over a chunk from its phases (and random values): writes the target
// offsets 0.5 * s and returns the s of the last frame.
inline float oscillatorValues (int shape, const LawLanes& law, const float* x, const float* random,
                               const float* previous, int n, float* offsets) noexcept
{
    const bool keepRandom = shape == 6 || shape == 7;
    const __m128 half = splat (0.5f);
    __m128 s = _mm_setzero_ps();
    const auto wave = [&] (int i)
    {
        const __m128 r = keepRandom ? _mm_load_ps (random + i) : _mm_setzero_ps();
        const __m128 p = keepRandom ? _mm_load_ps (previous + i) : _mm_setzero_ps();
        return waveLanes (shape, _mm_load_ps (x + i), r, p);
    };
    if (shape == 6)
    {
        // S&H holds its value from wrap to wrap: four frames that hold the last four's values
        // (bit for bit) take their results.
        __m128i held = _mm_set1_epi32 (-1); // no random value has these bits
        __m128 result = _mm_setzero_ps();
        for (int i = 0; i < n; i += 4)
        {
            const __m128 r = _mm_load_ps (random + i);
            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (r), held)) != 0xffff)
            {
                held = _mm_castps_si128 (r);
                s = law.apply (r);
                result = _mm_mul_ps (half, s);
            }
            _mm_store_ps (offsets + i, result);
        }
    }
    else if (law.kind == DepthLaw::driven)
    {
        // The waveform and the drive in two passes: two short chains per four frames, which
        // overlap from one iteration to the next, in place of one long one.
        for (int i = 0; i < n; i += 4)
            _mm_store_ps (offsets + i, wave (i));
        for (int i = 0; i < n; i += 4)
        {
            s = law.apply (_mm_load_ps (offsets + i));
            _mm_store_ps (offsets + i, _mm_mul_ps (half, s));
        }
    }
    else
    {
        for (int i = 0; i < n; i += 4)
        {
            s = law.apply (wave (i));
            _mm_store_ps (offsets + i, _mm_mul_ps (half, s));
        }
    }
    alignas (16) float last[4];
    _mm_store_ps (last, s);
    return last[(n - 1) & 3];
}

// The nine targets' laws of position, width and volume for one band, per frame:
// lp = cL * lw + sL * rw, rp = cR * rw + sR * lw, and the volume gain.
struct BandLaws
{
    alignas (16) float width[chunkSize], cL[chunkSize], sL[chunkSize], cR[chunkSize], sR[chunkSize], gain[chunkSize];
};

inline void widthLawLanes (__m128 width, BandLaws& out, int i) noexcept
{
    _mm_store_ps (out.width + i, _mm_mul_ps (splat (2.0f), width));
}

[[gnu::always_inline]] inline void positionLawLanes (__m128 position, BandLaws& out, int i) noexcept
{
    const __m128 one = splat (1.0f), zero = _mm_setzero_ps();
    const __m128 p = _mm_sub_ps (_mm_mul_ps (splat (2.0f), position), one);
    const __m128 ap = vmath::absolute (p);
    __m128 sine, cosine;
    vmath::sinCosQuarter (_mm_mul_ps (ap, splat (halfPi)), sine, cosine);
    const __m128 sinScaled = _mm_mul_ps (sine, splat (sqrtHalf));
    const __m128 dead = _mm_cmple_ps (ap, splat (positionTolerance));
    const __m128 negative = _mm_cmplt_ps (p, zero);
    // Left of centre the left channel keeps lw and takes in the right; right of centre the
    // mirror image; inside the dead zone both stay.
    const __m128 leftKeeps = _mm_or_ps (negative, dead);
    const __m128 rightKeeps = _mm_or_ps (_mm_cmpge_ps (p, zero), dead);
    _mm_store_ps (out.cL + i, vmath::select (leftKeeps, one, cosine));
    _mm_store_ps (out.sL + i, _mm_andnot_ps (dead, _mm_and_ps (negative, sinScaled)));
    _mm_store_ps (out.cR + i, vmath::select (rightKeeps, one, cosine));
    _mm_store_ps (out.sR + i, _mm_andnot_ps (dead, _mm_andnot_ps (negative, sinScaled)));
}

[[gnu::always_inline]] inline void volumeLawLanes (__m128 volume, BandLaws& out, int i) noexcept
{
    const __m128 db = _mm_sub_ps (_mm_mul_ps (volume, splat (66.0f)), splat (60.0f));
    const __m128 silent = _mm_cmple_ps (db, splat (silentDb));
    _mm_store_ps (out.gain + i, _mm_andnot_ps (silent, vmath::exp (_mm_mul_ps (db, splat (dbToNeper)))));
}

// Target t (0 position, 1 width, 2 volume) of a band: its law for frames 0 .. n - 1, from the
// target's value per frame (or one value for all frames when values is null).
inline void targetLaws (int t, const float* values, float value, int n, BandLaws& out) noexcept
{
    if (values == nullptr)
    {
        // One value for every frame: the law of four frames, repeated.
        const auto repeat = [n] (float* row)
        {
            const __m128 v = _mm_load_ps (row);
            for (int i = 4; i < n; i += 4)
                _mm_store_ps (row + i, v);
        };
        switch (t)
        {
            case 0:
                positionLawLanes (splat (value), out, 0);
                repeat (out.cL);
                repeat (out.sL);
                repeat (out.cR);
                repeat (out.sR);
                break;
            case 1: widthLawLanes (splat (value), out, 0); repeat (out.width); break;
            default: volumeLawLanes (splat (value), out, 0); repeat (out.gain); break;
        }
        return;
    }

    const auto at = [&] (int i) { return _mm_load_ps (values + i); };
    switch (t)
    {
        case 0: for (int i = 0; i < n; i += 4) positionLawLanes (at (i), out, i); break;
        case 1: for (int i = 0; i < n; i += 4) widthLawLanes (at (i), out, i); break;
        default: for (int i = 0; i < n; i += 4) volumeLawLanes (at (i), out, i); break;
    }
}

// Groups of four one-pole smoothers, y += (v - y) * c per frame, with v = min (hi, max (lo, u + x))
// from the frame's input x: a target with an offset (lo 0, hi 1: std::clamp exactly, for signed
// zeros and NaN too), a fixed target u (x -0, which leaves every u as it is, and no bounds) or
// the input itself (u -0, no bounds). Each lane has a row of inputs and a row of outputs: four
// frames of a group's rows at a time are transposed so that the lanes hold the smoothers, stepped
// frame by frame and transposed back. The groups step side by side, so that their chains of steps
// overlap. Writes frames 0 .. n4 - 1 of the outputs (those from n on are scratch) and leaves each
// group's states after frame n - 1 in y.
struct SmootherGroup
{
    __m128 y, c, u, lo, hi;
    const float* src[4];
    float* dst[4];
};

// Without bounds the input is x itself (u, lo and hi unread); without outputs only the states
// after frame n - 1 are kept.
template <int G, bool bounded = true, bool outputs = true>
inline void smoothGroups (SmootherGroup* groups, int n) noexcept
{
    __m128 y[G], c[G];
    for (int g = 0; g < G; ++g)
    {
        y[g] = groups[g].y;
        c[g] = groups[g].c;
    }
    // Four frames from frame i; the states step on to the fourth.
    const auto step = [&] (int i, __m128 (&out)[G][4])
    {
        __m128 v[G][4];
        for (int g = 0; g < G; ++g)
        {
            const SmootherGroup& sg = groups[g];
            __m128 r0 = _mm_load_ps (sg.src[0] + i), r1 = _mm_load_ps (sg.src[1] + i);
            __m128 r2 = _mm_load_ps (sg.src[2] + i), r3 = _mm_load_ps (sg.src[3] + i);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3); // r0 .. r3: frames i .. i + 3 of the four lanes
            const __m128 rows[4] = { r0, r1, r2, r3 };
            for (int j = 0; j < 4; ++j)
                v[g][j] = bounded ? _mm_min_ps (sg.hi, _mm_max_ps (sg.lo, _mm_add_ps (sg.u, rows[j]))) : rows[j];
        }
        for (int j = 0; j < 4; ++j)
            for (int g = 0; g < G; ++g)
                out[g][j] = y[g] = _mm_add_ps (y[g], _mm_mul_ps (_mm_sub_ps (v[g][j], y[g]), c[g]));
        if constexpr (outputs)
            for (int g = 0; g < G; ++g)
            {
                __m128 o0 = out[g][0], o1 = out[g][1], o2 = out[g][2], o3 = out[g][3];
                _MM_TRANSPOSE4_PS (o0, o1, o2, o3);
                _mm_store_ps (groups[g].dst[0] + i, o0);
                _mm_store_ps (groups[g].dst[1] + i, o1);
                _mm_store_ps (groups[g].dst[2] + i, o2);
                _mm_store_ps (groups[g].dst[3] + i, o3);
            }
    };

    // Whole steps of four frames keep the states in registers; the frames of a last, partial
    // step leave theirs after frame n - 1 (later lanes are padding).
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 out[G][4];
        step (i, out);
    }
    if (i < n)
    {
        __m128 out[G][4];
        step (i, out);
        for (int g = 0; g < G; ++g)
            y[g] = out[g][n - i - 1];
    }
    for (int g = 0; g < G; ++g)
        groups[g].y = y[g];
}

inline void smoothGroups (SmootherGroup* groups, int count, int n) noexcept
{
    switch (count)
    {
        case 1: smoothGroups<1> (groups, n); break;
        case 2: smoothGroups<2> (groups, n); break;
        case 3: smoothGroups<3> (groups, n); break;
        case 4: smoothGroups<4> (groups, n); break;
        case 5: smoothGroups<5> (groups, n); break;
        default: break;
    }
}

struct Scratch
{
    alignas (16) float band[2][3][chunkSize]; // [channel][band][frame]
    alignas (16) float mid[3][chunkSize];
    alignas (16) float absMid[4][chunkSize];   // row 3 stays zero for unused envelope lanes
    alignas (16) float offsets[MotionEngine::numTargets][chunkSize];
    alignas (16) float zeros[chunkSize];
    alignas (16) float negativeZeros[chunkSize]; // x + -0 is x for every x
    alignas (16) float discard[chunkSize];       // outputs of padding lanes
    alignas (16) float products[3][chunkSize]; // L * L, R * R, L * R of the output
    alignas (16) float targets[MotionEngine::numTargets][chunkSize];
    alignas (16) float gate[3][chunkSize], bypass[3][chunkSize], outGain[chunkSize], mix[chunkSize];
    alignas (16) float wet[2][chunkSize], energyIn[3][chunkSize];
    alignas (16) float out[2][chunkSize];
    alignas (16) float levels[chunkSize * 4]; // one group's envelope levels, four lanes per frame
    alignas (16) float x[MotionEngine::numTargets + 1][chunkSize]; // row 9: padding lanes
    alignas (16) float random[MotionEngine::numTargets][chunkSize], previous[MotionEngine::numTargets][chunkSize];
    alignas (16) float lowStage[chunkSize * 2 + 4];
    alignas (16) float midHighStage[chunkSize * 4];
    alignas (16) float lnLow[chunkSize], lnHigh[chunkSize];           // a glide's logarithms per frame
    alignas (16) float coefficients[FrameCoefficients::numRows][chunkSize]; // and its designs
    BandLaws laws[3];
};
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
    // State in locals, so that the stores to the audio buffers cannot alias it.
    float lnLowS = lnLow, lnHighS = lnHigh;
    SvfCoefficients lowC = lowCoefficients, highC = highCoefficients;
    CoefficientLanes lowLanes (lowC), highLanes (highC);
    SplitLanes split;
    split.load (splitterLeft, splitterRight);

    Modulator mods[numTargets];
    float tgt[numTargets], modVal[numTargets];
    for (int m = 0; m < numTargets; ++m)
    {
        mods[m] = modulators[m];
        tgt[m] = targets[m];
        modVal[m] = modValues[m];
    }
    float gate[3], byp[3], energy[3];
    for (int b = 0; b < 3; ++b)
    {
        gate[b] = gates[b];
        byp[b] = bypasses[b];
        energy[b] = bandEnergy[b];
    }
    float outGain = outputGain, mixS = mix;
    float sLL = sumLL, sRR = sumRR, sLR = sumLR;
    const float tCoef = targetCoef, gCoef = gateCoef, xCoef = crossoverCoef, oCoef = outputCoef;
    const float cCoef = correlationCoef, eCoef = energyCoef;
    const float sr = sampleRate;

    //--------------------------------------------------------------------------
    // Plans of the passes.
    Scratch sc;
    fill (sc.zeros, chunkSize, 0.0f);
    fill (sc.negativeZeros, chunkSize, -0.0f);

    LawLanes laws[numTargets];
    int oscillators[numTargets], envelopeTargets[numTargets], moving[numTargets];
    int numOscillators = 0, numEnvelopes = 0, numMoving = 0;
    int randomOscillators[numTargets], numRandom = 0;
    PhaseLanes activePhases, idlePhases;
    const float* offsetSource[numTargets];
    for (int m = 0; m < numTargets; ++m)
    {
        const ModulatorPlan& plan = plans[m];
        // A square or pulse wave is +1 or -1, which the drive maps onto itself exactly.
        DepthLaw law = plan.law;
        if (! plan.envelope && (mods[m].shape == 4 || mods[m].shape == 5) && law.kind == DepthLaw::driven)
            law.kind = DepthLaw::unshaped;
        laws[m].set (law);
        if (plan.envelope)
            envelopeTargets[numEnvelopes++] = m;
        else if (plan.idle)
            idlePhases.add (m, mods[m]);
        else
        {
            oscillators[numOscillators++] = m;
            activePhases.add (m, mods[m]);
            if (mods[m].shape == 6 || mods[m].shape == 7)
                randomOscillators[numRandom++] = m;
        }

        // An idle oscillator or an envelope at depth 0 adds a signed zero: the target glides to
        // its setting, and once there (a fixed point of the smoother) it stays for the block.
        const bool zeroOffset = plan.idle || (plan.envelope && plan.zeroDepth);
        offsetSource[m] = zeroOffset ? sc.zeros : sc.offsets[m];
        const bool steady = zeroOffset && tgt[m] + (clamp01 (plan.unmodulated) - tgt[m]) * tCoef == tgt[m];
        if (! steady)
            moving[numMoving++] = m;
    }

    // The laws of steady targets hold for the whole block.
    for (int m = 0; m < numTargets; ++m)
        if (std::find (moving, moving + numMoving, m) == moving + numMoving)
            targetLaws (m % 3, nullptr, tgt[m], chunkSize, sc.laws[m / 3]);

    // Envelope followers in groups of four lanes; unused lanes follow a silent row.
    fill (sc.absMid[3], chunkSize, 0.0f);
    const int numEnvelopeGroups = (numEnvelopes + 3) / 4;
    EnvelopeFollower envs[numTargets];
    for (int m = 0; m < numTargets; ++m)
        envs[m] = envelopes[m];

    // The output gain, mix, gate and bypass smoothers.
    alignas (16) float smoothers[8] = { outGain, mixS, gate[0], gate[1], gate[2], byp[0], byp[1], byp[2] };
    alignas (16) const float smootherTargets[8] = { outputTarget, mixTarget, gateTargets[0], gateTargets[1],
                                                    gateTargets[2], bypassTargets[0], bypassTargets[1], bypassTargets[2] };
    alignas (16) const float smootherCoefs[8] = { oCoef, oCoef, gCoef, gCoef, gCoef, gCoef, gCoef, gCoef };
    float* const smootherRows[8] = { sc.outGain, sc.mix, sc.gate[0], sc.gate[1], sc.gate[2], sc.bypass[0], sc.bypass[1], sc.bypass[2] };
    // One at its fixed point stays there for the block: its row is filled once. The others step
    // beside the moving targets.
    int movingSmoothers[8], numMovingSmoothers = 0;
    for (int j = 0; j < 8; ++j)
    {
        if (smoothers[j] + (smootherTargets[j] - smoothers[j]) * smootherCoefs[j] == smoothers[j])
            fill (smootherRows[j], chunkSize, smoothers[j]);
        else
            movingSmoothers[numMovingSmoothers++] = j;
    }

    // The band energies and the correlation sums likewise (the last two lanes are padding).
    alignas (16) float meters[8] = { energy[0], energy[1], energy[2], sLL, sRR, sLR, 0.0f, 0.0f };
    alignas (16) const float meterCoefs[8] = { eCoef, eCoef, eCoef, cCoef, cCoef, cCoef, 0.0f, 0.0f };
    const float* const meterInputs[8] = { sc.energyIn[0], sc.energyIn[1], sc.energyIn[2], sc.products[0],
                                          sc.products[1], sc.products[2], sc.zeros, sc.zeros };

    //--------------------------------------------------------------------------
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        const int n4 = roundUp4 (n);
        float* const inL = left + start;
        float* const inR = right + start;

        // 1. Crossover glide and split. The glide runs frame by frame; the coefficients of every
        //    frame are designed four frames at a time and the split takes each frame's own set. A
        //    coefficient set is a function of its logarithm alone, so a crossover whose logarithm
        //    does not change (one whose single-precision steps stall short of the 1e-5 window)
        //    keeps the set it has. Outside a glide the logarithms stay where they are for the rest
        //    of the block.
        const bool gliding = std::abs (lnLowS - lnLowT) > crossoverTolerance
                             || std::abs (lnHighS - lnHighT) > crossoverTolerance;
        if (! gliding)
        {
            split.processFrames (FixedCoefficients { lowLanes, highLanes }, inL, inR, n, sc.lowStage, sc.midHighStage);
        }
        else
        {
            const float lnLowStart = lnLowS, lnHighStart = lnHighS;
            // Frames i .. i + 3 of the glide (the frames from n on keep the last values).
            const auto glideFour = [&] (int i)
            {
                for (int j = i; j < i + 4; ++j)
                {
                    if (j < n && (std::abs (lnLowS - lnLowT) > crossoverTolerance
                                  || std::abs (lnHighS - lnHighT) > crossoverTolerance))
                    {
                        lnLowS = lnLowS + (lnLowT - lnLowS) * xCoef;
                        lnHighS = lnHighS + (lnHighT - lnHighS) * xCoef;
                    }
                    sc.lnLow[j] = lnLowS;
                    sc.lnHigh[j] = lnHighS;
                }
            };

            // The designs of both crossovers, one step at a time over the chunk: short independent
            // iterations in place of one long chain per four frames. The glide's chain of steps
            // runs four frames ahead inside the first step, so that its latency overlaps it.
            float (*const rows)[chunkSize] = sc.coefficients;
            const float* const lns[2] = { sc.lnLow, sc.lnHigh };
            glideFour (0);
            for (int i = 0; i < n4; i += 4)
            {
                if (i + 4 < n4)
                    glideFour (i + 4);
                _mm_store_ps (rows[0] + i, designArgument (_mm_load_ps (sc.lnLow + i), sr));
                _mm_store_ps (rows[4] + i, designArgument (_mm_load_ps (sc.lnHigh + i), sr));
            }
            // A crossover that gets a step moves in the first frame and then on; one that does not
            // (its steps stall in single precision) keeps its set for the chunk.
            for (int c = 0; c < 2; ++c)
            {
                const SvfCoefficients& kept = c == 0 ? lowC : highC;
                float (*const r)[chunkSize] = rows + 4 * c;
                if (lns[c][0] == (c == 0 ? lnLowStart : lnHighStart))
                {
                    fill (r[0], n4, kept.g);
                    fill (r[1], n4, kept.a1);
                    fill (r[2], n4, kept.a2);
                    fill (r[3], n4, kept.a3);
                    continue;
                }
                for (int i = 0; i < n4; i += 4)
                    _mm_store_ps (r[0] + i, vmath::tan (_mm_load_ps (r[0] + i)));
                for (int i = 0; i < n4; i += 4)
                {
                    const DesignLanes d = designFromTangent (_mm_load_ps (r[0] + i), kept.k);
                    _mm_store_ps (r[1] + i, d.a1);
                    _mm_store_ps (r[2] + i, d.a2);
                    _mm_store_ps (r[3] + i, d.a3);
                }
            }
            split.processFrames (FrameCoefficients (sc.coefficients, lowC, highC), inL, inR, n, sc.lowStage,
                                 sc.midHighStage);

            const auto last = [&] (int row) { return sc.coefficients[row][n - 1]; };
            lowC = { last (0), lowC.k, last (1), last (2), last (3) };
            highC = { last (4), highC.k, last (5), last (6), last (7) };
            lowLanes = CoefficientLanes (lowC);
            highLanes = CoefficientLanes (highC);
        }
        for (int i = 0; i < n; ++i)
        {
            sc.band[0][0][i] = sc.lowStage[2 * i];
            sc.band[1][0][i] = sc.lowStage[2 * i + 1];
            sc.band[0][1][i] = sc.midHighStage[4 * i];
            sc.band[1][1][i] = sc.midHighStage[4 * i + 1];
            sc.band[0][2][i] = sc.midHighStage[4 * i + 2];
            sc.band[1][2][i] = sc.midHighStage[4 * i + 3];
        }
        for (int b = 0; b < 3; ++b)
        {
            zeroTail (sc.band[0][b], n);
            zeroTail (sc.band[1][b], n);
            for (int i = 0; i < n4; ++i)
                sc.mid[b][i] = (sc.band[0][b][i] + sc.band[1][b][i]) * 0.5f;
        }

        // 2. Envelope followers: the levels frame by frame in lanes (one group beside the
        //    oscillators' phases in pass 3, more in loops of their own), then their values and the
        //    depth law four frames at a time.
        // 3. Oscillators: the phases of all of them side by side, then each one's waveform and
        //    depth law four frames at a time. Random values change only where a phase wraps.
        EnvelopeLevels levelGroups[3];
        if (numEnvelopes > 0)
        {
            for (int b = 0; b < 3; ++b)
                for (int i = 0; i < n; ++i)
                    sc.absMid[b][i] = std::abs (sc.mid[b][i]);
            for (int g = 0; g < numEnvelopeGroups; ++g)
            {
                alignas (16) float level[4] {}, attack[4] {}, release[4] {};
                for (int k = 0; k < 4; ++k)
                {
                    const int m = 4 * g + k < numEnvelopes ? envelopeTargets[4 * g + k] : -1;
                    levelGroups[g].rows[k] = m >= 0 ? sc.absMid[m / 3] : sc.absMid[3];
                    if (m >= 0)
                    {
                        level[k] = envs[m].level;
                        attack[k] = envs[m].attackCoef;
                        release[k] = envs[m].releaseCoef;
                    }
                }
                levelGroups[g].level = _mm_load_ps (level);
                levelGroups[g].attack = _mm_load_ps (attack);
                levelGroups[g].release = _mm_load_ps (release);
                levelGroups[g].levels = sc.levels; // the groups run one after the other
            }
        }
        const bool levelsBesidePhases = numEnvelopeGroups == 1 && numOscillators > 0;

        if (numOscillators > 0)
        {
            RandomRecord record;
            record.random = sc.random;
            record.previous = sc.previous;
            for (int k = 0; k < numRandom; ++k)
                record.keeps[randomOscillators[k]] = true;
            if (levelsBesidePhases)
                activePhases.simple ? runPhases<true, true> (activePhases, mods, n, sc.x, record, levelGroups)
                                    : runPhases<true, false> (activePhases, mods, n, sc.x, record, levelGroups);
            else
                activePhases.simple ? runPhases<true, true> (activePhases, mods, n, sc.x, record)
                                    : runPhases<true, false> (activePhases, mods, n, sc.x, record);
        }

        for (int g = 0; g < numEnvelopeGroups; ++g)
        {
            if (! levelsBesidePhases)
                for (int i = 0; i < n; ++i)
                    levelGroups[g].step (i);
            float* const levels = sc.levels;
            for (int i = 4 * n; i < 4 * n4; ++i)
                levels[i] = 0.0f;
            alignas (16) float level[4];
            _mm_store_ps (level, levelGroups[g].level);

            const int count = std::min (4, numEnvelopes - 4 * g);
            for (int k = 0; k < count; ++k)
            {
                const int m = envelopeTargets[4 * g + k];
                envs[m].level = level[k];
                // At depth 0 the offsets are never read, and every value v x depth, v in
                // [+0, 1], is the zero of the depth's sign.
                if (plans[m].zeroDepth)
                {
                    modVal[m] = plans[m].law.depth;
                    continue;
                }
                float* const offsets = sc.offsets[m];
                const float* const lk = levels + k;
                __m128 s = _mm_setzero_ps();
                const auto value = [&] (int i)
                {
                    const __m128 l4 = _mm_setr_ps (lk[4 * i], lk[4 * i + 4], lk[4 * i + 8], lk[4 * i + 12]);
                    const __m128 db = _mm_mul_ps (splat (20.0f), vmath::log10 (_mm_add_ps (l4, splat (1.0e-9f))));
                    const __m128 v = _mm_div_ps (_mm_add_ps (db, splat (48.0f)), splat (48.0f));
                    return _mm_min_ps (_mm_max_ps (v, _mm_setzero_ps()), splat (1.0f));
                };
                if (laws[m].kind == DepthLaw::driven)
                {
                    // Value and drive in two passes, as for the oscillators.
                    for (int i = 0; i < n4; i += 4)
                        _mm_store_ps (offsets + i, value (i));
                    for (int i = 0; i < n4; i += 4)
                    {
                        s = laws[m].apply (_mm_load_ps (offsets + i));
                        _mm_store_ps (offsets + i, s);
                    }
                }
                else
                {
                    for (int i = 0; i < n4; i += 4)
                    {
                        s = laws[m].apply (value (i));
                        _mm_store_ps (offsets + i, s);
                    }
                }
                alignas (16) float last[4];
                _mm_store_ps (last, s);
                modVal[m] = last[(n - 1) & 3];
            }
        }

        for (int k = 0; k < numOscillators; ++k)
        {
            const int m = oscillators[k];
            zeroTail (sc.x[m], n);
            if (mods[m].shape == 6 || mods[m].shape == 7)
            {
                zeroTail (sc.random[m], n);
                zeroTail (sc.previous[m], n);
            }
            modVal[m] = oscillatorValues (mods[m].shape, laws[m], sc.x[m], sc.random[m], sc.previous[m], n,
                                          sc.offsets[m]);
        }

        // 4. The moving targets' smoothers and the moving ones of the gates, bypasses, output gain
        //    and mix, four lanes to a group, the groups side by side.
        if (numMoving + numMovingSmoothers > 0)
        {
            SmootherGroup groups[5];
            constexpr float infinity = std::numeric_limits<float>::infinity();
            alignas (16) float y[20] {}, u[20] {}, c[20] {}, lo[20], hi[20];
            const int numLanes = numMoving + numMovingSmoothers;
            const int numGroups = (numLanes + 3) / 4;
            for (int lane = 0; lane < 4 * numGroups; ++lane)
            {
                SmootherGroup& sg = groups[lane / 4];
                const float*& src = sg.src[lane % 4];
                float*& dst = sg.dst[lane % 4];
                if (lane < numMoving)
                {
                    const int m = moving[lane];
                    y[lane] = tgt[m];
                    u[lane] = plans[m].unmodulated;
                    c[lane] = tCoef;
                    lo[lane] = 0.0f;
                    hi[lane] = 1.0f;
                    src = offsetSource[m];
                    dst = sc.targets[m];
                }
                else if (lane < numLanes)
                {
                    const int j = movingSmoothers[lane - numMoving];
                    y[lane] = smoothers[j];
                    u[lane] = smootherTargets[j];
                    c[lane] = smootherCoefs[j];
                    lo[lane] = -infinity;
                    hi[lane] = infinity;
                    src = sc.negativeZeros;
                    dst = smootherRows[j];
                }
                else
                {
                    lo[lane] = -infinity;
                    hi[lane] = infinity;
                    src = sc.zeros;
                    dst = sc.discard;
                }
            }
            for (int g = 0; g < numGroups; ++g)
            {
                groups[g].y = _mm_load_ps (y + 4 * g);
                groups[g].u = _mm_load_ps (u + 4 * g);
                groups[g].c = _mm_load_ps (c + 4 * g);
                groups[g].lo = _mm_load_ps (lo + 4 * g);
                groups[g].hi = _mm_load_ps (hi + 4 * g);
            }

            smoothGroups (groups, numGroups, n);

            for (int g = 0; g < numGroups; ++g)
                _mm_store_ps (y + 4 * g, groups[g].y);
            for (int lane = 0; lane < numLanes; ++lane)
            {
                if (lane < numMoving)
                {
                    tgt[moving[lane]] = y[lane];
                    zeroTail (sc.targets[moving[lane]], n);
                }
                else
                {
                    const int j = movingSmoothers[lane - numMoving];
                    smoothers[j] = y[lane];
                    zeroTail (smootherRows[j], n);
                }
            }
        }

        // 6. Width, position and volume laws of the moving targets.
        for (int k = 0; k < numMoving; ++k)
        {
            const int m = moving[k];
            targetLaws (m % 3, sc.targets[m], 0.0f, n4, sc.laws[m / 3]);
        }

        // 7. Band outputs, four frames at a time.
        for (int b = 0; b < 3; ++b)
        {
            const float* const lb = sc.band[0][b];
            const float* const rb = sc.band[1][b];
            const BandLaws& law = sc.laws[b];
            for (int i = 0; i < n4; i += 4)
            {
                const __m128 l = _mm_load_ps (lb + i), r = _mm_load_ps (rb + i), mid = _mm_load_ps (sc.mid[b] + i);
                const __m128 side = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (l, r), splat (0.5f)), _mm_load_ps (law.width + i));
                const __m128 lw = _mm_add_ps (mid, side);
                const __m128 rw = _mm_sub_ps (mid, side);
                const __m128 lp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (law.cL + i), lw), _mm_mul_ps (_mm_load_ps (law.sL + i), rw));
                const __m128 rp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (law.cR + i), rw), _mm_mul_ps (_mm_load_ps (law.sR + i), lw));
                const __m128 gain = _mm_load_ps (law.gain + i);
                const __m128 gl = _mm_mul_ps (gain, lp), gr = _mm_mul_ps (gain, rp);
                const __m128 bypass = _mm_load_ps (sc.bypass[b] + i), gateNow = _mm_load_ps (sc.gate[b] + i);
                const __m128 outL = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (l, gl), bypass), gl), gateNow);
                const __m128 outR = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (r, gr), bypass), gr), gateNow);
                if (b == 0)
                {
                    _mm_store_ps (sc.wet[0] + i, outL);
                    _mm_store_ps (sc.wet[1] + i, outR);
                }
                else
                {
                    _mm_store_ps (sc.wet[0] + i, _mm_add_ps (_mm_load_ps (sc.wet[0] + i), outL));
                    _mm_store_ps (sc.wet[1] + i, _mm_add_ps (_mm_load_ps (sc.wet[1] + i), outR));
                }
                _mm_store_ps (sc.energyIn[b] + i,
                              _mm_mul_ps (_mm_add_ps (_mm_mul_ps (outL, outL), _mm_mul_ps (outR, outR)), splat (0.5f)));
            }
        }

        // 8. Mix and output.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n4; i += 4)
            {
                const __m128 dry = _mm_add_ps (_mm_add_ps (_mm_load_ps (sc.band[c][0] + i), _mm_load_ps (sc.band[c][1] + i)),
                                               _mm_load_ps (sc.band[c][2] + i));
                const __m128 wet = _mm_load_ps (sc.wet[c] + i);
                const __m128 y = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (wet, dry), _mm_load_ps (sc.mix + i)), dry),
                                             _mm_load_ps (sc.outGain + i));
                _mm_store_ps (sc.out[c] + i, y);
            }

        // 9. Band energies and correlation sums, in two groups of four lanes.
        for (int i = 0; i < n4; i += 4)
        {
            const __m128 yL = _mm_load_ps (sc.out[0] + i), yR = _mm_load_ps (sc.out[1] + i);
            _mm_store_ps (sc.products[0] + i, _mm_mul_ps (yL, yL));
            _mm_store_ps (sc.products[1] + i, _mm_mul_ps (yR, yR));
            _mm_store_ps (sc.products[2] + i, _mm_mul_ps (yL, yR));
        }
        {
            SmootherGroup groups[2];
            for (int g = 0; g < 2; ++g)
            {
                groups[g].y = _mm_load_ps (meters + 4 * g);
                groups[g].c = _mm_load_ps (meterCoefs + 4 * g);
                groups[g].u = groups[g].lo = groups[g].hi = _mm_setzero_ps(); // unread
                for (int j = 0; j < 4; ++j)
                {
                    groups[g].src[j] = meterInputs[4 * g + j];
                    groups[g].dst[j] = nullptr;
                }
            }
            smoothGroups<2, false, false> (groups, n);
            _mm_store_ps (meters, groups[0].y);
            _mm_store_ps (meters + 4, groups[1].y);
        }

        std::copy (sc.out[0], sc.out[0] + n, inL);
        std::copy (sc.out[1], sc.out[1] + n, inR);
    }

    // Idle oscillators: the same phase steps and draws, and the value of the last frame, whose
    // sign alone matters at depth 0.
    if (numSamples > 0)
    {
        RandomRecord none;
        idlePhases.simple ? runPhases<false, true> (idlePhases, mods, numSamples, nullptr, none)
                          : runPhases<false, false> (idlePhases, mods, numSamples, nullptr, none);
    }
    if (numSamples > 0)
        for (int m = 0; m < numTargets; ++m)
            if (plans[m].idle)
            {
                Modulator& mod = mods[m];
                const float v = mod.shape == 0 ? sineSign (mod.phaseOffset, mod.phase)
                                               : waveform (mod.shape, mod.phaseOffset, mod.phase, mod.random,
                                                           mod.previousRandom);
                modVal[m] = v * plans[m].law.depth;
            }

    for (int b = 0; b < 3; ++b)
        energy[b] = meters[b];
    sLL = meters[3];
    sRR = meters[4];
    sLR = meters[5];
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
    split.store (splitterLeft, splitterRight);
    for (int m = 0; m < numTargets; ++m)
    {
        modulators[m] = mods[m];
        envelopes[m] = envs[m];
        targets[m] = tgt[m];
        modValues[m] = modVal[m];
    }
    for (int b = 0; b < 3; ++b)
    {
        gates[b] = smoothers[2 + b];
        bypasses[b] = smoothers[5 + b];
        bandEnergy[b] = energy[b];
    }
    outputGain = smoothers[0];
    mix = smoothers[1];
    sumLL = sLL;
    sumRR = sRR;
    sumLR = sLR;
}

} // namespace halvane
