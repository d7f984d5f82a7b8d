#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tessary
{

// The leading number of a text, read as juce::String::getDoubleValue reads it: white space
// skipped, an optional sign, digits with an optional fraction and exponent, "inf" and "nan"
// understood, 0 when there is no number. Texts from outside (stored state, values typed or sent
// by a host) are read here, since JUCE's own reader overflows a signed int on very long
// exponents. When end is given it receives where the number ends (the start of the text when
// there is none).
inline double leadingNumber (const char* p, const char** end = nullptr)
{
    if (end != nullptr)
        *end = p;

    while (*p == ' ' || (*p >= 9 && *p <= 13))
        ++p;

    const bool negative = (*p == '-');
    if (*p == '-' || *p == '+')
        ++p;

    const auto is = [p] (const char* word)
    {
        for (int i = 0; word[i] != 0; ++i)
            if ((p[i] | 0x20) != word[i])
                return false;
        return true;
    };
    if (is ("inf"))
    {
        if (end != nullptr)
            *end = p + 3;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (is ("nan"))
    {
        if (end != nullptr)
            *end = p + 3;
        return std::numeric_limits<double>::quiet_NaN();
    }

    // The mantissa as written, and where its first significant digit stands.
    std::string token;
    int integerDigits = 0, zerosAfterPoint = 0;
    bool seenPoint = false, seenSignificant = false;
    for (; (*p >= '0' && *p <= '9') || (*p == '.' && ! seenPoint); ++p)
    {
        token += *p;
        if (*p == '.')
            seenPoint = true;
        else if (*p != '0' || seenSignificant)
        {
            seenSignificant = true;
            integerDigits += seenPoint ? 0 : 1;
        }
        else if (seenPoint)
            ++zerosAfterPoint;
    }

    if (token.find_first_of ("0123456789") == std::string::npos)
        return 0.0;

    // The exponent, saturated far beyond the range of a double.
    long exponent = 0;
    if ((*p | 0x20) == 'e')
    {
        const char* e = p + 1;
        const bool negativeExponent = (*e == '-');
        if (*e == '-' || *e == '+')
            ++e;
        if (*e >= '0' && *e <= '9')
        {
            for (; *e >= '0' && *e <= '9'; ++e)
                exponent = std::min (exponent * 10 + (*e - '0'), 100000L);
            exponent = negativeExponent ? -exponent : exponent;
            p = e;
        }
    }

    if (end != nullptr)
        *end = p;
    if (! seenSignificant)
        return negative ? -0.0 : 0.0;

    token += "e" + std::to_string (exponent);
    double value = 0.0;
    const auto result = std::from_chars (token.data(), token.data() + token.size(), value);
    if (result.ec == std::errc::result_out_of_range)
    {
        const long order = exponent + (integerDigits > 0 ? integerDigits : -zerosAfterPoint);
        value = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

// A stored property read as a number: numeric types as they are, texts by their leading number,
// anything else (or NaN) as the fallback.
inline double numberOf (const juce::var& property, double fallback)
{
    double d = fallback;
    if (property.isDouble() || property.isInt() || property.isInt64() || property.isBool())
        d = (double) property;
    else if (property.isString())
        d = leadingNumber (property.toString().toRawUTF8());
    return std::isnan (d) ? fallback : d;
}

// A stored number as an int, saturated to the int range.
inline int intOf (const juce::var& property, int fallback)
{
    const double d = numberOf (property, fallback);
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), std::trunc (d));
}

} // namespace tessary
