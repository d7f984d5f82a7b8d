// The base processor's block frame, value pointers, transport and bus layouts.

#include "framework/processor/BaseProcessor.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace
{

// A small layout with one float, one bool and one choice parameter, so getValuePointer can be
// checked against each kind; the choice "pick" has items a, b and c with item 1 as its default.
juce::AudioProcessorValueTreeState::ParameterLayout probeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    tessary::addFloat (layout, "mix", "Mix", 0, 100, 100, "%", tessary::noCentre);
    tessary::addBool (layout, "flag", "Flag");
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "pick", 1 }, "Pick",
                                                              juce::StringArray { "a", "b", "c" }, 1));
    return layout;
}

// Records what the product hook sees.
struct ProbeProcessor : tessary::BaseProcessor
{
    ProbeProcessor() : BaseProcessor (probeLayout(), "probe", 0xff000000, {}, 0.0) {}

    // The probe makes no sound of its own. prepareToPlay does nothing, and processAudio only
    // records what the base hands it.
    void prepareToPlay (double, int) override {}
    // Only BaseProcessor::processBlock reaches this hook. It keeps the call count, the SSE control
    // register as it stands inside the hook (which shows the floating-point modes the base set),
    // and a copy of the buffer exactly as the hook received it.
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++calls;
        csr = _mm_getcsr();
        seen.makeCopyOf (buffer);
    }

    int calls = 0;
    unsigned csr = 0;
    juce::AudioBuffer<float> seen;
};

// Sample (c, i) is (c + 1) * 0.01 * (i + 1), so every value is distinct and channel 1 is twice
// channel 0. For example, channel 0, sample 15 is 0.01 * 16 = 0.16.
juce::AudioBuffer<float> ramp (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float) (c + 1) * 0.01f * (float) (i + 1));
    return buffer;
}

// ASSERT_TRUE inside a void helper returns only from the helper. A refused layout is therefore
// recorded as a failure, but the calling test goes on.
void setLayout (juce::AudioProcessor& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    ASSERT_TRUE (p.setBusesLayout (layout));
}

