// The orbit stage's arcs and change signature, and the output meter's bars.

#include "test_views_support.h"

#include "kit/Theme.h"
#include "product/editor/CrossoverSpectrum.h"
#include "product/editor/OrbitStage.h"
#include "product/editor/StereoTools.h"

#include <functional>

using namespace viewstest;

namespace
{

constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Angles are measured from straight up: the centre is (position − 0.5)·π, so position 0.5 gives 0
// and position 1 gives π/2. The arc reaches width·π/2 either side of the centre, is cut off at
// ±π/2, and keeps a span of at least ±0.03 when the width is 0. In the last case position −3
// clamps to 0 and width 7 clamps to 1, so the arc runs from −π/2 to −π/2 + π/2 = 0.
TEST (OrbitArc, WidthAroundPositionClippedToTheHalfCircle)
{
    struct Case { float position, width, start, end, centre; };
    const Case cases[] = {
        { 0.5f, 0.5f, -halfPi / 2.0f, halfPi / 2.0f, 0.0f },
        { 0.5f, 0.0f, -0.03f, 0.03f, 0.0f },
        { 1.0f, 1.0f, 0.0f, halfPi, halfPi },
        { 0.0f, 0.25f, -halfPi, -halfPi * 0.75f, -halfPi },
        { -3.0f, 7.0f, -halfPi, 0.0f, -halfPi }, // outside 0..1 is clamped
    };
    for (auto c : cases)
    {
        const auto arc = halvane::OrbitStage::arcFor (c.position, c.width, 1.0f);
        EXPECT_NEAR (arc.start, c.start, 1.0e-5f) << c.position << " " << c.width;
        EXPECT_NEAR (arc.end, c.end, 1.0e-5f) << c.position << " " << c.width;
        EXPECT_NEAR (arc.centre, c.centre, 1.0e-5f) << c.position << " " << c.width;
    }
}

TEST (OrbitArc, BrightnessFollowsTheLevel)
{
    EXPECT_NEAR (halvane::OrbitStage::arcFor (0.5f, 0.5f, 1.0f).brightness, 1.0f, 1.0e-6f);
    EXPECT_NEAR (halvane::OrbitStage::arcFor (0.5f, 0.5f, 0.001f).brightness, 0.35f, 1.0e-6f);
    EXPECT_NEAR (halvane::OrbitStage::arcFor (0.5f, 0.5f, 0.0f).brightness, 0.35f, 1.0e-6f);
    EXPECT_NEAR (halvane::OrbitStage::arcFor (0.5f, 0.5f, 0.0316228f).brightness, 0.675f, 1.0e-4f);
}

TEST (OrbitStage, SignatureWeighsPositionWidthAndLevel)
{
    auto processor = makeProcessor();
    auto& live = processor->liveState;
    // Every live value and band level is zeroed first, so the signature starts at exactly 0.
    for (auto& v : live.live) v.store (0.0f);
    for (auto& v : live.bandLevel) v.store (0.0f);
    halvane::OrbitStage stage (*processor);
    EXPECT_FLOAT_EQ (stage.computeSignature(), 0.0f);

    // Each band takes three slots in live: slot 3·band holds its position and slot 3·band + 1
    // holds its width. Index 4 is therefore the mid band's width and index 6 the high band's
    // position.
    live.live[4].store (0.9f);      // mid width
    live.live[6].store (0.5f);      // high position
    live.bandLevel[2].store (1.0f); // high band at 0 dB
    // The expected sum weights a width by 2.1, a position by 1.3 and a band level by 5.0.
    EXPECT_NEAR (stage.computeSignature(), 2.1f * 0.9f + 1.3f * 0.5f + 5.0f, 1.0e-5f);
}

TEST (OrbitStage, LitArcDrawsOnItsOrbit)
{
    auto processor = makeProcessor();
    halvane::OrbitStage stage (*processor);
    stage.setBounds (0, 0, 240, 96); // unit 2, centre (120, 84), R = 72
    for (int i = 0; i < 3; ++i)
    {
        // Every band sits at the middle position (0.5) with a narrow width (0.1) at full level.
        // The arcs are then short and centred straight up, which leaves the far left of the orbit
        // unlit.
        processor->liveState.live[(size_t) (3 * i)].store (0.5f);
        processor->liveState.live[(size_t) (3 * i + 1)].store (0.1f);
        processor->liveState.bandLevel[(size_t) i].store (1.0f);
    }
    const auto image = render (stage);
    // Straight up on the outer orbit: the high band's lit arc and dot, sage.
    const auto top = image.getPixelAt (120, 84 - 72);
    EXPECT_GT (top.getBrightness(), 0.6f) << top.toDisplayString (true);
    // Far left on the outer orbit, outside the narrow arc: only the faint orbit line.
    EXPECT_LT (image.getPixelAt (120 - 72, 84 - 1).getBrightness(), 0.45f);
}

//==============================================================================
struct MeterTest : ::testing::Test
{
    MeterTest() { meter.setBounds (0, 0, 200, 96); } // unit 2: bars x 68, width 118, height 10

