#pragma once

// Four-lane single-precision sin/cos, exp, tanh, tan and log for the motion engine's inner loops
// (SSE2, the x86-64 baseline). Each is a range reduction and a short polynomial, accurate to a few
// units in the last place over the ranges the engine uses; the tests compare them with libm.

#include <emmintrin.h>

#include <cstdint>

namespace halvane::vmath
{

inline __m128 splat (float v) noexcept { return _mm_set1_ps (v); }

// mask ? a : b, lane by lane (mask lanes all ones or all zeros).
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128 absolute (__m128 x) noexcept
{
    return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}

inline __m128 signBit (__m128 x) noexcept
{
    return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 ((int) 0x80000000u)));
}

constexpr float quarterPi = 0.785398185253143310546875f; // pi/4 as a float

// pi/2 - x in two parts, for x >= pi/4, where the first difference is exact.
inline __m128 halfPiMinus (__m128 x) noexcept
{
    return _mm_add_ps (_mm_sub_ps (splat (1.57079637050628662109375f), x), splat (-4.37113882867379e-8f));
}

// The sine and cosine polynomials on [-pi/4, pi/4], with z = x * x.
inline void sinCosPolynomials (__m128 x, __m128 z, __m128& s, __m128& c) noexcept
{
    s = _mm_add_ps (_mm_mul_ps (splat (-1.9515295891e-4f), z), splat (8.3321608736e-3f));
    s = _mm_add_ps (_mm_mul_ps (s, z), splat (-1.6666654611e-1f));
    s = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (s, z), x), x);

    c = _mm_add_ps (_mm_mul_ps (splat (2.443315711809948e-5f), z), splat (-1.388731625493765e-3f));
    c = _mm_add_ps (_mm_mul_ps (c, z), splat (4.166664568298827e-2f));
    c = _mm_mul_ps (_mm_mul_ps (c, z), z);
    c = _mm_add_ps (_mm_sub_ps (c, _mm_mul_ps (z, splat (0.5f))), splat (1.0f));
}

// sin (x) and cos (x) for 0 <= x < 8192: reduction by multiples of pi/2 in three parts, then
// the sine and cosine polynomials on [-pi/4, pi/4].
inline void sinCos (__m128 x, __m128& sine, __m128& cosine) noexcept
{
    __m128i j = _mm_cvttps_epi32 (_mm_mul_ps (x, splat (1.27323954473516f))); // 4 / pi
    j = _mm_and_si128 (_mm_add_epi32 (j, _mm_set1_epi32 (1)), _mm_set1_epi32 (~1));
    const __m128 y = _mm_cvtepi32_ps (j);

    x = _mm_sub_ps (x, _mm_mul_ps (y, splat (0.78515625f)));
    x = _mm_sub_ps (x, _mm_mul_ps (y, splat (2.4187564849853515625e-4f)));
    x = _mm_sub_ps (x, _mm_mul_ps (y, splat (3.77489497744594108e-8f)));
    const __m128 z = _mm_mul_ps (x, x);

    __m128 s, c;
    sinCosPolynomials (x, z, s, c);

    // Quadrant q = j / 2: odd quadrants swap the polynomials; the sine is negative in quadrants
    // 2 and 3, the cosine in quadrants 1 and 2.
    const __m128 swap = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (j, _mm_set1_epi32 (2)), _mm_set1_epi32 (2)));
    const __m128 sinSign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (j, _mm_set1_epi32 (4)), 29));
    const __m128 cosSign = _mm_castsi128_ps (
        _mm_slli_epi32 (_mm_and_si128 (_mm_add_epi32 (j, _mm_set1_epi32 (2)), _mm_set1_epi32 (4)), 29));

    sine = _mm_xor_ps (select (swap, c, s), sinSign);
    cosine = _mm_xor_ps (select (swap, s, c), cosSign);
}

