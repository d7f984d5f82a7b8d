// The Vary engine and clock: stepping and gliding with the host stopped and playing, the law and
// its clamping, integer rounding, setRange and the active count, the "VARY" element, the
// 256-slot capacity and allocation-free processing while other threads edit.

#include "framework/processor/BaseProcessor.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <cmath>
#include <thread>

namespace
{

// A processor with a handful of parameters of every kind: f (0..100, default 50), b (bool),
// i (int 0..10, default 5), c (choice), g (-1..1, default 0).
class VaryProbe : public tessary::BaseProcessor
{
public:
    // Hands the layout to BaseProcessor and fixes every other base-class argument, so the probes
    // in this file differ only by their parameter layout.
    explicit VaryProbe (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : BaseProcessor (std::move (layout), "probe", 0, {}, 0.0)
    {
    }

    // Both overrides do nothing, so any change to an effective value during processBlock comes
    // from the base class and its Vary engine, not from audio code.
    void prepareToPlay (double, int) override {}
    void processAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

// The order of the adds matters: each parameter's index here equals its Slot value below. The
// tests pass that one number both as the Vary slot and as the index into getParameters().
juce::AudioProcessorValueTreeState::ParameterLayout mixedLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "f", 1 }, "F",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "b", 1 }, "B", false));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "i", 1 }, "I", 0, 10, 5));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "c", 1 }, "C",
                                                              juce::StringArray { "x", "y", "z" }, 0));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "g", 1 }, "G",
                                                             juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f));
    return layout;
}

// Builds ids "p0" to "p<count-1>", each a 0..1 float with default 0.5. It is used with 300 to go
// past the engine's 256 slots.
juce::AudioProcessorValueTreeState::ParameterLayout manyFloatsLayout (int count)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < count; ++i)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p" + juce::String (i), 1 },
                                                                 "P" + juce::String (i),
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    return layout;
}

// Mirrors the order of mixedLayout: f, b, i, c, g. A change to either one must be matched in the
// other.
enum Slot { slotF = 0, slotB = 1, slotI = 2, slotC = 3, slotG = 4 };

// Every field is atomic because in the realtime test the audio thread calls getPosition while the
// test thread writes ppq and playing.
struct FakePlayHead : juce::AudioPlayHead
{
    std::atomic<bool> playing { false };
    std::atomic<bool> hasPosition { true };
    std::atomic<double> ppq { 0.0 };
    std::atomic<double> bpm { 120.0 };
    // Counts getPosition calls so a test can tell whether processing queried the transport at all.
    // It is mutable because getPosition is const.
    mutable std::atomic<int> reads { 0 };

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++reads;
        PositionInfo info;
        info.setIsPlaying (playing.load());
        info.setBpm (bpm.load());
        // With hasPosition false the ppq is left unset, modelling a host that reports playing
        // without a song position.
        if (hasPosition.load())
            info.setPpqPosition (ppq.load());
        return info;
    }
};

// The default 480 samples is 10 ms at 48000 Hz, so 200 blocks make the 2-second "1/1" step. The
// buffer has two channels because a one-channel block does not advance the clock.
void processBlocks (juce::AudioProcessor& p, int count, int n = 480)
{
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    for (int b = 0; b < count; ++b)
    {
        // The content does not matter to Vary; clearing only keeps each block alike.
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

// Reads the plain (unnormalised) value through the test helper. Every parameter in these layouts
// is a RangedAudioParameter.
float parameterValue (juce::AudioProcessor& p, int index)
{
    return vorltest::plainValue (*dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]));
}

void setPlain (juce::AudioProcessor& p, int index, float plain)
{
    // Goes through the parameter itself, so the processor's listener sees the change just as a
    // host edit would.
    vorltest::setPlainValue (*dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]), plain);
}

} // namespace

//==============================================================================
TEST (VaryClock, NoActiveRangeLeavesValuesRawAndSkipsTransport)
{
    VaryProbe p (mixedLayout());
    FakePlayHead head;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (48000.0, 480);

    setPlain (p, slotF, 70.0f);
    processBlocks (p, 5);

    // With no range set, processing must not even ask the play head for its position.
    EXPECT_EQ (head.reads.load(), 0);
    // The Vary pointer and the raw pointer give the same value, 70, because no slot is active.
    EXPECT_EQ (p.getValuePointer ("f")->load(), p.valueTreeState.getRawParameterValue ("f")->load());
    EXPECT_FLOAT_EQ (p.getValuePointer ("f")->load(), 70.0f);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ (p.vary.liveOffset (j), 0.0f);
}