TEST (BaseProcessor, StereoBlockReachesHookUnchangedWithDenormalsOff)
{
    ProbeProcessor p;
    // Two inputs and two outputs: nothing needs copying or clearing, so the hook must see the
    // block untouched.
    p.setPlayConfigDetails (2, 2, 48000, 64);
    auto buffer = ramp (2, 64);
    const auto original = ramp (2, 64);
    juce::MidiBuffer midi;

    // The register is read before and after the call, so the test can check that the base puts the
    // caller's floating-point modes back once the block ends.
    const auto before = _mm_getcsr();
    p.processBlock (buffer, midi);
    EXPECT_EQ (_mm_getcsr(), before);
    EXPECT_EQ (p.calls, 1);
    // 0x8040 holds MXCSR's flush-to-zero (bit 15) and denormals-are-zero (bit 6) flags. Both must
    // be set while the hook runs.
    EXPECT_EQ (p.csr & 0x8040u, 0x8040u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (p.seen.getSample (c, i), original.getSample (c, i));
}

TEST (BaseProcessor, MonoInputIsCopiedToTheRightChannel)
{
    ProbeProcessor p;
    // Mono in, stereo out: the buffer has two channels but only channel 0 is input. ramp makes
    // channel 1 differ from channel 0, so equal channels in the hook prove that the base copied 0
    // into 1.
    setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
    auto buffer = ramp (2, 32);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    ASSERT_EQ (p.calls, 1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (p.seen.getSample (1, i), p.seen.getSample (0, i));
}

TEST (BaseProcessor, SurplusOutputsAreClearedAndShortBuffersSkipTheHook)
{
    // A layout without inputs (which the product refuses) leaves both outputs surplus.
    struct NoInputProbe : ProbeProcessor
    {
        // Accepts any layout, so that setPlayConfigDetails with zero inputs is allowed.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    } p;
    p.setPlayConfigDetails (0, 2, 48000, 16);
    ASSERT_EQ (p.getTotalNumInputChannels(), 0);
    auto buffer = ramp (2, 16);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // ramp filled both channels, yet the hook must see silence on all of them: with no inputs,
    // every output channel is surplus and is cleared first.
    EXPECT_EQ (p.seen.getMagnitude (0, 16), 0.0f);

    ProbeProcessor q;
    q.setPlayConfigDetails (2, 2, 48000, 16);
    // A one-channel buffer for a two-in, two-out processor is too short. The hook is skipped, and
    // the buffer keeps ramp's last value, 1 * 0.01 * 16 = 0.16.
    auto single = ramp (1, 16);
    q.processBlock (single, midi);
    EXPECT_EQ (q.calls, 0);
    EXPECT_EQ (single.getSample (0, 15), 0.16f);
}

TEST (BaseProcessor, ValuePointers)
{
    ProbeProcessor p;
    auto* mix = p.getValuePointer ("mix");
    ASSERT_NE (mix, nullptr);
    // "mix" gets a pointer to an effective value of its own, not the raw tree atomic. The bool and
    // the choice get the raw atomics. Lookup is by exact parameter ID, so the name "Mix" and
    // unknown IDs give null.
    EXPECT_NE (mix, p.valueTreeState.getRawParameterValue ("mix")); // effective value
    EXPECT_EQ (p.getValuePointer ("flag"), p.valueTreeState.getRawParameterValue ("flag"));
    EXPECT_EQ (p.getValuePointer ("pick"), p.valueTreeState.getRawParameterValue ("pick"));
    EXPECT_EQ (p.getValuePointer ("nothing"), nullptr);
    EXPECT_EQ (p.getValuePointer ("Mix"), nullptr);

    // A new value is visible at once, before any block.
    auto* parameter = p.valueTreeState.getParameter ("mix");
    // The value is written in the parameter's own units, converted to 0..1 first, as a host writes
    // it.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (25.0f));
    EXPECT_FLOAT_EQ (mix->load(), 25.0f);
    // A choice's raw value is its index, so the default item 1 reads as 1.0.
    EXPECT_FLOAT_EQ (p.getValuePointer ("pick")->load(), 1.0f);
}

// A host transport that counts the reads of its position.
struct CountingPlayHead : vorltest::TestPlayHead
{
    // Mutable because getPosition is const but must still count each read.
    mutable int reads = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        ++reads;
        return vorltest::TestPlayHead::getPosition();
    }
};

TEST (BaseProcessor, HostTempoAndTransport)
{
    ProbeProcessor p;
    EXPECT_EQ (p.getHostBpm(), 120.0); // before any read
    // The tempo getHostBpm gives after the transport was read (as the audio thread reads it in
    // a block), and whether getHostBpm itself asked the play head.
    CountingPlayHead head;
    // Reads the transport once, then checks that getHostBpm answers from what that read stored,
    // without calling the play head again.
    const auto tempoAfterARead = [&]
    {
        p.getTransport();
        const int readsBefore = head.reads;
        const double bpm = p.getHostBpm();
        EXPECT_EQ (head.reads, readsBefore) << "getHostBpm asked the play head";
        return bpm;
    };

    // With no play head, the transport reads as stopped at ppq 0 and 120 bpm.
    EXPECT_EQ (tempoAfterARead(), 120.0); // no play head
    const auto none = p.getTransport();
    EXPECT_FALSE (none.isPlaying);
    EXPECT_EQ (none.ppqPosition, 0.0);
    EXPECT_EQ (none.bpm, 120.0);

    p.setPlayHead (&head);
    // The head reports a position but no tempo, so the tempo falls back to 120.
    EXPECT_EQ (tempoAfterARead(), 120.0); // position without tempo

    struct Case { double bpm; double expected; };
    // Host tempi are limited and sanitised: 10 becomes 20, 1500 becomes 999, 87.5 passes as is,
    // and NaN falls back to 120. getHostBpm and the transport's bpm agree in each case.
    for (const auto c : { Case { 10, 20 }, Case { 1500, 999 }, Case { 87.5, 87.5 },
                          Case { std::numeric_limits<double>::quiet_NaN(), 120 } })
    {
        head.bpm = c.bpm;
        EXPECT_EQ (tempoAfterARead(), c.expected) << c.bpm;
        EXPECT_EQ (p.getTransport().bpm, c.expected) << c.bpm;
    }

    // Between reads the tempo is the last one read, whatever the play head says now.
    head.bpm = 140;
    EXPECT_EQ (tempoAfterARead(), 140.0);
    head.bpm = 90;
    // Still 140, because getHostBpm never reads the play head; 90 would show only after the next
    // getTransport.
    EXPECT_EQ (p.getHostBpm(), 140.0);

    head.bpm = 140;
    head.ppq = 12.25;
    head.playing = false;
    // A stopped transport still reports its song position and tempo.
    auto stopped = p.getTransport();
    EXPECT_FALSE (stopped.isPlaying);
    EXPECT_EQ (stopped.ppqPosition, 12.25);
    EXPECT_EQ (stopped.bpm, 140.0);

    head.playing = true;
    head.ppq.reset();
    // Without a ppq the position reads as 0, even while playing.
    const auto playing = p.getTransport();
    EXPECT_TRUE (playing.isPlaying);
    EXPECT_EQ (playing.ppqPosition, 0.0);

    head.hasPosition = false;
    // A play head that returns no position at all is treated like no play head.
    EXPECT_EQ (tempoAfterARead(), 120.0);
    EXPECT_EQ (p.getTransport().bpm, 120.0);
    // Detached before head goes out of scope, since the processor keeps the pointer it was given.
    p.setPlayHead (nullptr);
}

TEST (BaseProcessor, BusLayouts)
{
    ProbeProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool supported; };
    // Only mono or stereo in to stereo out is accepted. Mono out, a disabled input and 5.1 on
    // either side are refused.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },     { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },      { Set::mono(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },  { Set::create5point1(), Set::stereo(), false },
        { Set::stereo(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (BaseProcessor, IdentityAndDefaults)
{
    ProbeProcessor p;
    // The reported name is fixed by the base and does not follow any constructor argument.
    EXPECT_EQ (p.getName(), "Marrowfen Vorl");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    // There is a single program, "Init". Indices past either end give empty names, and renaming
    // the one program is ignored.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Init");
    EXPECT_EQ (p.getProgramName (1), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getPresetName(), "Init");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // The stored randomAmount is 0.3 held as a float, so the expected value is 0.3f widened to
    // double.
    EXPECT_DOUBLE_EQ ((double) p.valueTreeState.state["randomAmount"], (double) 0.3f);
    // Randomisation is decided by ID alone: "output", "gain" and "volume" are refused although the
    // layout lacks them, while "flag" is allowed.
    for (const char* id : { "output", "gain", "volume", "mix" })
        EXPECT_FALSE (p.isRandomizable (id)) << id;
    EXPECT_TRUE (p.isRandomizable ("flag"));
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), "Init");
}

} // namespace
