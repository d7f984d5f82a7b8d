#pragma once

// Test signals, WAV files and level summaries for the test host.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

namespace vorlhost
{

enum class SignalKind
{
    noise,  // white noise, independent per channel, uniform with peak 0.25 (filtered, its peaks grow)
    sweep,  // logarithmic sine sweep 20 Hz to 20 kHz (or 0.45 of the rate), amplitude 0.5, same on every channel
    silence
};

std::optional<SignalKind> parseSignalKind (const juce::String& name);

// The same arguments always give the same samples.
juce::AudioBuffer<float> makeSignal (SignalKind kind, int numChannels, int numSamples, double sampleRate,
                                     juce::uint32 seed = 1);

struct WavFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

// Reads a whole WAV file; false with a reason when it is missing or not a readable WAV.
bool readWav (const juce::File& file, WavFile& result, juce::String& error);

// Writes 16 or 24-bit integer or 32-bit float samples. The file is written next to the target
// and moved over it only once complete, so a failed write never leaves a truncated file behind.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
               int bitsPerSample, juce::String& error);

struct ChannelLevels
{
    float peak = 0.0f, rms = 0.0f;
};

struct SignalSummary
{
    std::vector<ChannelLevels> channels;
    std::optional<double> correlation; // L/R (channels 0 and 1); none when either is silent
    int numSamples = 0;
};

SignalSummary summarise (const juce::AudioBuffer<float>& audio);

// Decibels relative to full scale, "-inf" for silence.
juce::String formatDecibels (float gain);

} // namespace vorlhost