// sin (x) and cos (x) for 0 <= x <= pi/2 (as a float): the same polynomials, on x or, above pi/4,
// on pi/2 - x with the two swapped.
inline void sinCosQuarter (__m128 x, __m128& sine, __m128& cosine) noexcept
{
    const __m128 upper = _mm_cmpgt_ps (x, splat (quarterPi));
    x = select (upper, halfPiMinus (x), x);
    const __m128 z = _mm_mul_ps (x, x);

    __m128 s, c;
    sinCosPolynomials (x, z, s, c);

    sine = select (upper, c, s);
    cosine = select (upper, s, c);
}

inline __m128 sin (__m128 x) noexcept
{
    __m128 s, c;
    sinCos (x, s, c);
    return s;
}

// Four copies of a constant in memory. GCC builds an SSE2 splat of a scalar constant with a load
// and a shuffle each time a register does not hold it; a table read through a pointer that the
// optimiser does not follow stays in memory, each entry one operand folded into an operation.
struct alignas (16) Lanes
{
    float v[4];
    __m128 get() const noexcept { return _mm_load_ps (v); }
};

constexpr Lanes lanes (float f) noexcept { return { { f, f, f, f } }; }

template <typename Table>
inline const Table& inMemory (const Table& table) noexcept
{
    const Table* p = &table;
    __asm__ ("" : "+r" (p));
    return *p;
}

struct ExpConstants
{
    Lanes lowest, highest, log2e, ln2High, ln2Low, p0, p1, p2, p3, p4, p5, one;
};

inline constexpr ExpConstants expConstants { lanes (-87.0f), lanes (88.0f), lanes (1.44269504088896341f),
                                             lanes (0.693359375f), lanes (-2.12194440e-4f),
                                             lanes (1.9875691500e-4f), lanes (1.3981999507e-3f),
                                             lanes (8.3334519073e-3f), lanes (4.1665795894e-2f),
                                             lanes (1.6666665459e-1f), lanes (5.0000001201e-1f), lanes (1.0f) };

// e^x; the argument is limited to [-87, 88], where the result is a normal float. Its constants
// come from memory: the design of a gliding crossover and the drive call it out of line.
inline __m128 exp (__m128 x) noexcept
{
    const ExpConstants& k = inMemory (expConstants);
    x = _mm_min_ps (_mm_max_ps (x, k.lowest.get()), k.highest.get());
    const __m128i ni = _mm_cvtps_epi32 (_mm_mul_ps (x, k.log2e.get())); // nearest integer
    const __m128 n = _mm_cvtepi32_ps (ni);
    x = _mm_sub_ps (x, _mm_mul_ps (n, k.ln2High.get()));
    x = _mm_sub_ps (x, _mm_mul_ps (n, k.ln2Low.get()));
    const __m128 z = _mm_mul_ps (x, x);

    __m128 y = k.p0.get();
    y = _mm_add_ps (_mm_mul_ps (y, x), k.p1.get());
    y = _mm_add_ps (_mm_mul_ps (y, x), k.p2.get());
    y = _mm_add_ps (_mm_mul_ps (y, x), k.p3.get());
    y = _mm_add_ps (_mm_mul_ps (y, x), k.p4.get());
    y = _mm_add_ps (_mm_mul_ps (y, x), k.p5.get());
    y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (y, z), x), k.one.get());

    const __m128i e = _mm_slli_epi32 (_mm_add_epi32 (ni, _mm_set1_epi32 (127)), 23);
    return _mm_mul_ps (y, _mm_castsi128_ps (e));
}