// Host stopped at 120 bpm, rate "1/1" (4 quarter notes = 2 s): a new step every two seconds of
// samples, whatever the host rate (a rate of 0 counts with 48000). With 480-sample blocks at
// 48000 the glide is 1/3 after the block that begins a step, 2/3 after the next, then arrived.
struct VarySteppingCase
{
    double hostRate;
    // Blocks of 480 samples in one 2-second step: 96000 / 480 × 2 = 400 at 96 kHz, and 200 at 48
    // kHz or at rate 0.
    int blocksPerStep;
};

class VaryStepping : public ::testing::TestWithParam<VarySteppingCase> {};

TEST_P (VaryStepping, StoppedHostStepsEveryTwoSecondsAndGlidesIn30ms)
{
    const auto param = GetParam();
    VaryProbe p (mixedLayout());
    p.setRateAndBufferSizeDetails (param.hostRate, 480);
    p.vary.setRange (slotF, 0.5f);
    // No setRate call was made, so this checks that the default rate is 13, the "1/1" of the case
    // comment.
    ASSERT_EQ (p.vary.getRate(), 13);

    const double rate = param.hostRate > 0.0 ? param.hostRate : 48000.0;
    // Glide fraction per block is the block length over 30 ms of samples. At 48000 that is 480 /
    // 1440 = 1/3, and at 96000 it is 480 / 2880 = 1/6.
    const float glidePerBlock = (float) (480.0 / (rate * 0.03));

    std::vector<float> offsets;
    std::vector<float> effective;
    // Two full steps plus one block, so the last entry is the first block of the third step.
    for (int b = 0; b < 2 * param.blocksPerStep + 1; ++b)
    {
        processBlocks (p, 1);
        offsets.push_back (p.vary.liveOffset (slotF));
        effective.push_back (p.getValuePointer ("f")->load());
    }

    // Targets are read at the last block of each step, when the glide has long arrived.
    const float t0 = offsets[(size_t) param.blocksPerStep - 1];
    const float t1 = offsets[(size_t) (2 * param.blocksPerStep) - 1];
    ASSERT_NE (t0, 0.0f);
    ASSERT_NE (t0, t1);

    // First step: glide from 0 to t0.
    EXPECT_NEAR (offsets[0], t0 * juce::jmin (1.0f, glidePerBlock), 1e-6f);
    // Only a glide longer than two blocks has a known value after block two. At 48000 it is 2/3 of
    // t0, and at 96000 it is 2/6.
    if (glidePerBlock < 0.5f)
        EXPECT_NEAR (offsets[1], t0 * 2.0f * glidePerBlock, 1e-6f);

    // The number of blocks a glide takes: ceil(3) = 3 at 48000 and 6 at 96000. The 1e-4 keeps
    // float error in 1 / glidePerBlock, such as 3.0000002, from rounding up to 4.
    const int glideBlocks = (int) std::ceil (1.0f / glidePerBlock - 1e-4f);
    for (int b = glideBlocks - 1; b < param.blocksPerStep; ++b)
        ASSERT_EQ (offsets[(size_t) b], t0) << "block " << b;

    // The block that starts at the step boundary begins the second step, from t0 towards t1.
    const auto boundary = (size_t) param.blocksPerStep;
    // Index blocksPerStep is the 201st block at 48000. It glides the first fraction of the way
    // from t0 to t1.
    EXPECT_NEAR (offsets[boundary], t0 + (t1 - t0) * juce::jmin (1.0f, glidePerBlock), 1e-6f);
    for (int b = param.blocksPerStep + glideBlocks - 1; b < 2 * param.blocksPerStep; ++b)
        ASSERT_EQ (offsets[(size_t) b], t1) << "block " << b;
    // The extra block starts step three, so the offset has already left t1.
    EXPECT_NE (offsets.back(), t1);

    // The effective value follows the law: range 0.5 around 50 on 0..100.
    for (size_t b = 0; b < offsets.size(); ++b)
        ASSERT_NEAR (effective[b], 50.0f + 50.0f * offsets[b], 1e-3f) << "block " << b;
}

INSTANTIATE_TEST_SUITE_P (VaryHostRates, VaryStepping,
                          ::testing::Values (VarySteppingCase { 48000.0, 200 }, VarySteppingCase { 96000.0, 400 },
                                             VarySteppingCase { 0.0, 200 }));