    std::unique_ptr<halvane::HalvaneProcessor> processor = makeProcessor();
    halvane::AnalysisTap tap { *processor };
    halvane::OutputMeter meter { tap };

    // These are loose colour tests: green clearly above red for a lit level bar, red clearly above
    // green for a negative-correlation fill.
    static bool isGreenish (juce::Colour c) { return c.getGreen() > c.getRed() + 30 && c.getGreen() > 120; }
    static bool isRose (juce::Colour c) { return c.getRed() > c.getGreen() + 40 && c.getRed() > 150; }
};

TEST_F (MeterTest, Geometry)
{
    // Bars 0, 1 and 2 are the left peak, the right peak and the correlation row. The tests below
    // probe them at y 24, 48 and 72.
    EXPECT_EQ (meter.getBarBounds (0), juce::Rectangle<float> (68.0f, 19.0f, 118.0f, 10.0f));
    EXPECT_EQ (meter.getBarBounds (2), juce::Rectangle<float> (68.0f, 67.0f, 118.0f, 10.0f));
}

TEST_F (MeterTest, NoAudioShowsEmptyBars)
{
    // Negative correlation is stored without any audio block. With no data, the meter must not
    // draw the rose fill.
    processor->liveState.correlation.store (-0.5f);
    meter.tick (0.0);
    EXPECT_TRUE (meter.isValid());
    EXPECT_FALSE (meter.hasData());
    const auto image = render (meter);
    EXPECT_FALSE (isGreenish (image.getPixelAt (80, 24)));
    EXPECT_FALSE (isRose (image.getPixelAt (110, 72)));
}

TEST_F (MeterTest, FullScalePeakFillsTheBarAndLightsTheTopZone)
{
    // The left channel is pushed at full scale and the right at half scale (about −6 dB).
    ASSERT_TRUE (pushBlock (*processor, 1.0f, 0.5f));
    processor->liveState.correlation.store (-0.5f);
    meter.tick (0.0);
    EXPECT_TRUE (meter.hasData());
    EXPECT_FLOAT_EQ (meter.getShownPeakLeft(), 1.0f);
    EXPECT_FLOAT_EQ (meter.getShownPeakRight(), 0.5f);

    const auto image = render (meter);
    EXPECT_TRUE (isGreenish (image.getPixelAt (127, 24)));
    const auto zoneLeft = image.getPixelAt (184, 24), zoneRight = image.getPixelAt (184, 48);
    EXPECT_GT (zoneLeft.getRed(), 180) << zoneLeft.toDisplayString (true);   // opaque copper
    EXPECT_LT (zoneRight.getRed(), 120) << zoneRight.toDisplayString (true); // 0.9: dim
    // Right row: about -6 dB reaches 0.9 of the bar, not its end.
    EXPECT_TRUE (isGreenish (image.getPixelAt (68 + 100, 48)));
    EXPECT_FALSE (isGreenish (image.getPixelAt (68 + 110, 48)));
    // Correlation -0.5: rose from the centre to a quarter of the bar to its left.
    EXPECT_TRUE (isRose (image.getPixelAt (110, 72)));
    EXPECT_FALSE (isRose (image.getPixelAt (90, 72)));
    EXPECT_FALSE (isRose (image.getPixelAt (150, 72)));
}

TEST_F (MeterTest, KeepsTheLastPeaksWhenAudioStops)
{
    ASSERT_TRUE (pushBlock (*processor, 0.25f, 0.25f));
    // Repeated ticks with no new block must neither clear the data nor decay the shown peak.
    meter.tick (0.0);
    meter.tick (0.0);
    meter.tick (0.0);
    EXPECT_FLOAT_EQ (meter.getShownPeakLeft(), 0.25f);
    EXPECT_TRUE (meter.hasData());
}

} // namespace

//==============================================================================
// The views repaint only what moved. Painting just the areas a change asked for, over the
// previous picture, must give the picture a whole paint gives.
namespace
{
// The component over opaque black, painted within a clip (the whole of it when clip is null).
void paintOver (juce::Image& image, juce::Component& c, const juce::RectangleList<int>* clip)
{
    // Black is filled only inside the clip. Outside it, the image keeps what an earlier paint
    // left, as a partial repaint over the previous picture would.
    juce::Graphics g (image);
    if (clip != nullptr)
        g.reduceClipRegion (*clip);
    g.fillAll (juce::Colours::black);
    c.paint (g);
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()) });
        }
    return largest;
}
} // namespace

