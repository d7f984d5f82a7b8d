/*
 * Connects the host to the three-band motion engine. The constructor caches pointers to the 94
 * parameter values, and buildSettings turns them into EngineSettings once per block. processAudio
 * then runs the engine in place on the buffer. After each block it publishes meter and modulator
 * state to liveState and feeds 128-frame stereo blocks through analysisFifo to the editor.
 * prepareToPlay must run before processAudio, because it prepares the engine and discards any
 * partial analysis block. The band helpers gather one band's parameters for undoable reset and
 * randomization.
 */
#include "product/processor/HalvaneProcessor.h"

#include "product/processor/FactoryPresets.h"
#include "product/editor/HalvaneEditor.h"

#include <algorithm>
#include <cmath>

namespace halvane
{

bool AnalysisFifo::push (const float* left, const float* right) noexcept
{
    // With no free slot the block is dropped; no waiting slot is overwritten.
    if (fifo.getFreeSpace() < 1)
        return false;

    const auto scope = fifo.write (1);
    // A one-item write never wraps, so startIndex1 alone names the slot: left fills the first
    // blockSize floats and right the second.
    auto& slot = slots[(size_t) scope.startIndex1];
    std::copy (left, left + blockSize, slot.begin());
    std::copy (right, right + blockSize, slot.begin() + blockSize);
    return true;
}

bool AnalysisFifo::pop (float* destination) noexcept
{
    if (fifo.getNumReady() < 1)
        return false;

    const auto scope = fifo.read (1);
    const auto& slot = slots[(size_t) scope.startIndex1];
    // destination must hold 2 * blockSize floats, left then right.
    std::copy (slot.begin(), slot.end(), destination);
    return true;
}

//==============================================================================
HalvaneProcessor::HalvaneProcessor()
    : tessary::BaseProcessor (makeLayout(), "3-band Halvane sculptor", (int) 0xff47c797,
                              makeFactoryPresets(), 0.0)
{
    // Indices 0 to 80 are nine groups of nine, 81 to 89 the band switches and 90 to 93 the global
    // values, 94 in all.
    values[90] = getValuePointer ("xLow");
    values[91] = getValuePointer ("xHigh");
    values[92] = getValuePointer ("mix");
    values[93] = getValuePointer ("output");

    for (int band = 0; band < 3; ++band)
    {
        for (int target = 0; target < 3; ++target)
        {
            const int m = band * 3 + target;
            const auto id = targetParameterId (band, target);
            // Target m owns indices 9m to 9m + 8: its own value, then one per modulator suffix.
            // For example, band 1 width is m = 4, indices 36 to 44.
            values[(size_t) (9 * m)] = getValuePointer (id.toRawUTF8());
            for (int s = 0; s < 8; ++s)
                values[(size_t) (9 * m + 1 + s)] = getValuePointer ((id + modulatorSuffixes[s]).toRawUTF8());
        }

        const juce::String bandId (bandIds[band]);
        values[(size_t) (81 + band)] = getValuePointer ((bandId + "Solo").toRawUTF8());
        values[(size_t) (84 + band)] = getValuePointer ((bandId + "Mute").toRawUTF8());
        values[(size_t) (87 + band)] = getValuePointer ((bandId + "Byp").toRawUTF8());

        const auto solo = bandId + "Solo", mute = bandId + "Mute", byp = bandId + "Byp";
        // The switches are kept out of the base class's randomization, as randomizeBand also skips
        // them.
        excludeFromRandom ({ solo.toRawUTF8(), mute.toRawUTF8(), byp.toRawUTF8() });
    }

    for (auto* v : values)
        jassert (v != nullptr);
}

HalvaneProcessor::~HalvaneProcessor() = default;

void HalvaneProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
    liveState.sampleRate.store ((float) sampleRate);
    // A partly filled analysis block from earlier playback is discarded.
    accumCount = 0;
}