// tanh (x): an odd polynomial below |x| = 0.625, 1 - 2 / (e^2|x| + 1) above (with the sign of x).
// Four frames of a slow signal mostly fall on one side, so only the side that a lane needs is
// evaluated.
inline __m128 tanh (__m128 x) noexcept
{
    const __m128 ax = absolute (x);
    const __m128 small = _mm_cmplt_ps (ax, splat (0.625f));
    const int smallLanes = _mm_movemask_ps (small);

    __m128 p = _mm_setzero_ps(), t = _mm_setzero_ps();
    if (smallLanes != 0)
    {
        const __m128 z = _mm_mul_ps (x, x);
        p = splat (-5.70498872745e-3f);
        p = _mm_add_ps (_mm_mul_ps (p, z), splat (2.06390887954e-2f));
        p = _mm_add_ps (_mm_mul_ps (p, z), splat (-5.37397155531e-2f));
        p = _mm_add_ps (_mm_mul_ps (p, z), splat (1.33314422036e-1f));
        p = _mm_add_ps (_mm_mul_ps (p, z), splat (-3.33332819422e-1f));
        p = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, z), x), x);
        if (smallLanes == 0xf)
            return p;
    }

    const __m128 e = exp (_mm_mul_ps (_mm_min_ps (ax, splat (10.0f)), splat (2.0f)));
    t = _mm_sub_ps (splat (1.0f), _mm_div_ps (splat (2.0f), _mm_add_ps (e, splat (1.0f))));
    t = _mm_or_ps (t, signBit (x));
    return smallLanes == 0 ? t : select (small, p, t);
}

// tan (x) for 0 <= x < pi/2: the odd polynomial on [0, pi/4]; above, 1 / tan (pi/2 - x).
inline __m128 tan (__m128 x) noexcept
{
    const __m128 upper = _mm_cmpgt_ps (x, splat (quarterPi));
    const __m128 y = select (upper, halfPiMinus (x), x);
    const __m128 z = _mm_mul_ps (y, y);

    __m128 p = splat (9.38540185543e-3f);
    p = _mm_add_ps (_mm_mul_ps (p, z), splat (3.11992232697e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, z), splat (2.44301354525e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, z), splat (5.34112807005e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, z), splat (1.33387994085e-1f));
    p = _mm_add_ps (_mm_mul_ps (p, z), splat (3.33331568548e-1f));
    const __m128 t = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, z), y), y);

    // Crossovers below a quarter of the rate have no lane above pi/4: no division.
    return _mm_movemask_ps (upper) == 0 ? t : select (upper, _mm_div_ps (splat (1.0f), t), t);
}

// Natural logarithm for positive normal x.
inline __m128 log (__m128 x) noexcept
{
    const __m128i bits = _mm_castps_si128 (x);
    __m128 e = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (126)));
    __m128 m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)),
                                               _mm_set1_epi32 (0x3f000000))); // [0.5, 1)

    // m below sqrt (1/2): take 2m - 1 and one less in the exponent; else m - 1.
    const __m128 low = _mm_cmplt_ps (m, splat (0.707106781186547524f));
    e = _mm_sub_ps (e, _mm_and_ps (low, splat (1.0f)));
    m = _mm_add_ps (_mm_sub_ps (m, splat (1.0f)), _mm_and_ps (low, m));
    const __m128 z = _mm_mul_ps (m, m);

    __m128 y = splat (7.0376836292e-2f);
    y = _mm_add_ps (_mm_mul_ps (y, m), splat (-1.1514610310e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), splat (1.1676998740e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), splat (-1.2420140846e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), splat (1.4249322787e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), splat (-1.6668057665e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), splat (2.0000714765e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), splat (-2.4999993993e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), splat (3.3333331174e-1f));
    y = _mm_mul_ps (_mm_mul_ps (y, m), z);

    y = _mm_add_ps (y, _mm_mul_ps (e, splat (-2.12194440e-4f)));
    y = _mm_sub_ps (y, _mm_mul_ps (z, splat (0.5f)));
    return _mm_add_ps (_mm_add_ps (m, y), _mm_mul_ps (e, splat (0.693359375f)));
}

inline __m128 log10 (__m128 x) noexcept
{
    return _mm_mul_ps (log (x), splat (0.434294481903251828f));
}

} // namespace halvane::vmath
