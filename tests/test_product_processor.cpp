// The product processor: settings from parameter values, published live state, the analysis
// queue, factory preset definitions and real-time safety of the whole block.

#include "product/processor/FactoryPresets.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

void setPlain (halvane::HalvaneProcessor& p, const char* id, float plain)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

struct Prepared
{
    explicit Prepared (double rate = 48000, int block = 512)
    {
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }

    void run (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    halvane::HalvaneProcessor processor;
};

TEST (ProductProcessor, SettingsFromParameterValues)
{
    halvane::HalvaneProcessor p;
    setPlain (p, "xLow", 300);
    setPlain (p, "xHigh", 4000);
    setPlain (p, "mix", 40);
    setPlain (p, "output", -6);
    setPlain (p, "midPos", -50);
    setPlain (p, "midWid", 150);
    setPlain (p, "midVol", -12);
    setPlain (p, "hiSolo", 1);
    setPlain (p, "loMute", 1);
    setPlain (p, "midByp", 1);
    setPlain (p, "hiVolShape", 8);
    setPlain (p, "hiVolRate", 2);
    setPlain (p, "hiVolSync", 1);
    setPlain (p, "hiVolDiv", 10);
    setPlain (p, "hiVolDepth", -150);
    setPlain (p, "hiVolPhase", 90);
    setPlain (p, "hiVolAtt", 5);
    setPlain (p, "hiVolRel", 1000);

    const auto s = p.buildSettings();
    EXPECT_FLOAT_EQ (s.xLow, 300);
    EXPECT_FLOAT_EQ (s.xHigh, 4000);
    EXPECT_FLOAT_EQ (s.mix, 0.4f);
    EXPECT_FLOAT_EQ (s.output, -6);
    EXPECT_FLOAT_EQ (s.bands[1].position, -0.5f);
    EXPECT_FLOAT_EQ (s.bands[1].width, 1.5f);
    EXPECT_FLOAT_EQ (s.bands[1].volume, -12);
    EXPECT_TRUE (s.bands[2].solo);
    EXPECT_TRUE (s.bands[0].mute);
    EXPECT_TRUE (s.bands[1].bypass);
    EXPECT_FALSE (s.bands[0].solo);

    const auto& m = s.bands[2].modulators[2];
    EXPECT_EQ (m.shape, 8);
    EXPECT_NEAR (m.rate, 2.0f, 1e-5f);
    EXPECT_TRUE (m.sync);
    EXPECT_EQ (m.beats, 1.0);
    EXPECT_FLOAT_EQ (m.depth, -1.5f);
    EXPECT_FLOAT_EQ (m.phase, 0.25f);
    EXPECT_NEAR (m.attack, 5.0f, 1e-4f);
    EXPECT_NEAR (m.release, 1000.0f, 1e-2f);

    // Defaults elsewhere.
    const auto& d = s.bands[0].modulators[0];
    EXPECT_EQ (d.shape, 0);
    EXPECT_FALSE (d.sync);
    EXPECT_EQ (d.beats, 4.0);
    EXPECT_EQ (d.depth, 0.0f);
}

TEST (ProductProcessor, ConstructionDefaults)
{
    halvane::HalvaneProcessor p;
    EXPECT_EQ (p.description, "3-band Halvane sculptor");
    EXPECT_EQ ((juce::uint32) p.accentColour, 0xff47c797u);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.liveState.sampleRate.load(), 44100.0f);
    for (const char* id : { "loSolo", "midMute", "hiByp", "mix", "output" })
        EXPECT_FALSE (p.isRandomizable (id)) << id;
    EXPECT_TRUE (p.isRandomizable ("loPos"));

