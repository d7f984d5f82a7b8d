/*
 * Fixed-size stereo blocks come off the processor's analysis queue into a ring of mid samples, and
 * each drain records the peaks it saw. copyNewest then hands a view the latest window in time
 * order, so drain has to run first for the window to hold fresh audio. The free helpers map a gain
 * to a meter position and compute a 1024-point Hann-windowed magnitude spectrum with an in-place
 * radix-2 FFT. Its window and bit-reversal tables are built once on first use. The last helper
 * strokes a path twice to make it glow.
 */
#include "product/editor/AnalysisTap.h"

#include <cmath>
#include <complex>

namespace halvane
{

AnalysisTap::AnalysisTap (HalvaneProcessor& processorIn) : processor (processorIn) {}

bool AnalysisTap::drain() noexcept
{
    // The maxima run across every block popped in this call, so the stored peaks cover all audio
    // since the last drain that read something.
    float accumulatedLeft = 0.0f, accumulatedRight = 0.0f;
    bool readSomething = false;
    // Each popped block holds the left channel in its first blockSize floats and the right channel
    // in the next blockSize.
    std::array<float, blockSize * 2> block;

    // pop copies the slot out before it releases it to the producer.
    while (processor.analysisFifo.pop (block.data()))
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float left = block[(size_t) i];
            const float right = block[(size_t) (blockSize + i)];
            // Out-of-phase content cancels here: left 0.8 with right -0.8 stores 0, so the
            // spectrum sees only the mid signal.
            midRing[(size_t) writeIndex] = (left + right) * 0.5f;
            writeIndex = (writeIndex + 1) % ringSize;
            fillCount = std::min (fillCount + 1, ringSize);
            accumulatedLeft = std::max (accumulatedLeft, std::abs (left));
            accumulatedRight = std::max (accumulatedRight, std::abs (right));
        }
        readSomething = true;
    }

    // A drain that reads nothing keeps the previous peaks instead of dropping them to zero.
    if (readSomething)
    {
        // The counter moves once per drain, not once per block, so a consumer comparing it with
        // its last value learns only that something new arrived.
        ++blockCounter;
        peakLeft = accumulatedLeft;
        peakRight = accumulatedRight;
    }
    return readSomething;
}

void AnalysisTap::copyNewest (float* destination, int n) const noexcept
{
    // For n larger than fillCount, the oldest entries come from the zero-initialised part of the
    // ring.
    n = juce::jlimit (0, ringSize, n);
    for (int k = 0; k < n; ++k)
        destination[k] = midRing[(size_t) ((writeIndex + ringSize - n + k) % ringSize)];
}

//==============================================================================
float gainToMeterPosition (float gain) noexcept
{
    const float g = std::max (gain, 0.0f);
    // A zero gain is special-cased because log10(0) is minus infinity. Gain 0.1 gives -20 dB and
    // so a position of (−20 + 60) / 60 ≈ 0.667.
    const float dB = g == 0.0f ? -60.0f : std::max (20.0f * std::log10 (g), -60.0f);
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}

namespace
{
// The Hann window of the spectrum and the bit-reversed position of each sample.
struct SpectrumTables
{
    std::array<float, spectrumSize> window;
    std::array<int, spectrumSize> reversed;

    SpectrumTables() noexcept
    {
        constexpr int n = spectrumSize;
        // The static_assert ties the bit count to spectrumSize, so changing the size without
        // changing bits fails to compile.
        constexpr int bits = 10;
        static_assert (n == 1 << bits);
        const float twoPi = juce::MathConstants<float>::twoPi;
        for (int j = 0; j < n; ++j)
        {
            int r = 0;
            for (int b = 0; b < bits; ++b)
                r |= ((j >> b) & 1) << (bits - 1 - b);
            reversed[(size_t) j] = r;
            // Dividing by n - 1 makes the window symmetric, zero at both the first and the last
            // sample.
            window[(size_t) j] = 0.5f - 0.5f * std::cos (twoPi * (float) j / (float) (n - 1));
        }
    }
};
} // namespace

void magnitudeSpectrum (const float* samples, float* magnitudes) noexcept
{
    constexpr int n = spectrumSize;
    const float twoPi = juce::MathConstants<float>::twoPi;
    // A function-local static, built once on the first call and shared by every later call.
    static const SpectrumTables tables;

    // Bit-reversed placement of the Hann-windowed samples.
    std::array<std::complex<float>, n> x;
    for (int j = 0; j < n; ++j)
        x[(size_t) tables.reversed[(size_t) j]] = { samples[j] * tables.window[(size_t) j], 0.0f };

    // Iterative butterflies over blocks of 2, 4, … 1024 points. They work because the input was
    // placed in bit-reversed order.
    for (int length = 2; length <= n; length <<= 1)
    {
        const float angle = -twoPi / (float) length;
        const std::complex<float> step (std::cos (angle), std::sin (angle));
        const int half = length / 2;

        for (int start = 0; start < n; start += length)
        {
            std::complex<float> twiddle (1.0f, 0.0f);
            for (int k = 0; k < half; ++k)
            {
                auto& a = x[(size_t) (start + k)];
                auto& b = x[(size_t) (start + k + half)];
                const auto t = twiddle * b;
                b = a - t;
                a = a + t;
                // The twiddle advances by repeated multiplication rather than a cos/sin per k,
                // trading a little rounding drift for speed.
                twiddle *= step;
            }
        }
    }

    for (int k = 0; k < spectrumBins; ++k)
    {
        const float re = x[(size_t) k].real(), im = x[(size_t) k].imag();
        // A full-scale sine gives about n/2 before windowing, and Hann halves that to n/4, so
        // multiplying by 4/n brings it to about 1.
        magnitudes[k] = std::sqrt (re * re + im * im) * 4.0f / (float) n;
    }
    // DC and Nyquist have no mirrored negative-frequency partner, so the doubling built into the
    // 4/n factor is undone for them.
    magnitudes[0] *= 0.5f;
    magnitudes[spectrumBins - 1] *= 0.5f;
}

std::vector<float> magnitudeSpectrum (const float* samples)
{
    std::vector<float> result ((size_t) spectrumBins);
    magnitudeSpectrum (samples, result.data());
    return result;
}

void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    // Bevelled joints: a curved joint adds an arc of points at every turn, which on a jagged
    // line (a spectrum, a square wave) multiplies the outline's edges; at these widths the
    // corner's shape does not show.
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::beveled;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;

    // The wide faint pass goes first so that the brighter core is drawn on top of it.
    g.setColour (colour.withMultipliedAlpha (0.18f));
    g.strokePath (path, juce::PathStrokeType (4.0f * width, joint, cap));
    g.setColour (colour.brighter (0.15f));
    g.strokePath (path, juce::PathStrokeType (1.25f * width, joint, cap));
}

} // namespace halvane
