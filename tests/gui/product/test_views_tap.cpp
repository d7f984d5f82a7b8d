// The analysis tap and the shared view functions: meter mapping and magnitude spectrum.

#include "test_views_support.h"

#include "product/editor/AnalysisTap.h"

using namespace viewstest;

namespace
{

// Each test builds a fresh processor (stereo, 48 kHz, 512-sample blocks, no preset) and a tap
// reading its analysis FIFO, so the FIFO always starts empty.
struct TapTest : ::testing::Test
{
    std::unique_ptr<halvane::HalvaneProcessor> processor = makeProcessor();
    // The tap is declared after the processor, and members are initialised in declaration order,
    // so *processor already exists here.
    halvane::AnalysisTap tap { *processor };
};

TEST_F (TapTest, StartsEmptyAndAnEmptyDrainChangesNothing)
{
    EXPECT_FALSE (tap.drain());
    EXPECT_EQ (tap.getFillCount(), 0);
    EXPECT_EQ (tap.getWriteIndex(), 0);
    EXPECT_EQ (tap.getBlockCounter(), 0);
    // Before any drain with data, the analysed-block index is expected to be -1, below every real
    // block number.
    EXPECT_EQ (tap.getAnalysedBlock(), -1);
    EXPECT_EQ (tap.getPeakLeft(), 0.0f);
}

TEST_F (TapTest, OneDrainReadsEveryWaitingBlockAndCountsOnce)
{
    // pushBlock fills a whole FIFO block with one constant per channel. The counts below imply 128
    // samples per block, since two blocks make 256.
    ASSERT_TRUE (pushBlock (*processor, 0.25f, -0.5f));
    ASSERT_TRUE (pushBlock (*processor, -0.75f, 0.125f));

    EXPECT_TRUE (tap.drain());
    EXPECT_EQ (processor->analysisFifo.numWaiting(), 0);
    EXPECT_EQ (tap.getFillCount(), 256);
    EXPECT_EQ (tap.getWriteIndex(), 256);
    // The counter advances once per drain that found data, not once per block: two blocks waiting,
    // one count.
    EXPECT_EQ (tap.getBlockCounter(), 1);
    // Peaks are absolute maxima over the drained blocks: left |-0.75| beats 0.25, and right |-0.5|
    // beats 0.125.
    EXPECT_FLOAT_EQ (tap.getPeakLeft(), 0.75f);
    EXPECT_FLOAT_EQ (tap.getPeakRight(), 0.5f);

    // Mid samples, oldest first.
    EXPECT_FLOAT_EQ (tap.getMidRing()[0], -0.125f);
    // Mid is (L + R) / 2. Index 0 comes from the first block, (0.25 - 0.5) / 2 = -0.125, and index
    // 255 is the last sample of the second, (-0.75 + 0.125) / 2 = -0.3125.
    EXPECT_FLOAT_EQ (tap.getMidRing()[255], -0.3125f);

    // A later drain that finds nothing keeps the peaks and the counter.
    EXPECT_FALSE (tap.drain());
    EXPECT_EQ (tap.getBlockCounter(), 1);
    EXPECT_FLOAT_EQ (tap.getPeakLeft(), 0.75f);
    EXPECT_FLOAT_EQ (tap.getPeakRight(), 0.5f);

    // The next successful drain replaces the peaks with its own blocks' maxima.
    ASSERT_TRUE (pushBlock (*processor, 0.1f, 0.2f));
    EXPECT_TRUE (tap.drain());
    // The third block is drained by a second successful drain, so the counter reaches 2.
    EXPECT_EQ (tap.getBlockCounter(), 2);
    EXPECT_FLOAT_EQ (tap.getPeakLeft(), 0.1f);
    EXPECT_FLOAT_EQ (tap.getPeakRight(), 0.2f);
}

TEST_F (TapTest, RingSaturatesAndWraps)
{
    // 24 blocks of 128 make 3072 samples. The fill count stops at the ring size of 2048, and the
    // write index wraps to 3072 - 2048 = 1024.
    for (int b = 0; b < 24; ++b)
        ASSERT_TRUE (pushBlock (*processor, (float) b, (float) b));
    EXPECT_TRUE (tap.drain());
    EXPECT_EQ (tap.getFillCount(), 2048);
    EXPECT_EQ (tap.getWriteIndex(), 1024);

    // The newest 1024 samples are blocks 16..23, oldest first.
    std::array<float, 1024> newest {};
    // The newest 1024 samples are eight blocks, counting back from block 23, so block 17 starts at
    // index 128.
    tap.copyNewest (newest.data(), 1024);
    EXPECT_EQ (newest.front(), 16.0f);
    EXPECT_EQ (newest[128], 17.0f);
    EXPECT_EQ (newest.back(), 23.0f);
}

TEST_F (TapTest, DrainsWhatTheProcessorQueues)
{
    SignalSource source;
    // One processBlock of 512 samples queues four 128-sample FIFO blocks.
    source.process (*processor); // 512 samples: four blocks
    EXPECT_TRUE (tap.drain());
    EXPECT_EQ (tap.getFillCount(), 512);
    EXPECT_GT (tap.getPeakLeft(), 0.01f);
    EXPECT_GT (tap.getPeakRight(), 0.01f);
    EXPECT_LE (tap.getPeakLeft(), 2.0f);
}

TEST (MeterMapping, GainToPosition)
{
    struct Case { float gain, position; };
    // The expected positions are linear in decibels from -60 to 0 dB. For example, 0.0316 (-30 dB)
    // gives 0.5, and 0.5 (-6.02 dB) gives (60 - 6.02) / 60 = 0.8997. Gains at or below -60 dB,
    // zero and negative values give 0, and gains above 0 dB give 1.
    const Case cases[] = {
        { 0.0f, 0.0f }, { -1.0f, 0.0f }, { 0.0001f, 0.0f }, { 0.001f, 0.0f },
        { 0.0316228f, 0.5f }, { 0.5f, 0.89966f }, { 1.0f, 1.0f }, { 2.0f, 1.0f },
    };
    for (auto c : cases)
        EXPECT_NEAR (halvane::gainToMeterPosition (c.gain), c.position, 1.0e-4f) << "gain " << c.gain;
}

// Whole cycles over the 1024-sample window, so an integer count puts the sine exactly on that bin.
std::vector<float> sine (double cyclesPerWindow, float gain = 1.0f)
{
    std::vector<float> x (1024);
    for (int j = 0; j < 1024; ++j)
        x[(size_t) j] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerWindow * j / 1024.0);
    return x;
}

