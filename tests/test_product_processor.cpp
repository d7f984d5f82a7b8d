// The product processor: settings from parameter values, published live state, the analysis
// queue, factory preset definitions and real-time safety of the whole block.

#include "product/processor/FactoryPresets.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace
{

void setPlain (halvane::HalvaneProcessor& p, const char* id, float plain)
{
    // ASSERT_NE fails the test and returns from this helper only, so the caller goes on. The value
    // is given in the parameter's plain units, such as percent, dB or Hz, not normalised.
    auto* parameter = p.valueTreeState.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    vorltest::setPlainValue (*parameter, plain);
}

// Holds a processor that is already prepared, so a test can feed it blocks straight away. run()
// passes an empty MIDI buffer because these tests only process audio.
struct Prepared
{
    explicit Prepared (double rate = 48000, int block = 512)
    {
        // The two-in, two-out layout, the rate and the block size are set before prepareToPlay, so
        // prepareToPlay sees the same setup a host would give it.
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

// Plain parameter values must arrive in the engine settings with their units converted. For
// example, mix 40 becomes 0.4, midPos -50 becomes -0.5, midWid 150 becomes 1.5, hiVolDepth -150
// becomes -1.5 and a phase of 90 becomes 0.25. Bands are indexed lo, mid, hi.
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

    // buildSettings reads whatever the parameters hold at the moment it is called, so every
    // setPlain above has to come before it.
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

    // Each band's modulators run in the order Pos, Wid, Vol, so index 2 of band 2 is the hiVol
    // modulator set above.
    const auto& m = s.bands[2].modulators[2];
    EXPECT_EQ (m.shape, 8);
    EXPECT_NEAR (m.rate, 2.0f, 1e-5f);
    EXPECT_TRUE (m.sync);
    // Division choice 10 gives one beat. The untouched modulator below keeps the default of four
    // beats.
    EXPECT_EQ (m.beats, 1.0);
    EXPECT_FLOAT_EQ (m.depth, -1.5f);
    EXPECT_FLOAT_EQ (m.phase, 0.25f);
    EXPECT_NEAR (m.attack, 5.0f, 1e-4f);
    EXPECT_NEAR (m.release, 1000.0f, 1e-2f);

    // Defaults elsewhere.
    const auto& d = s.bands[0].modulators[0];
    // A modulator that was never set keeps shape 0, no sync, four beats and zero depth. A change
    // in these defaults would also change the Init program.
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
    // The live sample rate reads 44100 before any prepareToPlay. Once a Prepared rig has run, it
    // reads the prepared rate instead.
    EXPECT_EQ (p.liveState.sampleRate.load(), 44100.0f);
    // Solo, mute, bypass, mix and output are kept out of randomizing, while a position parameter
    // such as loPos can be randomized.
    for (const char* id : { "loSolo", "midMute", "hiByp", "mix", "output" })
        EXPECT_FALSE (p.isRandomizable (id)) << id;
    EXPECT_TRUE (p.isRandomizable ("loPos"));

    const juce::StringArray names { "Init", "Wide Lift", "Slow Orbit", "Split Chase", "Envelope Bloom",
                                    "Gated Shimmer", "Tidal Drift", "Mono Anchor", "Pendulum" };
    // Nine programs: Init at index 0, then the eight entries of factoryPrograms in the same order.
    ASSERT_EQ (p.getNumPrograms(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (p.getProgramName (i), names[i]);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// Every factory program, each as its pairs in order: the whole list must match, so a mistyped
// ID or value in any program fails here. Loading a program then gives each parameter its value
// from this list or its default.
struct FactoryProgram
{
    // Must equal the name that makeFactoryPresets gives the preset at the same position.
    const char* name;
    // Pairs are kept in order as a vector, not a map, so the comparison below also catches
    // reordered or repeated pairs.
    std::vector<std::pair<const char*, float>> values;
};

const std::vector<FactoryProgram>& factoryPrograms()
{
    // A static local, built once and shared by both factory tests. Entry i is program i + 1 in the
    // processor.
    static const std::vector<FactoryProgram> programs {
        { "Wide Lift", {
            { "xLow", 160 }, { "xHigh", 3200 },
            { "loPos", 0 }, { "loWid", 0 }, { "loVol", 0 },
            { "midPos", 0 }, { "midWid", 130 }, { "midVol", 0 },
            { "hiPos", 0 }, { "hiWid", 185 }, { "hiVol", 1 } } },
        { "Slow Orbit", {
            { "midPos", 0 }, { "midWid", 110 }, { "midVol", 0 },
            { "hiPos", 0 }, { "hiWid", 140 }, { "hiVol", 0 },
            { "loPosShape", 0 }, { "loPosRate", 0.12f }, { "loPosDepth", 35 }, { "loPosPhase", 0 },
            { "midPosShape", 0 }, { "midPosRate", 0.12f }, { "midPosDepth", 70 }, { "midPosPhase", 120 },
            { "hiPosShape", 0 }, { "hiPosRate", 0.12f }, { "hiPosDepth", 90 }, { "hiPosPhase", 240 } } },
        { "Split Chase", {
            { "xLow", 220 }, { "xHigh", 2800 },
            { "loPos", 0 }, { "loWid", 40 }, { "loVol", 0 },
            { "midPosShape", 1 }, { "midPosSync", 1 }, { "midPosDiv", 12 }, { "midPosDepth", 80 }, { "midPosPhase", 0 },
            { "hiPosShape", 1 }, { "hiPosSync", 1 }, { "hiPosDiv", 10 }, { "hiPosDepth", 100 }, { "hiPosPhase", 180 },
            { "hiWidShape", 3 }, { "hiWidSync", 1 }, { "hiWidDiv", 10 }, { "hiWidDepth", 40 }, { "hiWidPhase", 0 } } },
        { "Envelope Bloom", {
            { "loPos", 0 }, { "loWid", 60 }, { "loVol", 0 },
            { "midPos", 0 }, { "midWid", 80 }, { "midVol", 0 },
            { "hiPos", 0 }, { "hiWid", 70 }, { "hiVol", 0 },
            { "midWidShape", 8 }, { "midWidDepth", 90 }, { "midWidAtt", 8 }, { "midWidRel", 450 },
            { "hiWidShape", 8 }, { "hiWidDepth", 120 }, { "hiWidAtt", 4 }, { "hiWidRel", 600 },
            { "loVolShape", 8 }, { "loVolDepth", -25 }, { "loVolAtt", 15 }, { "loVolRel", 250 } } },
        { "Gated Shimmer", {
            { "xHigh", 4200 },
            { "hiPos", 0 }, { "hiWid", 170 }, { "hiVol", 2 },
            { "hiVolShape", 5 }, { "hiVolSync", 1 }, { "hiVolDiv", 4 }, { "hiVolDepth", -160 }, { "hiVolPhase", 0 },
            { "hiPosShape", 6 }, { "hiPosSync", 1 }, { "hiPosDiv", 7 }, { "hiPosDepth", 60 }, { "hiPosPhase", 0 },
            { "midWidShape", 0 }, { "midWidSync", 1 }, { "midWidDiv", 13 }, { "midWidDepth", 40 }, { "midWidPhase", 0 } } },
        { "Tidal Drift", {
            { "midPos", 0 }, { "midWid", 120 }, { "midVol", 0 },
            { "hiPos", 0 }, { "hiWid", 150 }, { "hiVol", 0 },
            { "loPosShape", 7 }, { "loPosRate", 0.08f }, { "loPosDepth", 30 }, { "loPosPhase", 0 },
            { "midPosShape", 7 }, { "midPosRate", 0.11f }, { "midPosDepth", 65 }, { "midPosPhase", 0 },
            { "hiPosShape", 7 }, { "hiPosRate", 0.17f }, { "hiPosDepth", 85 }, { "hiPosPhase", 0 },
            { "midWidShape", 7 }, { "midWidRate", 0.06f }, { "midWidDepth", 50 }, { "midWidPhase", 0 },
            { "hiWidShape", 7 }, { "hiWidRate", 0.09f }, { "hiWidDepth", 45 }, { "hiWidPhase", 0 } } },
        { "Mono Anchor", {
            { "xLow", 140 }, { "xHigh", 5000 },
            { "loPos", 0 }, { "loWid", 0 }, { "loVol", 0 },
            { "midPos", 0 }, { "midWid", 80 }, { "midVol", -1 },
            { "hiPos", 0 }, { "hiWid", 145 }, { "hiVol", 0 },
            { "hiPosShape", 6 }, { "hiPosSync", 1 }, { "hiPosDiv", 7 }, { "hiPosDepth", 45 }, { "hiPosPhase", 0 } } },
        { "Pendulum", {
            { "xLow", 300 }, { "xHigh", 2000 },
            { "loPosShape", 0 }, { "loPosSync", 1 }, { "loPosDiv", 14 }, { "loPosDepth", 50 }, { "loPosPhase", 0 },
            { "midPosShape", 0 }, { "midPosSync", 1 }, { "midPosDiv", 14 }, { "midPosDepth", 80 }, { "midPosPhase", 180 },
            { "hiPosShape", 4 }, { "hiPosSync", 1 }, { "hiPosDiv", 10 }, { "hiPosDepth", 170 }, { "hiPosPhase", 90 },
            { "hiVolShape", 1 }, { "hiVolSync", 1 }, { "hiVolDiv", 7 }, { "hiVolDepth", -30 }, { "hiVolPhase", 0 } } },
    };
    return programs;
}

TEST (FactoryPresets, EveryProgramHoldsExactlyItsValues)
{
    const auto presets = halvane::makeFactoryPresets();
    const auto& expected = factoryPrograms();
    ASSERT_EQ (presets.size(), expected.size());

    size_t total = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Both sides are turned into vectors of std::string and float pairs, so one EXPECT_EQ
        // checks the count, the order, each ID and each value together.
        std::vector<std::pair<std::string, float>> want, have;
        for (const auto& [id, value] : expected[i].values)
            want.emplace_back (id, value);
        for (const auto& [id, value] : presets[i].values)
            have.emplace_back (id.toStdString(), value);

        EXPECT_EQ (presets[i].name, expected[i].name);
        EXPECT_EQ (have, want) << expected[i].name;
        total += want.size();
    }
    // This counts the test's own table, so that table cannot lose a pair unnoticed. The programs
    // hold 11 + 18 + 20 + 21 + 19 + 26 + 16 + 22 pairs, which is 153.
    EXPECT_EQ (total, 153u);
}

TEST (FactoryPresets, LoadingAProgramSetsItsValuesAndDefaultsForTheRest)
{
    halvane::HalvaneProcessor p;
    const auto& programs = factoryPrograms();
    // Init takes index 0, so the factory programs start at 1 and the count is the table size plus
    // one.
    ASSERT_EQ (p.getNumPrograms(), (int) programs.size() + 1);

    for (size_t i = 0; i < programs.size(); ++i)
    {
        p.setCurrentProgram ((int) i + 1);
        EXPECT_EQ (p.getProgramName ((int) i + 1), programs[i].name);

        // Keyed by ID for lookup. The outer loop then walks every processor parameter, so each
        // parameter is checked whether its program names it or not.
        std::map<juce::String, float> named;
        for (const auto& [id, value] : programs[i].values)
            named[id] = value;

        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto id = ranged->getParameterID();
            // The plain value is read back from the normalised one, so this checks the value the
            // parameter actually holds, not the value that was asked for.
            const float plain = ranged->convertFrom0to1 (ranged->getValue());
            if (const auto it = named.find (id); it != named.end())
            {
                // snapToLegalValue leaves the value unchanged only if the range can represent it
                // exactly. A value that is out of range, or off the range's step, fails here.
                EXPECT_EQ (ranged->getNormalisableRange().snapToLegalValue (it->second), it->second)
                    << programs[i].name << " " << id << ": a value the parameter cannot hold";
                // The tolerance scales with the size of the value. xHigh 3200 may differ by 0.32,
                // while a rate of 0.12 falls back to the floor of 1e-4.
                EXPECT_NEAR (plain, it->second, 1e-4f * std::max (1.0f, std::abs (it->second))) << programs[i].name << " " << id;
            }
            else
            {
                // Parameters the program does not name must be back at their default. This is
                // checked in normalised terms, since the default is stored that way.
                EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1e-6f) << programs[i].name << " " << id;
            }
        }
    }
    // Runs the message loop for 30 ms, so any messages posted by the program loads are handled
    // while p still exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

TEST (FactoryPresets, UnknownDivisionNameGivesOneBar)
{
    // Asking for an unknown division name, "1/5", must still produce a division entry.
    halvane::PresetBuilder unknown ("x");
    unknown.syncedLfo (0, 0, 0, "1/5", 10, 0);
    std::optional<float> div;
    // The loop keeps the last loPosDiv pair. If there is none, the optional stays empty and the
    // comparison with 13 fails as well.
    for (const auto& [key, value] : unknown.values)
        if (key == "loPosDiv")
            div = value;
    EXPECT_EQ (div, 13.0f);
}

TEST (ProductProcessor, LiveStateAndCorrelation)
{
    // A gain of 0 on both channels gives silence, which must read as correlation 0. Equal gains
    // give identical channels (correlation 1), and opposite gains give inverted channels
    // (correlation -1).
    struct Case { float leftGain, rightGain; float correlation; };
    for (const auto c : { Case { 0, 0, 0 }, Case { 1, 1, 1 }, Case { 1, -1, -1 } })
    {
        Prepared rig (48000, 480);
        // loWid 100 is a width of 1.0, using the same scaling as midWid 150 to 1.5 above.
        setPlain (rig.processor, "loWid", 100);
        // A fixed seed gives the same noise on every run, so the 1e-3 tolerance stays stable.
        juce::Random random (7);
        // 40 blocks of 480 frames is 19200 frames, or 0.4 s at 48 kHz. The meters read the state
        // after this whole run.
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
        // Silent input must leave all three band levels at exactly zero. In the two cases with
        // noise, which both have leftGain 1, only the mid band is required to be above zero.
        if (c.leftGain == 0)
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ (rig.processor.liveState.bandLevel[(size_t) b].load(), 0.0f);
        else
            EXPECT_GT (rig.processor.liveState.bandLevel[1].load(), 0.0f);
    }
}

// After one block, the published live state must equal the engine's own values exactly, with no
// smoothing or rescaling in between.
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
    // Nine modulators: three bands, each with Pos, Wid and Vol.
    for (int m = 0; m < 9; ++m)
    {
        EXPECT_EQ (live.live[(size_t) m].load(), engine.targets[m]);
        EXPECT_EQ (live.modAmount[(size_t) m].load(), engine.modValues[m]);
        // Offset and running phase are added in double and only the fractional part is kept. For
        // example, an offset of 0.25 plus a phase of 0.9 publishes 0.15.
        const double phase = (double) engine.modulators[m].phaseOffset + engine.modulators[m].phase;
        EXPECT_EQ (live.modPhase[(size_t) m].load(), (float) (phase - std::floor (phase)));
        EXPECT_GE (live.modPhase[(size_t) m].load(), 0.0f);
        EXPECT_LT (live.modPhase[(size_t) m].load(), 1.0f);
    }
    // Index 3 is midPos, the fourth target in lo, mid, hi order of Pos, Wid, Vol. Its plain 50
    // shows here as 0.75, not as the 0.5 position that buildSettings gives.
    EXPECT_NEAR (live.live[3].load(), 0.75f, 1e-6f);
    // A default Prepared rig runs at 48 kHz, and prepareToPlay replaces the 44100 the processor
    // starts with.
    EXPECT_EQ (live.sampleRate.load(), 48000.0f);
}

TEST (AnalysisFifo, SlotsOfConsecutiveFramesAcrossBlocks)
{
    // Blocks of 100 frames do not line up with 128-frame slots, so each slot is made of frames
    // from two blocks.
    Prepared rig (48000, 100);
    setPlain (rig.processor, "mix", 0); // any signal will do; frames are compared by value below
    auto& fifo = rig.processor.analysisFifo;

    std::vector<float> written;
    // Frames are recorded after processing, so the slots are compared with the processed output of
    // channel 0.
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
    // 200 frames have gone in, so the first 128 form one slot and 72 wait in the accumulator.
    EXPECT_EQ (fifo.numWaiting(), 1);
    block(); // the 56th frame of the third block completes the second
    EXPECT_EQ (fifo.numWaiting(), 2);

    // The buffer holds 256 floats, but only the first 128 are compared with the frames that were
    // written.
    std::array<float, 256> slot {};
    ASSERT_TRUE (fifo.pop (slot.data()));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (slot[(size_t) i], written[(size_t) i]);
    ASSERT_TRUE (fifo.pop (slot.data()));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (slot[(size_t) i], written[(size_t) (128 + i)]);
    // 300 frames fill only two slots, and the other 44 stay in the accumulator, so a third pop
    // fails.
    EXPECT_FALSE (fifo.pop (slot.data()));
}

TEST (AnalysisFifo, HoldsSixtyThreeBlocksAndDropsTheRest)
{
    // Each 128-frame block completes exactly one slot, so 70 blocks offer 70 slots. Only 63 are
    // kept, and the later ones that find the queue full are dropped.
    Prepared rig (48000, 128);
    auto& fifo = rig.processor.analysisFifo;
    for (int i = 0; i < 70; ++i)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        buffer.clear();
        // The first sample changes from block to block, so no two slots are identical.
        buffer.setSample (0, 0, (float) i * 0.001f);
        rig.run (buffer);
    }
    EXPECT_EQ (fifo.numWaiting(), 63);

    // prepareToPlay empties the accumulator only.
    rig.processor.prepareToPlay (48000, 128);
    EXPECT_EQ (fifo.numWaiting(), 63);

    std::array<float, 256> slot {};
    ASSERT_TRUE (fifo.pop (slot.data()));
    // A pop frees one slot, and the count goes down by exactly one.
    EXPECT_EQ (fifo.numWaiting(), 62);
}

// Every modulator shape active, the host playing: after the first block, no block of any size
// at any rate allocates, and the output stays finite and free of denormals.
TEST (ProductProcessor, RealTimeSafeAcrossRatesAndBlockSizes)
{
    // The processor is prepared for 4096-frame blocks. Every later block size, from 1 to 4096,
    // stays within that maximum.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Prepared rig (rate, 4096);
        auto& p = rig.processor;
        vorltest::TestPlayHead head;
        // 128 BPM, playing from ppq 0, so synced modulators follow host time.
        head.bpm = 128;
        head.playing = true;
        head.ppq = 0.0;
        p.setPlayHead (&head);

        const char* targets[] = { "loPos", "loWid", "loVol", "midPos", "midWid", "midVol", "hiPos", "hiWid", "hiVol" };
        for (int m = 0; m < 9; ++m)
        {
            const juce::String t (targets[m]);
            // m % 9 with m from 0 to 8 gives each of the nine shapes 0 to 8 once. Depth alternates
            // between 150 and -80, and sync is on for m = 0, 3 and 6.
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
        // This block is not counted. Every block after it is counted.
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
                    // The counter's scope covers processBlock only, so filling the buffers and the
                    // checks afterwards may allocate.
                    vorltest::AllocationCounter allocations;
                    p.processBlock (block, midi);
                    EXPECT_EQ (allocations.count(), 0u) << rate << " Hz, " << size << " frames";
                }
                // The play head moves on by this block's length in quarter notes: seconds times
                // 128 / 60. For example, 512 frames at 48 kHz move it on by 0.0107 s × 2.133,
                // which is about 0.0228.
                head.ppq = *head.ppq + size / rate * 128.0 / 60.0;

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < size; ++i)
                    {
                        const float v = block.getSample (c, i);
                        ASSERT_TRUE (std::isfinite (v)) << rate << " Hz, " << size << " frames, signal " << kind << ", channel " << c << ", frame " << i;
                        // Each sample must be exactly zero or at least the smallest normal float,
                        // so no denormal reaches the output.
                        ASSERT_TRUE (v == 0.0f || std::abs (v) >= std::numeric_limits<float>::min());
                    }
            }
        }
        // The play head is detached before head goes out of scope at the end of this iteration, so
        // the processor never keeps a pointer to it.
        p.setPlayHead (nullptr);
    }
}

} // namespace
