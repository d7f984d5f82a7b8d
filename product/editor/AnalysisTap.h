#pragma once

// The editor's end of the processor's analysis queue, and the small helpers the product's views
// share: the -60..0 dB meter mapping, the 1024-point magnitude spectrum and the glowing stroke.
//
// Message thread only. The tap is the queue's single consumer.

#include "product/processor/HalvaneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace halvane
{

class AnalysisTap
{
public:
    static constexpr int ringSize = 2048;
    static constexpr int blockSize = AnalysisFifo::blockSize;

    explicit AnalysisTap (HalvaneProcessor& processor);

    // Moves every block waiting in the queue into the ring and the peaks. True when at least one
    // block was read; when none was, nothing changes. Allocates nothing.
    bool drain() noexcept;

    HalvaneProcessor& getProcessor() const noexcept { return processor; }

    // (left + right) / 2 of every sample pair read, the next write at getWriteIndex().
    const std::array<float, ringSize>& getMidRing() const noexcept { return midRing; }
    int getWriteIndex() const noexcept { return writeIndex; }
    int getFillCount() const noexcept { return fillCount; }     // saturates at ringSize; 0 = nothing yet
    int getBlockCounter() const noexcept { return blockCounter; } // +1 per drain that read something

    // The block counter value the spectrum last analysed (-1: none). Only the spectrum uses it.
    int getAnalysedBlock() const noexcept { return analysedBlock; }
    void setAnalysedBlock (int block) noexcept { analysedBlock = block; }

    // Largest |left| and |right| among the blocks the last successful drain read.
    float getPeakLeft() const noexcept { return peakLeft; }
    float getPeakRight() const noexcept { return peakRight; }

    // Copies the newest n (<= ringSize) mid samples into destination, oldest first.
    void copyNewest (float* destination, int n) const noexcept;

private:
    HalvaneProcessor& processor;
    std::array<float, ringSize> midRing {};
    int writeIndex = 0;
    int fillCount = 0;
    int blockCounter = 0;
    int analysedBlock = -1;
    float peakLeft = 0.0f, peakRight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (AnalysisTap)
};

// A linear gain as a 0..1 display position over -60..0 dB (0 dB and above give 1, -60 dB and
// below, 0 and negative gains give 0).
float gainToMeterPosition (float gain) noexcept;

constexpr int spectrumSize = 1024;
constexpr int spectrumBins = spectrumSize / 2 + 1; // 513

// Hann-windowed (symmetric) magnitude spectrum of 1024 consecutive samples, scaled so that a
// full-scale sine centred on bin k reads about 1.0 at bin k. The first form allocates nothing.
void magnitudeSpectrum (const float* samples, float* magnitudes) noexcept; // 1024 in, 513 out
std::vector<float> magnitudeSpectrum (const float* samples);

// The path as a glowing line: a wide faint pass, then a slightly brighter core of 1.25 x width.
void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);

} // namespace halvane