    const juce::StringArray names { "Init", "Wide Lift", "Slow Orbit", "Split Chase", "Envelope Bloom",
                                    "Gated Shimmer", "Tidal Drift", "Mono Anchor", "Pendulum" };
    ASSERT_EQ (p.getNumPrograms(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (p.getProgramName (i), names[i]);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (FactoryPresets, Definitions)
{
    const auto presets = halvane::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 8u);

    const auto valueOf = [] (const tessary::FactoryPreset& preset, const char* id)
    {
        std::optional<float> v;
        for (const auto& [key, value] : preset.values)
            if (key == id)
                v = value;
        return v;
    };

    const auto& wide = presets[0];
    EXPECT_EQ (wide.name, "Wide Lift");
    EXPECT_EQ (valueOf (wide, "xLow"), 160.0f);
    EXPECT_EQ (valueOf (wide, "loWid"), 0.0f);
    EXPECT_EQ (valueOf (wide, "midWid"), 130.0f);
    EXPECT_EQ (valueOf (wide, "hiWid"), 185.0f);
    EXPECT_EQ (valueOf (wide, "hiVol"), 1.0f);

    const auto& orbit = presets[1];
    EXPECT_FALSE (valueOf (orbit, "xLow").has_value());
    EXPECT_EQ (valueOf (orbit, "midPosPhase"), 120.0f);
    EXPECT_EQ (valueOf (orbit, "hiPosPhase"), 240.0f);
    EXPECT_EQ (valueOf (orbit, "loPosRate"), 0.12f);

    const auto& shimmer = presets[4];
    EXPECT_EQ (valueOf (shimmer, "hiVolShape"), 5.0f);
    EXPECT_EQ (valueOf (shimmer, "hiVolSync"), 1.0f);
    EXPECT_EQ (valueOf (shimmer, "hiVolDiv"), 4.0f);
    EXPECT_EQ (valueOf (shimmer, "hiVolDepth"), -160.0f);

    const auto& bloom = presets[3];
    EXPECT_EQ (valueOf (bloom, "loVolShape"), 8.0f);
    EXPECT_EQ (valueOf (bloom, "loVolDepth"), -25.0f);
    EXPECT_EQ (valueOf (bloom, "midWidAtt"), 8.0f);
    EXPECT_EQ (valueOf (bloom, "hiWidAtt"), 4.0f);

    EXPECT_EQ (valueOf (presets[7], "loPosDiv"), 14.0f);
    EXPECT_EQ (valueOf (presets[7], "hiPosDepth"), 170.0f);

    for (const auto& preset : presets)
        for (const auto& [key, value] : preset.values)
            for (const char* untouched : { "Solo", "Mute", "Byp" })
                EXPECT_FALSE (key.endsWith (untouched) || key == "mix" || key == "output") << preset.name << " " << key;

    halvane::PresetBuilder unknown ("x");
    unknown.syncedLfo (0, 0, 0, "1/5", 10, 0);
    EXPECT_EQ (valueOf (unknown, "loPosDiv"), 13.0f);
}

TEST (ProductProcessor, LiveStateAndCorrelation)
{
    struct Case { float leftGain, rightGain; float correlation; };
    for (const auto c : { Case { 0, 0, 0 }, Case { 1, 1, 1 }, Case { 1, -1, -1 } })
    {
        Prepared rig (48000, 480);
        setPlain (rig.processor, "loWid", 100);
        juce::Random random (7);
        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 480);
            for (int i = 0; i < 480; ++i)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                buffer.setSample (0, i, x * c.leftGain * 0.5f);
                buffer.setSample (1, i, x * c.rightGain * 0.5f);
            }
            rig.run (buffer);
        }
        EXPECT_NEAR (rig.processor.liveState.correlation.load(), c.correlation, 1e-3f);
        if (c.leftGain == 0)
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ (rig.processor.liveState.bandLevel[(size_t) b].load(), 0.0f);
        else
            EXPECT_GT (rig.processor.liveState.bandLevel[1].load(), 0.0f);
    }
}

TEST (ProductProcessor, LiveStateMirrorsTheEngine)
{
    Prepared rig;
    setPlain (rig.processor, "midPos", 50);
    setPlain (rig.processor, "hiWidDepth", 80);
    setPlain (rig.processor, "hiWidPhase", 90);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    rig.run (buffer);

    const auto& engine = rig.processor.getEngine();
    auto& live = rig.processor.liveState;
    for (int m = 0; m < 9; ++m)
    {
        EXPECT_EQ (live.live[(size_t) m].load(), engine.targets[m]);
        EXPECT_EQ (live.modAmount[(size_t) m].load(), engine.modValues[m]);
        const double phase = (double) engine.modulators[m].phaseOffset + engine.modulators[m].phase;
        EXPECT_EQ (live.modPhase[(size_t) m].load(), (float) (phase - std::floor (phase)));
        EXPECT_GE (live.modPhase[(size_t) m].load(), 0.0f);
        EXPECT_LT (live.modPhase[(size_t) m].load(), 1.0f);
    }
    EXPECT_NEAR (live.live[3].load(), 0.75f, 1e-6f);
    EXPECT_EQ (live.sampleRate.load(), 48000.0f);
}