TEST (ViewRepaints, WhatAChangeRepaintsShowsWhatAWholePaintShows)
{
    auto processor = makeProcessor();
    auto& live = processor->liveState;
    halvane::AnalysisTap tap (*processor);
    halvane::OrbitStage stage (*processor);
    halvane::OutputMeter meter (tap);
    halvane::StereoTools tools (*processor);
    halvane::CrossoverSpectrum spectrum (*processor, tap), smallSpectrum (*processor, tap);
    stage.setBounds (0, 0, 240, 96);
    spectrum.setBounds (0, 0, 600, 96);
    smallSpectrum.setBounds (0, 0, 502, 65); // the editor's at scale 1
    meter.setBounds (0, 0, 200, 96);
    tools.setBounds (0, 0, 180, 90);
    for (juce::Component* view : { (juce::Component*) &stage, (juce::Component*) &meter, (juce::Component*) &tools,
                                   (juce::Component*) &spectrum, (juce::Component*) &smallSpectrum })
        view->setVisible (true); // hidden components ask for no repaints

    // Quiet noise: much of the spectrum's line lies along the plot's bottom, its glow reaching
    // below it.
    auto changeSpectrum = [&] (halvane::CrossoverSpectrum& view, int step)
    {
        // The seed and the amplitude both depend on step, so each step gives a different, louder
        // spectrum. The 0.0003 scale keeps the noise near the floor of the plot.
        juce::Random random (step + 1);
        std::array<float, halvane::AnalysisFifo::blockSize> l, r;
        for (int b = 0; b < 8; ++b)
        {
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = 0.0003f * (float) (step + 1) * (random.nextFloat() * 2.0f - 1.0f);
            processor->analysisFifo.push (l.data(), r.data());
        }
        for (int b = 0; b < 3; ++b)
            live.bandLevel[(size_t) b].store (0.02f * (float) (b + 1 + step));
        view.tick (1.0 / 60.0);
    };

    struct Case
    {
        const char* name;
        juce::Component& view;
        std::function<void (int step)> change; // moves what the view shows, then ticks it
    };
    const Case cases[] = {
        { "orbit stage", stage, [&] (int step)
          {
              live.live[0].store (0.2f + 0.3f * (float) step);     // low position
              live.live[4].store (0.7f - 0.25f * (float) step);    // mid width
              live.live[6].store (0.9f - 0.4f * (float) step);     // high position
              live.bandLevel[1].store (0.1f + 0.2f * (float) step);
              stage.tick (1.0 / 60.0);
          } },
        { "output meter", meter, [&] (int step)
          {
              pushBlock (*processor, 0.9f - 0.4f * (float) step, 0.2f + 0.3f * (float) step);
              // Correlation flips from −0.6 to +0.7 after step 0, so the correlation bar moves
              // across its centre.
              live.correlation.store (step == 0 ? -0.6f : 0.7f);
              meter.tick (1.0 / 60.0);
          } },
        { "stereo tools", tools, [&] (int step)
          {
              for (int b = 0; b < 3; ++b)
                  live.bandLevel[(size_t) b].store (step == 1 ? 0.8f / (float) (b + 1) : 0.05f * (float) (b + step));
              tools.refreshLevels();
          } },
        { "spectrum", spectrum, [&] (int step) { changeSpectrum (spectrum, step); } },
        { "spectrum at the editor's size", smallSpectrum, [&] (int step) { changeSpectrum (smallSpectrum, step); } },
    };

    for (const auto& c : cases)
    {
        // The state for step 0 is painted whole before the log is installed. This gives the
        // previous picture that later partial repaints are laid over.
        c.change (0);
        juce::Image shown (juce::Image::ARGB, c.view.getWidth(), c.view.getHeight(), true, juce::SoftwareImageType());
        paintOver (shown, c.view, nullptr);

        // The component takes ownership of its cached image, so the log needs no delete. Setting
        // the cached image to null at the end destroys it.
        auto* log = new RepaintLog();
        c.view.setCachedComponentImage (log);
        for (int step = 1; step <= 2; ++step)
        {
            log->clear();
            c.change (step);
            // A request to repaint everything, or no request at all, would tell nothing about
            // partial repaints, so either one stops the case.
            ASSERT_FALSE (log->all || log->areas.isEmpty()) << c.name << " step " << step;
            // The bounding box of the requested areas must be smaller than the view, not only the
            // sum of the areas.
            EXPECT_LT (log->areas.getBounds().getWidth() * log->areas.getBounds().getHeight(),
                       c.view.getWidth() * c.view.getHeight()) << c.name << ": repainted all of it";
            // Only the requested areas are repainted over the picture from the previous step. The
            // areas must cover everything that changed.
            paintOver (shown, c.view, &log->areas);

            juce::Image whole (juce::Image::ARGB, c.view.getWidth(), c.view.getHeight(), true, juce::SoftwareImageType());
            paintOver (whole, c.view, nullptr);
            // The partly repainted picture must match a fresh whole paint within 2 in every
            // channel of every pixel.
            EXPECT_LE (largestDifference (shown, whole), 2) << c.name << " step " << step;
        }
        // Removing the log here also keeps the next case's views free of a log they did not get.
        c.view.setCachedComponentImage (nullptr);
    }
}