EngineSettings HalvaneProcessor::buildSettings() const noexcept
{
    // Each value is read on its own; no ordering between parameters is needed.
    const auto value = [this] (int index) { return values[(size_t) index]->load (std::memory_order_relaxed); };

    EngineSettings settings;
    settings.xLow = value (90);
    settings.xHigh = value (91);
    settings.mix = value (92) * 0.01f;
    settings.output = value (93);

    for (int b = 0; b < 3; ++b)
    {
        auto& band = settings.bands[b];
        // 27 * b equals 9 * (3b + 0), the band's position; +9 and +18 step to width and volume.
        // Percentages become fractions.
        band.position = value (27 * b) * 0.01f;
        band.width = value (27 * b + 9) * 0.01f;
        band.volume = value (27 * b + 18);
        band.solo = value (81 + b) > 0.5f;
        band.mute = value (84 + b) > 0.5f;
        band.bypass = value (87 + b) > 0.5f;

        for (int t = 0; t < 3; ++t)
        {
            const int m = 3 * b + t;
            auto& mod = band.modulators[t];
            // The value is clamped as a float before the cast, so the cast stays in range. For
            // example, 12.0 becomes 9 and then 8, and -0.5 truncates to 0.
            mod.shape = juce::jlimit (0, 8, (int) juce::jlimit (-1.0f, 9.0f, value (9 * m + 1)));
            mod.rate = value (9 * m + 2);
            mod.sync = value (9 * m + 3) > 0.5f;
            const int division = (int) juce::jlimit (-1.0f, 17.0f, value (9 * m + 4));
            mod.beats = tessary::tempoDivisionAt (division).quarterNotes;
            mod.depth = value (9 * m + 5) * 0.01f;
            // Degrees become cycles: 180 gives 0.5.
            mod.phase = value (9 * m + 6) / 360.0f;
            mod.attack = value (9 * m + 7);
            mod.release = value (9 * m + 8);
        }
    }
    return settings;
}

void HalvaneProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto settings = buildSettings();
    const auto transport = getTransport();

    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    engine.process (left, right, n, settings, transport);

    for (int m = 0; m < 9; ++m)
    {
        liveState.live[(size_t) m].store (engine.targets[m]);
        liveState.modAmount[(size_t) m].store (engine.modValues[m]);
        const double phase = (double) engine.modulators[m].phaseOffset + engine.modulators[m].phase;
        // Wraps to [0, 1): offset 0.75 plus phase 0.5 gives 1.25, stored as 0.25.
        liveState.modPhase[(size_t) m].store ((float) (phase - std::floor (phase)));
    }
    for (int b = 0; b < 3; ++b)
        liveState.bandLevel[(size_t) b].store (std::sqrt (juce::jmax (engine.bandEnergy[b], 0.0f)));

    const float r = std::sqrt (engine.sumLL * engine.sumRR);
    // Correlation is sumLR over the geometric mean of the channel powers; near-silence reports 0
    // rather than dividing by almost zero.
    liveState.correlation.store (r > 1e-12f ? juce::jlimit (-1.0f, 1.0f, engine.sumLR / r) : 0.0f);

    // Frames collect in runs up to the next full slot.
    for (int i = 0; i < n;)
    {
        // With accumCount 100 and n 64, the first run of 28 completes a slot and the second run of
        // 36 starts the next one.
        const int run = std::min (n - i, AnalysisFifo::blockSize - accumCount);
        std::copy (left + i, left + i + run, accumL.begin() + accumCount);
        std::copy (right + i, right + i + run, accumR.begin() + accumCount);
        accumCount += run;
        i += run;
        if (accumCount == AnalysisFifo::blockSize)
        {
            // If the FIFO is full the block is lost; counting restarts either way.
            analysisFifo.push (accumL.data(), accumR.data());
            accumCount = 0;
        }
    }
}

//==============================================================================
std::vector<juce::RangedAudioParameter*> HalvaneProcessor::getBandParameters (int band, bool withSwitches)
{
    std::vector<juce::RangedAudioParameter*> list;
    // An out-of-range band yields an empty list, so reset and randomize then change nothing.
    if (band < 0 || band > 2)
        return list;

    for (int target = 0; target < 3; ++target)
    {
        const auto id = targetParameterId (band, target);
        // getParameter gives null for an unknown id; the callers skip null entries.
        list.push_back (valueTreeState.getParameter (id));
        for (const auto* suffix : modulatorSuffixes)
            list.push_back (valueTreeState.getParameter (id + suffix));
    }

    if (withSwitches)
        for (const auto* suffix : switchSuffixes)
            list.push_back (valueTreeState.getParameter (juce::String (bandIds[band]) + suffix));

    return list;
}

juce::AudioProcessorEditor* HalvaneProcessor::createEditor()
{
    return new HalvaneEditor (*this);
}

void HalvaneProcessor::resetBand (int band)
{
    // All of the band's changes form one undo step.
    performWithUndo ([this, band]
    {
        for (auto* parameter : getBandParameters (band, true))
            if (parameter != nullptr)
                tessary::setWithGesture (*parameter, parameter->getDefaultValue());
    });
}

void HalvaneProcessor::randomizeBand (int band)
{
    // The amount is read here, outside the lambda, and captured by value.
    const float amount = getRandomAmount();
    performWithUndo ([this, band, amount]
    {
        for (auto* parameter : getBandParameters (band, false))
            if (parameter != nullptr)
                tessary::randomizeParameter (*parameter, amount, random);
    });
}

} // namespace halvane