TEST (VaryClock, PlayingHostFollowsSongPosition)
{
    VaryProbe p (mixedLayout());
    FakePlayHead head;
    head.playing = true;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (48000.0, 480);
    p.vary.setRange (slotF, 0.4f);
    // One quarter note per step, so the step index is the whole part of ppq.
    p.vary.setRate (10); // "1/4": one quarter note per step

    // 7.9 lies in step 7; after three blocks the 30 ms glide at 48000 has arrived.
    head.ppq = 7.9; // step 7
    processBlocks (p, 3);
    const float step7 = p.vary.liveOffset (slotF);
    ASSERT_NE (step7, 0.0f);

    // 7.99 still rounds down to step 7, so nothing may change.
    head.ppq = 7.99;
    processBlocks (p, 2);
    EXPECT_EQ (p.vary.liveOffset (slotF), step7) << "7.99 is still step 7";

    head.ppq = 8.0; // the first block at 8.0 begins step 8
    processBlocks (p, 1);
    const float gliding = p.vary.liveOffset (slotF);
    EXPECT_NE (gliding, step7);
    // Still step 8, so these blocks only finish the glide that the first 8.0 block started.
    head.ppq = 8.5;
    processBlocks (p, 2);
    const float step8 = p.vary.liveOffset (slotF);
    // The first block of step 8 covered one third of the way from step7 to step8, as in
    // VaryStepping at 48000.
    EXPECT_NEAR (gliding, step7 + (step8 - step7) / 3.0f, 1e-6f);

    // A jump back lands in another step, which starts a new glide from where the offsets are.
    head.ppq = 3.2;
    processBlocks (p, 1);
    EXPECT_NE (p.vary.liveOffset (slotF), step8);
}

TEST (VaryClock, PlayingHostWithoutPositionNeverStepsAgain)
{
    VaryProbe p (mixedLayout());
    FakePlayHead head;
    head.playing = true;
    head.hasPosition = false;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (48000.0, 480);
    p.vary.setRange (slotF, 0.4f);
    // The shortest step is picked so that 500 blocks would cross many boundaries if the clock
    // moved at all.
    p.vary.setRate (0); // "1/64", the shortest step

    processBlocks (p, 3);
    const float target = p.vary.liveOffset (slotF);
    ASSERT_NE (target, 0.0f);
    // 500 blocks are 5 seconds of processing. The target reached after the first step must stay
    // put, because no position means no new step.
    processBlocks (p, 500);
    EXPECT_EQ (p.vary.liveOffset (slotF), target);
    // The transport was still queried; the missing position is what stops stepping.
    EXPECT_GT (head.reads.load(), 0);
}

TEST (VaryClock, RangeLeftAndReactivatedWithinAStepWaitsForTheNextStep)
{
    VaryProbe p (mixedLayout());
    p.setRateAndBufferSizeDetails (48000.0, 480);
    setPlain (p, slotF, 30.0f);
    p.vary.setRange (slotF, 0.5f);
    processBlocks (p, 10);
    // After ten blocks the first step has glided in, so the effective value has moved off 30.
    ASSERT_GT (std::abs (p.getValuePointer ("f")->load() - 30.0f), 1e-3f);

    const float raw = p.valueTreeState.getRawParameterValue ("f")->load();

    // The last range off: the offsets drop to 0 at the next block, without a glide.
    p.vary.setRange (slotF, 0.0f);
    processBlocks (p, 1);
    EXPECT_EQ (p.getValuePointer ("f")->load(), raw);

    // On again inside the same step: offset 0 until the step boundary (block 200).
    p.vary.setRange (slotF, 0.5f);
    processBlocks (p, 150);
    EXPECT_EQ (p.vary.liveOffset (slotF), 0.0f);
    EXPECT_EQ (p.getValuePointer ("f")->load(), raw);
    // The inactive block did not count: 160 active blocks so far, the boundary is at 200.
    processBlocks (p, 40);
    EXPECT_EQ (p.vary.liveOffset (slotF), 0.0f);
    // The 201st active block, index 200, starts step two, just like the boundary block in
    // VaryStepping.
    processBlocks (p, 1);
    EXPECT_NE (p.vary.liveOffset (slotF), 0.0f);
}

TEST (VaryClock, SampleRateChangeRestartsTheClock)
{
    VaryProbe p (mixedLayout());
    p.setRateAndBufferSizeDetails (48000.0, 480);
    p.vary.setRange (slotF, 0.5f);
    processBlocks (p, 10);
    const float target = p.vary.liveOffset (slotF);

    // Setting the same rate again must leave the clock and the current target alone.
    p.setRateAndBufferSizeDetails (48000.0, 480);
    processBlocks (p, 10);
    EXPECT_EQ (p.vary.liveOffset (slotF), target) << "same rate: no restart";

    p.setRateAndBufferSizeDetails (44100.0, 480);
    processBlocks (p, 1);
    // A different sample rate restarts the clock, so the very next block begins a new step and
    // glide.
    EXPECT_NE (p.vary.liveOffset (slotF), target) << "new rate: a step begins at once";
}