TEST (AnalysisFifo, SlotsOfConsecutiveFramesAcrossBlocks)
{
    Prepared rig (48000, 100);
    setPlain (rig.processor, "mix", 0); // any signal will do; frames are compared by value below
    auto& fifo = rig.processor.analysisFifo;

    std::vector<float> written;
    const auto block = [&]
    {
        juce::AudioBuffer<float> buffer (2, 100);
        buffer.clear();
        rig.run (buffer);
        for (int i = 0; i < 100; ++i)
            written.push_back (buffer.getSample (0, i));
    };

    block();
    EXPECT_EQ (fifo.numWaiting(), 0);
    block(); // the 28th frame of the second block completes the first slot
    EXPECT_EQ (fifo.numWaiting(), 1);
    block(); // the 56th frame of the third block completes the second
    EXPECT_EQ (fifo.numWaiting(), 2);

    std::array<float, 256> slot {};
    ASSERT_TRUE (fifo.pop (slot.data()));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (slot[(size_t) i], written[(size_t) i]);
    ASSERT_TRUE (fifo.pop (slot.data()));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (slot[(size_t) i], written[(size_t) (128 + i)]);
    EXPECT_FALSE (fifo.pop (slot.data()));
}

TEST (AnalysisFifo, HoldsSixtyThreeBlocksAndDropsTheRest)
{
    Prepared rig (48000, 128);
    auto& fifo = rig.processor.analysisFifo;
    for (int i = 0; i < 70; ++i)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        buffer.clear();
        buffer.setSample (0, 0, (float) i * 0.001f);
        rig.run (buffer);
    }
    EXPECT_EQ (fifo.numWaiting(), 63);

    // prepareToPlay empties the accumulator only.
    rig.processor.prepareToPlay (48000, 128);
    EXPECT_EQ (fifo.numWaiting(), 63);

    std::array<float, 256> slot {};
    ASSERT_TRUE (fifo.pop (slot.data()));
    EXPECT_EQ (fifo.numWaiting(), 62);
}

// Every modulator shape active, the host playing: after the first block, no block of any size
// at any rate allocates, and the output stays finite and free of denormals.
TEST (ProductProcessor, RealTimeSafeAcrossRatesAndBlockSizes)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Prepared rig (rate, 4096);
        auto& p = rig.processor;
        vorltest::TestPlayHead head;
        head.bpm = 128;
        head.playing = true;
        head.ppq = 0.0;
        p.setPlayHead (&head);

        const char* targets[] = { "loPos", "loWid", "loVol", "midPos", "midWid", "midVol", "hiPos", "hiWid", "hiVol" };
        for (int m = 0; m < 9; ++m)
        {
            const juce::String t (targets[m]);
            setPlain (p, (t + "Shape").toRawUTF8(), (float) (m % 9));
            setPlain (p, (t + "Depth").toRawUTF8(), m % 2 == 0 ? 150.0f : -80.0f);
            setPlain (p, (t + "Sync").toRawUTF8(), m % 3 == 0 ? 1.0f : 0.0f);
            setPlain (p, (t + "Rate").toRawUTF8(), 7.0f);
        }
        setPlain (p, "xLow", 120); // the crossover glides during the run

        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, 4096);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi); // first block may touch lazily built tables

        for (const int size : { 1, 7, 64, 100, 512, 1000, 4096 })
        {
            for (const int kind : { 0, 1, 2 }) // silence, noise, full scale
            {
                juce::AudioBuffer<float> block (2, size);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < size; ++i)
                        block.setSample (c, i, kind == 0 ? 0.0f : kind == 1 ? random.nextFloat() * 2 - 1 : (i % 2 ? 1.0f : -1.0f));

                {
                    vorltest::AllocationCounter allocations;
                    p.processBlock (block, midi);
                    EXPECT_EQ (allocations.count(), 0u) << rate << " Hz, " << size << " frames";
                }
                head.ppq = *head.ppq + size / rate * 128.0 / 60.0;

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < size; ++i)
                    {
                        const float v = block.getSample (c, i);
                        ASSERT_TRUE (std::isfinite (v)) << rate << " Hz, " << size << " frames, signal " << kind << ", channel " << c << ", frame " << i;
                        ASSERT_TRUE (v == 0.0f || std::abs (v) >= std::numeric_limits<float>::min());
                    }
            }
        }
        p.setPlayHead (nullptr);
    }
}

} // namespace