// std::max_element returns the first maximum, so on a tie the lower bin wins.
size_t peakBin (const std::vector<float>& m)
{
    return (size_t) (std::max_element (m.begin(), m.end()) - m.begin());
}

TEST (MagnitudeSpectrum, SilenceIsZero)
{
    const std::vector<float> zeros (1024, 0.0f);
    const auto m = halvane::magnitudeSpectrum (zeros.data());
    // A 1024-point real transform gives 1024 / 2 + 1 = 513 bins, from DC to Nyquist.
    ASSERT_EQ (m.size(), 513u);
    for (auto v : m)
        EXPECT_EQ (v, 0.0f);
}

TEST (MagnitudeSpectrum, SineOnABinReadsFullScale)
{
    const auto m = halvane::magnitudeSpectrum (sine (64.0).data());
    EXPECT_EQ (peakBin (m), 64u);
    // A unit sine on bin 64 reads 1.0, so the window's gain is compensated. The Hann window
    // spreads it into half-height neighbours, and bins a few away stay near zero.
    EXPECT_NEAR (m[64], 1.0f, 0.01f);
    EXPECT_NEAR (m[63], 0.5f, 0.01f); // the Hann window's neighbours
    EXPECT_LT (m[60], 0.001f);
    EXPECT_LT (m[200], 0.001f);
}

TEST (MagnitudeSpectrum, OneKilohertzPeaksInItsBin)
{
    // At 48 kHz a bin is 46.875 Hz wide: 1 kHz lies at bin 21.33.
    std::vector<float> x (1024);
    for (int j = 0; j < 1024; ++j)
        x[(size_t) j] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * j / 48000.0);
    const auto m = halvane::magnitudeSpectrum (x.data());
    // 1000 / 46.875 = 21.33, closer to 21 than to 22, so bin 21 peaks and bin 22 reads less.
    EXPECT_EQ (peakBin (m), 21u);
    EXPECT_GT (m[21], 0.3f);
    EXPECT_GT (m[21], m[22]);
}

TEST (MagnitudeSpectrum, EdgeBinsAreHalved)
{
    // A constant reads twice its windowed sum / 1024 at bin 0, halved: about the window mean.
    const std::vector<float> ones (1024, 1.0f);
    const auto m = halvane::magnitudeSpectrum (ones.data());
    // The expression works out to 1023 / 1024, about 0.999. For a constant, the Nyquist bin stays
    // near zero.
    EXPECT_NEAR (m[0], 2.0f * 0.5f * 1023.0f / 1024.0f * 1024.0f / 1024.0f, 0.01f);
    EXPECT_LT (m[512], 1.0e-4f);
}

} // namespace