TEST (VaryClock, OneChannelBlockDoesNotAdvanceTheClock)
{
    VaryProbe p (mixedLayout());
    p.setRateAndBufferSizeDetails (48000.0, 480);
    p.vary.setRange (slotF, 0.5f);

    juce::AudioBuffer<float> mono (1, 480);
    juce::MidiBuffer midi;
    // 300 mono blocks make 3 seconds, longer than one 2-second step. Yet not even the first step
    // starts, because the offset is still 0.
    for (int b = 0; b < 300; ++b)
        p.processBlock (mono, midi);
    EXPECT_EQ (p.vary.liveOffset (slotF), 0.0f);
}

//==============================================================================
struct VaryLawCase
{
    const char* name;
    int slot;
    // offset is the raw Vary offset in −1..1; expected is the plain value that apply should
    // return.
    float plain, range, offset, expected;
};

// Lets gtest print each case by its name instead of dumping its bytes.
void PrintTo (const VaryLawCase& c, std::ostream* os) { *os << c.name; }

class VaryLaw : public ::testing::TestWithParam<VaryLawCase> {};

TEST_P (VaryLaw, MovesWithinRangeAndClampsAtTheEnds)
{
    const auto c = GetParam();
    VaryProbe p (mixedLayout());
    // apply is called straight away, with no processing, so only the law and the slot's range are
    // tested, not the clock.
    p.vary.setRange (c.slot, c.range);
    EXPECT_FLOAT_EQ (p.vary.apply (c.slot, c.plain, c.offset), c.expected);
}

