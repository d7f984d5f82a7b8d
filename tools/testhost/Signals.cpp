/*
 * Turns a signal name into a SignalKind, builds test signals (per-channel noise, an exponential
 * sine sweep or silence), reads and writes WAV files through JUCE's WAV format, and measures
 * buffers. The functions share no state: makeSignal's result can go straight to writeWav or
 * summarise, and readWav fills a WavFile the same functions can take. Failures come back as false
 * with a readable reason in the error string.
 */
#include "testhost/Signals.h"

#include <cmath>

namespace vorlhost
{

std::optional<SignalKind> parseSignalKind (const juce::String& name)
{
    // Matching ignores surrounding spaces and case, so " Noise " gives noise; any other name gives
    // nullopt.
    const auto n = name.trim().toLowerCase();
    if (n == "noise")
        return SignalKind::noise;
    if (n == "sweep")
        return SignalKind::sweep;
    if (n == "silence")
        return SignalKind::silence;
    return std::nullopt;
}

juce::AudioBuffer<float> makeSignal (SignalKind kind, int numChannels, int numSamples, double sampleRate,
                                     juce::uint32 seed)
{
    // Negative counts become an empty buffer. Cleared first, so silence, and a sweep without
    // samples or a sample rate, stay all zeros.
    juce::AudioBuffer<float> audio (juce::jmax (0, numChannels), juce::jmax (0, numSamples));
    audio.clear();

    if (kind == SignalKind::noise)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            // xorshift32, one stream per channel
            juce::uint32 x = (seed * 2654435761u) ^ (0x9E3779B9u * (juce::uint32) (c + 1));
            // A xorshift state of zero would stay zero forever, so it is replaced.
            if (x == 0)
                x = 0x1234567u;

            auto* data = audio.getWritePointer (c);
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                // The top 24 bits become [0, 1), then [-0.5, 0.5), then half that: samples stay
                // within [-0.25, 0.25).
                data[i] = ((float) (x >> 8) * (1.0f / 16777216.0f) - 0.5f) * 0.5f;
            }
        }
    }
    else if (kind == SignalKind::sweep && numSamples > 0 && sampleRate > 0.0)
    {
        const double f0 = 20.0;
        // The end frequency stays below Nyquist: at 44100 Hz, 0.45 × 44100 = 19845 Hz, under the
        // 20000 Hz cap.
        const double f1 = juce::jmin (20000.0, 0.45 * sampleRate);
        const double duration = numSamples / sampleRate;
        const double k = std::log (f1 / f0);

        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            // The phase is the integral of a frequency rising as f0·exp(k·t/duration), which is f0
            // at the start and f1 at t = duration. Every channel gets the same sample, and the
            // seed is not used.
            const double phase = juce::MathConstants<double>::twoPi * f0 * duration / k * (std::exp (t / duration * k) - 1.0);
            const auto sample = (float) (0.5 * std::sin (phase));
            for (int c = 0; c < audio.getNumChannels(); ++c)
                audio.setSample (c, i, sample);
        }
    }
    return audio;
}

bool readWav (const juce::File& file, WavFile& result, juce::String& error)
{
    error.clear();
    if (! file.existsAsFile())
    {
        error = "input WAV not found: " + file.getFullPathName();
        return false;
    }

    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot open input WAV: " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return false;
    }

    if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
    {
        error = "the WAV file has no audio channels or no sample rate: " + file.getFullPathName();
        return false;
    }
    // Lengths over half the int range are refused, keeping the int cast below and later sample
    // arithmetic in range.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        error = "the WAV file is too long to process in one piece: " + file.getFullPathName();
        return false;
    }

    const int length = (int) reader->lengthInSamples;
    // The reader's channel count and length decide the buffer's size. A failed read can leave it
    // partly filled, and sampleRate and bitsPerSample are set only on success.
    result.audio.setSize ((int) reader->numChannels, length);
    result.audio.clear();
    if (length > 0 && ! reader->read (&result.audio, 0, length, 0, true, true))
    {
        error = "failed reading the samples of " + file.getFullPathName();
        return false;
    }

    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
               int bitsPerSample, juce::String& error)
{
    error.clear();
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
    {
        error = "bits per sample must be 16, 24 or 32 (float), not " + juce::String (bitsPerSample);
        return false;
    }
    if (file.isDirectory())
    {
        error = "the output path is a directory: " + file.getFullPathName();
        return false;
    }
    if (! file.getParentDirectory().isDirectory())
    {
        error = "the output folder does not exist: " + file.getParentDirectory().getFullPathName();
        return false;
    }

    // Samples go to a temporary file beside the target, so a failed write leaves any existing file
    // unchanged.
    juce::TemporaryFile temporary (file);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (! stream->openedOk())
        {
            error = "cannot write to " + file.getParentDirectory().getFullPathName() + ": "
                    + stream->getStatus().getErrorMessage();
            return false;
        }

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a " + juce::String (bitsPerSample) + "-bit WAV with "
                    + juce::String (audio.getNumChannels()) + " channel(s) at " + juce::String (sampleRate) + " Hz";
            return false;
        }
        // Released only after the writer exists; from here on the writer deletes the stream.
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        {
            error = "failed writing samples to " + temporary.getFile().getFullPathName();
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}

SignalSummary summarise (const juce::AudioBuffer<float>& audio)
{
    SignalSummary summary;
    const int n = audio.getNumSamples();
    summary.numSamples = n;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        ChannelLevels levels;
        if (n > 0)
        {
            levels.peak = audio.getMagnitude (c, 0, n);
            double sum = 0.0;
            const auto* data = audio.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                sum += (double) data[i] * data[i];
            // RMS is the square root of the mean square over all samples, summed in double.
            levels.rms = (float) std::sqrt (sum / n);
        }
        summary.channels.push_back (levels);
    }

    if (audio.getNumChannels() >= 2 && n > 0)
    {
        const auto* l = audio.getReadPointer (0);
        const auto* r = audio.getReadPointer (1);
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (int i = 0; i < n; ++i)
        {
            lr += (double) l[i] * r[i];
            ll += (double) l[i] * l[i];
            rr += (double) r[i] * r[i];
        }
        // Correlation is left as it is when either channel has no energy. Identical channels give
        // 1 and inverted ones give -1; jlimit keeps rounding inside that range.
        if (ll > 0.0 && rr > 0.0)
            summary.correlation = juce::jlimit (-1.0, 1.0, lr / std::sqrt (ll * rr));
    }
    return summary;
}

juce::String formatDecibels (float gain)
{
    // Zero, negative and NaN gains all fail this test and read as -inf.
    if (! (gain > 0.0f))
        return "-inf dBFS";
    // Gains convert with a -1000 dB floor and two decimals, e.g. 0.5 gives "-6.02 dBFS".
    return juce::String (juce::Decibels::gainToDecibels (gain, -1000.0f), 2) + " dBFS";
}

} // namespace vorlhost