// Law: plain + range × (max − min) × offset, clamped to the range. PartialOffset is 50 + 0.25 ×
// 100 × 0.5 = 62.5, and ClippedAboveTop is 80 + 50 = 130, clamped to 100. IntRoundsUp gives 5 +
// 0.5 × 10 × 0.11 = 5.55 → 6, and IntRoundsDown gives 4.45 → 4. Bool, choice and out-of-range
// slots return the plain value unchanged.
INSTANTIATE_TEST_SUITE_P (
    VaryCases, VaryLaw,
    ::testing::Values (VaryLawCase { "TopStaysAtMaximum", slotF, 100.0f, 0.5f, 1.0f, 100.0f },
                       VaryLawCase { "BottomStaysAtMinimum", slotF, 0.0f, 0.5f, -1.0f, 0.0f },
                       VaryLawCase { "HalfRangeUp", slotF, 50.0f, 0.5f, 1.0f, 100.0f },
                       VaryLawCase { "HalfRangeDown", slotF, 50.0f, 0.5f, -1.0f, 0.0f },
                       VaryLawCase { "ClippedAboveTop", slotF, 80.0f, 0.5f, 1.0f, 100.0f },
                       VaryLawCase { "PartialOffset", slotF, 50.0f, 0.25f, 0.5f, 62.5f },
                       VaryLawCase { "NoRange", slotF, 40.0f, 0.0f, 1.0f, 40.0f },
                       VaryLawCase { "ZeroOffset", slotF, 40.0f, 0.5f, 0.0f, 40.0f },
                       VaryLawCase { "BipolarRange", slotG, 0.0f, 0.5f, -0.5f, -0.5f },
                       VaryLawCase { "IntRoundsUp", slotI, 5.0f, 0.5f, 0.11f, 6.0f },
                       VaryLawCase { "IntRoundsDown", slotI, 5.0f, 0.5f, -0.11f, 4.0f },
                       VaryLawCase { "BoolSlotIgnored", slotB, 1.0f, 0.5f, -1.0f, 1.0f },
                       VaryLawCase { "ChoiceSlotIgnored", slotC, 2.0f, 0.5f, -1.0f, 2.0f },
                       VaryLawCase { "IndexBeyondSlots", 200, 3.0f, 0.5f, 1.0f, 3.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VaryLaw, IntegerParameterEffectiveValueIsAlwaysWhole)
{
    VaryProbe p (mixedLayout());
    p.setRateAndBufferSizeDetails (48000.0, 480);
    p.vary.setRange (slotI, 0.5f);
    p.vary.setRate (0); // a new target every 1/64 note

    auto* value = p.getValuePointer ("i");
    std::set<float> seen;
    // 2000 blocks are 20 seconds with a new target every 1/64 note, enough to see many targets and
    // glides.
    for (int b = 0; b < 2000; ++b)
    {
        processBlocks (p, 1);
        const float v = value->load();
        // Even mid-glide the integer parameter must show a whole number inside 0..10.
        ASSERT_EQ (v, std::round (v)) << "block " << b;
        ASSERT_GE (v, 0.0f);
        ASSERT_LE (v, 10.0f);
        seen.insert (v);
    }
    // Guards against a pass that comes only from the value never moving.
    EXPECT_GT (seen.size(), 3u) << "the value does move";
}

// Between two steps the offsets stand still; a range or a value that changes then still reaches
// the effective value at the next block, and one changed back gives the value it gave before.
TEST (VaryLaw, SettledOffsetMeetsEveryRangeAndValueChangeAtTheNextBlock)
{
    VaryProbe p (mixedLayout());
    p.setRateAndBufferSizeDetails (48000.0, 480);
    setPlain (p, slotF, 30.0f);
    setPlain (p, slotI, 4.0f);
    p.vary.setRange (slotF, 0.25f);
    p.vary.setRange (slotI, 0.25f);
    processBlocks (p, 5); // the first step has glided in (30 ms, three blocks)
    const float offsetF = p.vary.liveOffset (slotF), offsetI = p.vary.liveOffset (slotI);
    ASSERT_NE (offsetF, 0.0f);

    // Recomputes the expected effective value from the current raw value and the offset frozen at
    // the start. This only holds while all checks stay inside the first 200-block step; they run
    // by block 9.
    const auto check = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        ASSERT_EQ (p.vary.liveOffset (slotF), offsetF); // still inside the first step
        const auto raw = [&] (const char* id) { return p.valueTreeState.getRawParameterValue (id)->load(); };
        EXPECT_EQ (p.getValuePointer ("f")->load(), p.vary.apply (slotF, raw ("f"), offsetF));
        EXPECT_EQ (p.getValuePointer ("i")->load(), p.vary.apply (slotI, raw ("i"), offsetI));
    };
    check ("settled");
    const float before = p.getValuePointer ("f")->load();

    // Ranges change while the offsets stand still. The effective values must still follow at the
    // next block, without waiting for a step.
    p.vary.setRange (slotF, 0.5f);
    p.vary.setRange (slotI, 0.1f);
    processBlocks (p, 1);
    check ("ranges changed");

    setPlain (p, slotF, 70.0f);
    setPlain (p, slotI, 9.0f);
    processBlocks (p, 1);
    check ("values changed");

    // slotI stays active, so the clock keeps running while f alone goes back to its raw value.
    p.vary.setRange (slotF, 0.0f);
    processBlocks (p, 1);
    EXPECT_EQ (p.getValuePointer ("f")->load(), p.valueTreeState.getRawParameterValue ("f")->load());

    p.vary.setRange (slotF, 0.25f);
    setPlain (p, slotF, 30.0f);
    processBlocks (p, 1);
    check ("changed back");
    // Same range, same value and the same frozen offset must give exactly the value from the
    // settled state.
    EXPECT_EQ (p.getValuePointer ("f")->load(), before);
}

TEST (VaryLaw, ListenerAppliesCurrentOffsetAtOnce)
{
    VaryProbe p (mixedLayout());
    p.setRateAndBufferSizeDetails (48000.0, 480);
    p.vary.setRange (slotF, 0.25f);
    processBlocks (p, 5);
    const float offset = p.vary.liveOffset (slotF);

    // No block is processed here: the change reaches the effective value through the parameter
    // listener. Range 0.25 on a span of 100 gives 25 × offset, clamped to 0..100.
    setPlain (p, slotF, 40.0f);
    EXPECT_NEAR (p.getValuePointer ("f")->load(), juce::jlimit (0.0f, 100.0f, 40.0f + 25.0f * offset), 1e-3f);
}

//==============================================================================
TEST (VaryEngine, SetRangeClampsAndCountsActiveSlots)
{
    VaryProbe p (mixedLayout());
    auto& v = p.vary;

    struct Step
    {
        int slot;
        float value;
        float expectedRange;
        int expectedActive;
    };
    // 0.7 clamps to 0.5, and −0.1 clamps to 0, which deactivates f. Setting an active slot again
    // (0.2 then 0.3) does not count it twice. Bool, choice, −1, 5 and 300 are ignored and read
    // back 0. NaN clears g, and infinity clamps to 0.5.
    const Step steps[] = {
        { slotF, 0.7f, 0.5f, 1 },       { slotF, -0.1f, 0.0f, 0 },   { slotF, 0.2f, 0.2f, 1 },
        { slotF, 0.3f, 0.3f, 1 },       { slotG, 0.1f, 0.1f, 2 },    { slotI, 0.5f, 0.5f, 3 },
        { slotB, 0.4f, 0.0f, 3 },       { slotC, 0.4f, 0.0f, 3 },    { -1, 0.4f, 0.0f, 3 },
        { 5, 0.4f, 0.0f, 3 },           { 300, 0.4f, 0.0f, 3 },      { slotI, 0.0f, 0.0f, 2 },
        { slotG, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1 },
        { slotF, std::numeric_limits<float>::infinity(), 0.5f, 1 },
    };

    for (const auto& s : steps)
    {
        v.setRange (s.slot, s.value);
        EXPECT_EQ (v.range (s.slot), s.expectedRange) << "slot " << s.slot << " value " << s.value;
        EXPECT_EQ (v.getActiveCount(), s.expectedActive) << "slot " << s.slot << " value " << s.value;
    }
}

TEST (VaryEngine, IndexOfFindsOnlyVaryCapableParameters)
{
    VaryProbe p (mixedLayout());
    // Only float and int parameters get a slot, found by id; "F" is the display name and is not
    // found.
    EXPECT_EQ (p.vary.indexOf ("f"), slotF);
    EXPECT_EQ (p.vary.indexOf ("i"), slotI);
    EXPECT_EQ (p.vary.indexOf ("g"), slotG);
    EXPECT_EQ (p.vary.indexOf ("b"), -1);
    EXPECT_EQ (p.vary.indexOf ("c"), -1);
    EXPECT_EQ (p.vary.indexOf ("F"), -1);
    EXPECT_EQ (p.vary.indexOf ("nothing"), -1);

    // The pointer must be stable across calls. It is separate from the raw one only for
    // Vary-capable parameters; bool and choice share the raw atomic, and unknown ids give null.
    EXPECT_EQ (p.getValuePointer ("f"), p.getValuePointer ("f"));
    EXPECT_NE (p.getValuePointer ("f"), p.valueTreeState.getRawParameterValue ("f"));
    EXPECT_EQ (p.getValuePointer ("b"), p.valueTreeState.getRawParameterValue ("b"));
    EXPECT_EQ (p.getValuePointer ("c"), p.valueTreeState.getRawParameterValue ("c"));
    EXPECT_EQ (p.getValuePointer ("nothing"), nullptr);
}

TEST (VaryState, WritesRangesInParameterOrderAndRateLast)
{
    VaryProbe p (mixedLayout());
    juce::ValueTree parent ("PARAMS");
    // A stale VARY element with a stray property and a sibling, to check replacement and that
    // other children survive.
    parent.appendChild (juce::ValueTree ("VARY").setProperty ("stale", 1, nullptr), nullptr);
    parent.appendChild (juce::ValueTree ("OTHER"), nullptr);

    p.vary.writeState (parent);
    // The new element must be at index 1, after OTHER, not in the stale element's old place.
    ASSERT_EQ (parent.getNumChildren(), 2) << "the old element is replaced, not duplicated";
    auto vary = parent.getChild (1);
    EXPECT_TRUE (vary.hasType ("VARY"));
    // The default rate 13 is not written, so an untouched engine leaves an element with no
    // properties.
    EXPECT_EQ (vary.getNumProperties(), 0) << "nothing set: an empty element";

    // A rate other than the default is written as "vx_rate".
    p.vary.setRate (12);
    p.vary.writeState (parent);
    vary = parent.getChildWithName ("VARY");
    ASSERT_EQ (vary.getNumProperties(), 1);
    EXPECT_EQ ((int) vary["vx_rate"], 12);

    // g is set before f, yet the order written must be parameter order: f, g, then the rate.
    p.vary.setRange (slotG, 0.1f);
    p.vary.setRange (slotF, 0.25f);
    p.vary.setRate (10);
    p.vary.writeState (parent);
    vary = parent.getChildWithName ("VARY");
    ASSERT_EQ (vary.getNumProperties(), 3);
    EXPECT_EQ (vary.getPropertyName (0).toString(), "f");
    EXPECT_EQ (vary.getPropertyName (1).toString(), "g");
    EXPECT_EQ (vary.getPropertyName (2).toString(), "vx_rate");
    EXPECT_TRUE (vary["f"].isDouble());
    EXPECT_EQ ((double) vary["f"], 0.25);
    // The range is kept as a float, so 0.1f widened to double is what gets stored.
    EXPECT_EQ ((double) vary["g"], (double) 0.1f);
    EXPECT_EQ ((int) vary["vx_rate"], 10);

    // And back.
    VaryProbe q (mixedLayout());
    // readState takes the VARY element itself, not its parent.
    q.vary.readState (vary);
    EXPECT_EQ (q.vary.range (slotF), 0.25f);
    EXPECT_EQ (q.vary.range (slotG), 0.1f);
    EXPECT_EQ (q.vary.getRate(), 10);
    EXPECT_EQ (q.vary.getActiveCount(), 2);
}

struct VaryReadCase
{
    const char* name;
    std::vector<std::pair<const char*, juce::var>> properties;
    float rangeF;
    // Expected rate and active count after reading; rangeF is f's expected range.
    int rate, active;
};

void PrintTo (const VaryReadCase& c, std::ostream* os) { *os << c.name; }

class VaryRead : public ::testing::TestWithParam<VaryReadCase> {};

TEST_P (VaryRead, ClampsAndIgnoresWhatNoSlotCarries)
{
    const auto& c = GetParam();
    VaryProbe p (mixedLayout());
    // Prior state that the element does not name, to show that readState replaces everything
    // rather than merging.
    p.vary.setRange (slotG, 0.3f);
    p.vary.setRate (4);

    juce::ValueTree vary ("VARY");
    for (const auto& [name, value] : c.properties)
        vary.setProperty (name, value, nullptr);
    p.vary.readState (vary);

    EXPECT_FLOAT_EQ (p.vary.range (slotF), c.rangeF);
    EXPECT_EQ (p.vary.range (slotB), 0.0f);
    EXPECT_EQ (p.vary.range (slotG), 0.0f) << "a range the element does not name is cleared";
    EXPECT_EQ (p.vary.getRate(), c.rate);
    EXPECT_EQ (p.vary.getActiveCount(), c.active);
}

// Rates clamp to 0..16 and fractions truncate (12.9 → 12); numeric text is parsed. Ranges clamp to
// 0..0.5, and text that is not a number or is "nan" gives 0. Exponent text too large for a float
// clamps to the nearest end: 0.5 for a range and 0 for a negative rate. Ids of bool parameters and
// unknown ids, including the name "F", are skipped.
INSTANTIATE_TEST_SUITE_P (
    VaryCases, VaryRead,
    ::testing::Values (VaryReadCase { "Empty", {}, 0.0f, 13, 0 },
                       VaryReadCase { "NegativeRate", { { "vx_rate", -3 } }, 0.0f, 0, 0 },
                       VaryReadCase { "RateTooHigh", { { "vx_rate", 40 } }, 0.0f, 16, 0 },
                       VaryReadCase { "RateAsText", { { "vx_rate", "7" } }, 0.0f, 7, 0 },
                       VaryReadCase { "FractionalRate", { { "vx_rate", 12.9 } }, 0.0f, 12, 0 },
                       VaryReadCase { "HugeRate", { { "vx_rate", 1.0e300 } }, 0.0f, 16, 0 },
                       VaryReadCase { "RangeTooLarge", { { "f", 2.0 } }, 0.5f, 13, 1 },
                       VaryReadCase { "RangeNegative", { { "f", -1.0 } }, 0.0f, 13, 0 },
                       VaryReadCase { "RangeAsText", { { "f", "0.2" } }, 0.2f, 13, 1 },
                       VaryReadCase { "RangeNotANumber", { { "f", "abc" } }, 0.0f, 13, 0 },
                       VaryReadCase { "RangeNaNText", { { "f", "nan" } }, 0.0f, 13, 0 },
                       VaryReadCase { "RangeHugeExponent", { { "f", "1e3999999403953552" } }, 0.5f, 13, 1 },
                       VaryReadCase { "RateHugeExponent", { { "vx_rate", "-1e3999999403953552" } }, 0.0f, 0, 0 },
                       VaryReadCase { "BoolIdIgnored", { { "b", 0.3 } }, 0.0f, 13, 0 },
                       VaryReadCase { "UnknownIdIgnored", { { "nothing", 0.3 }, { "F", 0.3 } }, 0.0f, 13, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VaryState, InvalidTreeClearsEverything)
{
    VaryProbe p (mixedLayout());
    p.vary.setRange (slotF, 0.3f);
    p.vary.setRate (2);
    // An invalid tree acts like an empty element: every range goes to 0 and the rate returns to
    // the default 13.
    p.vary.readState ({});
    EXPECT_EQ (p.vary.range (slotF), 0.0f);
    EXPECT_EQ (p.vary.getRate(), 13);
    EXPECT_EQ (p.vary.getActiveCount(), 0);
}

//==============================================================================
TEST (VaryCapacity, ParametersBeyond256CarryNoRangeAndKeepRawValues)
{
    VaryProbe p (manyFloatsLayout (300));
    p.setRateAndBufferSizeDetails (48000.0, 480);
    auto& v = p.vary;

    // Capacity stops at 256 slots even though the layout has 300 parameters.
    EXPECT_EQ (v.numSlots(), 256);
    EXPECT_EQ (v.indexOf ("p255"), 255);
    EXPECT_EQ (v.indexOf ("p256"), -1);
    EXPECT_EQ (v.indexOf ("p299"), -1);
    // A parameter past the capacity gets the raw atomic as its value pointer.
    EXPECT_EQ (p.getValuePointer ("p299"), p.valueTreeState.getRawParameterValue ("p299"));

    // Slots 256 and up are ignored, so they never count as active.
    v.setRange (299, 0.5f);
    v.setRange (256, 0.5f);
    EXPECT_EQ (v.range (299), 0.0f);
    EXPECT_EQ (v.getActiveCount(), 0);

    v.setRange (0, 0.5f);
    v.setRange (255, 0.5f);
    EXPECT_EQ (v.getActiveCount(), 2);

    // Gives parameters 256..299 distinct values away from the default, so a Vary write to them
    // would show.
    for (int i = 256; i < 300; ++i)
        setPlain (p, i, 0.25f + 0.001f * (float) i);

    processBlocks (p, 20);
    EXPECT_NE (v.liveOffset (255), 0.0f);
    EXPECT_NE (p.getValuePointer ("p255")->load(), 0.5f);
    // Beyond the capacity the effective value must equal the parameter's own plain value while
    // slots 0 and 255 vary.
    for (int i = 256; i < 300; ++i)
        ASSERT_EQ (p.getValuePointer (("p" + juce::String (i)).toRawUTF8())->load(), parameterValue (p, i)) << i;

    juce::ValueTree parent ("PARAMS");
    v.writeState (parent);
    const auto written = parent.getChildWithName ("VARY");
    EXPECT_TRUE (written.hasProperty ("p255"));
    // Only p0 and p255 are written; the rate is still the default and is left out.
    EXPECT_EQ (written.getNumProperties(), 2);

    juce::ValueTree vary ("VARY");
    // p299 and p256 name no slot, and p0 and p255 are absent so they are cleared. Only p100 stays
    // active.
    vary.setProperty ("p299", 0.4, nullptr).setProperty ("p256", 0.4, nullptr).setProperty ("p100", 0.2, nullptr);
    v.readState (vary);
    EXPECT_EQ (v.getActiveCount(), 1);
    EXPECT_FLOAT_EQ (v.range (100), 0.2f);
}

//==============================================================================
// The audio thread allocates nothing while Vary is active and the message thread changes ranges
// and the rate while a third thread saves and restores the host state.
TEST (VaryRealtime, ProcessBlockAllocatesNothingWhileOtherThreadsEdit)
{
    halvane::HalvaneProcessor p;
    FakePlayHead head;
    head.playing = true;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    // Sets ranges on every third index from 0 to 87; setRange ignores any that are not
    // Vary-capable.
    for (int i = 0; i < 90; i += 3)
        p.vary.setRange (i, 0.3f);
    p.vary.setRate (0);

    juce::MemoryBlock saved;
    // Snapshot taken before any thread starts; the state thread restores it on every other pass.
    p.getStateInformation (saved);

    std::atomic<bool> stop { false };
    std::atomic<size_t> audioAllocations { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // The counter is made on the audio thread, and its count is read once the loop ends.
        vorltest::AllocationCounter counter;
        double ppq = 0.0;
        while (! stop.load())
        {
            for (int s = 0; s < 256; ++s)
            {
                buffer.setSample (0, s, std::sin ((float) s * 0.05f));
                buffer.setSample (1, s, std::cos ((float) s * 0.05f));
            }
            head.ppq = ppq;
            // Playing flips every 50 blocks, so both the transport clock and the sample-count
            // clock run under load.
            head.playing = (blocks.load() / 50) % 2 == 0;
            // ppq moves 0.01 of a quarter note per block, so steps keep starting while rates
            // change.
            ppq += 0.01;
            p.processBlock (buffer, midi);
            ++blocks;
        }
        audioAllocations = counter.count();
    });

    std::thread state ([&]
    {
        juce::MemoryBlock blob;
        for (int k = 0; ! stop.load(); ++k)
        {
            p.getStateInformation (blob);
            // Even passes restore the first snapshot, and odd passes restore the state just
            // captured, so the ranges keep jumping.
            p.setStateInformation ((k % 2) == 0 ? saved.getData() : blob.getData(),
                                   (int) ((k % 2) == 0 ? saved.getSize() : blob.getSize()));
        }
    });

    juce::Random random (7);
    const auto end = juce::Time::getMillisecondCounter() + 400;
    // Edits run for at least 400 ms and until at least 200 blocks were processed, so a slow
    // machine still tests real concurrency.
    while (juce::Time::getMillisecondCounter() < end || blocks.load() < 200)
    {
        // Random indices 0..93 and ranges 0..0.5, with rates across the full 0..16 span.
        p.vary.setRange (random.nextInt (94), random.nextFloat() * 0.5f);
        p.vary.setRate (random.nextInt (17));
        // About one pass in twenty clears everything through an invalid tree.
        if (random.nextInt (20) == 0)
            p.vary.readState ({});
    }

    stop = true;
    audio.join();
    state.join();
    // Dispatches anything posted to the message thread during the run before p goes out of scope.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_GT (blocks.load(), 0);
    // The core claim: not one allocation counted on the audio thread across all its blocks.
    EXPECT_EQ (audioAllocations.load(), 0u);
}
