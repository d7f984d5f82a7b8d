// The crossover spectrum: analysis of the tap's samples, split drags with their gestures, the
// double-click reset and the readout texts.

#include "test_views_support.h"

#include "kit/Theme.h"
#include "product/editor/CrossoverSpectrum.h"

using namespace viewstest;

namespace
{

// Where the tests point at the view: x across it, 30 px down.
juce::Point<float> at (float x) { return { x, 30.0f }; }

struct SpectrumTest : ::testing::Test
{
    SpectrumTest() { view.setBounds (0, 0, 600, 96); } // unit 2, plot (12, 34, 576, 54)

    std::unique_ptr<halvane::HalvaneProcessor> processor = makeProcessor();
    halvane::AnalysisTap tap { *processor };
    halvane::CrossoverSpectrum view { *processor, tap };
    ParameterLog log { { &parameter (*processor, "xLow"), &parameter (*processor, "xHigh") } };
    Mouse mouse { view };

    void pushSine (int blocks, double hertz, float gain)
    {
        std::array<float, 128> l, r;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 128; ++i)
            {
                const double t = (double) (sampleCount + i) / sampleRate;
                l[(size_t) i] = r[(size_t) i] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * hertz * t);
            }
            sampleCount += 128;
            ASSERT_TRUE (processor->analysisFifo.push (l.data(), r.data()));
        }
    }
    int sampleCount = 0;

    // Both splits at the given frequencies, with the log emptied of those writes.
    void startAtSplits (float low, float high)
    {
        setPlain (*processor, "xLow", low);
        setPlain (*processor, "xHigh", high);
        log.entries.clear();
    }

    // Every write keeps xLow below xHigh.
    void expectNeverCrossed (float low, float high)
    {
        for (auto& e : log.entries)
        {
            if (e.kind != "value") continue;
            (e.id == "xLow" ? low : high) = e.value;
            EXPECT_LT (low, high) << "after a write of " << e.id << " = " << e.value;
        }
    }

    void expectOneGestureEach()
    {
        for (auto* id : { "xLow", "xHigh" })
        {
            EXPECT_EQ (log.count ("begin", id), 1) << id;
            EXPECT_EQ (log.count ("end", id), 1) << id;
            EXPECT_TRUE (log.writesInsideGesture (id)) << id;
        }
        EXPECT_EQ (view.getDragSplit(), -1);
    }
};

TEST_F (SpectrumTest, OneKilohertzSinePeaksInItsBin)
{
    EXPECT_TRUE (view.getSpectrum().empty());
    view.tick (1.0 / 60.0);
    EXPECT_TRUE (view.getSpectrum().empty()); // nothing arrived yet

    pushSine (8, 1000.0, 0.5f);
    view.tick (1.0 / 60.0);
    const auto& s = view.getSpectrum();
    ASSERT_EQ (s.size(), 513u);
    EXPECT_EQ (std::max_element (s.begin(), s.end()) - s.begin(), 21); // 21 x 46.875 Hz
    EXPECT_EQ (tap.getAnalysedBlock(), tap.getBlockCounter());

    // No new block, no new analysis; silence then closes the gap by 35 % per analysis.
    const float peak = s[21];
    view.tick (1.0 / 60.0);
    EXPECT_EQ (view.getSpectrum()[21], peak);

    std::array<float, 128> zeros {};
    for (int b = 0; b < 8; ++b)
        ASSERT_TRUE (processor->analysisFifo.push (zeros.data(), zeros.data()));
    view.tick (1.0 / 60.0);
    EXPECT_NEAR (view.getSpectrum()[21], 0.65f * peak, 1.0e-5f);
}

TEST_F (SpectrumTest, FrequencyAxis)
{
    const auto plot = view.getPlotArea();
    EXPECT_EQ (plot, juce::Rectangle<float> (12.0f, 34.0f, 576.0f, 54.0f));
    EXPECT_FLOAT_EQ (view.frequencyToX (20.0f), 12.0f);
    EXPECT_FLOAT_EQ (view.frequencyToX (20000.0f), 588.0f);
    EXPECT_NEAR (view.frequencyToX (632.456f), 300.0f, 0.01f);
    EXPECT_FLOAT_EQ (view.frequencyToX (5.0f), 12.0f);
    EXPECT_FLOAT_EQ (view.frequencyToX (50000.0f), 588.0f);
}

struct DragCase
{
    const char* name;
    float low, high;      // before the drag
    int grab;             // split grabbed at its own position
    float toHertz;        // mouse target, or 0 for past the right end
    float expectLow, expectHigh;
};

TEST_F (SpectrumTest, DragsWriteInsideOneGestureEachAndNeverCross)
{
    const DragCase cases[] = {
        { "low pushes high up",      200.0f, 1020.0f, 0, 1000.0f, 1000.0f, 1050.0f },
        { "high pushes low down",    600.0f, 2500.0f, 1, 520.0f,  495.238f, 520.0f },
        { "low stops at its end",    200.0f, 1500.0f, 0, 0.0f,    2000.0f, 2100.0f },
        { "low leaves high alone",   200.0f, 2500.0f, 0, 400.0f,  400.0f,  2500.0f },
        { "high stops at its floor", 100.0f, 2500.0f, 1, 30.0f,   100.0f,  500.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startAtSplits (c.low, c.high);

        const float from = view.frequencyToX (c.grab == 0 ? c.low : c.high);
        const float to = c.toHertz > 0.0f ? view.frequencyToX (c.toHertz) : (float) view.getWidth() + 40.0f;
        mouse.down (at (from));
        EXPECT_EQ (view.getDragSplit(), c.grab);
        for (int step = 1; step <= 6; ++step)
            mouse.drag (at (from + (to - from) * (float) step / 6.0f));
        mouse.up (at (to));

        expectOneGestureEach();
        expectNeverCrossed (c.low, c.high);
        EXPECT_NEAR (plain (*processor, "xLow"), c.expectLow, c.expectLow * 0.001f);
        EXPECT_NEAR (plain (*processor, "xHigh"), c.expectHigh, c.expectHigh * 0.001f);
    }
}

TEST_F (SpectrumTest, ATieTakesTheLowSplit)
{
    // Both splits on the same spot: every click is equally near both.
    startAtSplits (1000.0f, 1000.0f);
    const float x = view.splitToX (0);
    mouse.down (at (x));
    EXPECT_EQ (view.getDragSplit(), 0);
    mouse.drag (at (x - 20.0f));
    mouse.up (at (x - 20.0f));
    EXPECT_LT (plain (*processor, "xLow"), 1000.0f);
    EXPECT_NEAR (plain (*processor, "xHigh"), 1050.0f, 0.5f); // pushed up by the mouse-down
    expectOneGestureEach();
}

TEST_F (SpectrumTest, AClickMovesTheNearerSplitAtOnce)
{
    startAtSplits (200.0f, 2000.0f);
    const float x = view.frequencyToX (600.0f); // nearer to 200 Hz on the log axis
    mouse.down (at (x));
    EXPECT_EQ (view.getDragSplit(), 0);
    mouse.up (at (x));
    EXPECT_NEAR (plain (*processor, "xLow"), 600.0f, 0.5f);
    EXPECT_NEAR (plain (*processor, "xHigh"), 2000.0f, 0.01f);
    expectOneGestureEach();
}

TEST_F (SpectrumTest, DoubleClickResetsTheNearerSplit)
{
    startAtSplits (300.0f, 4000.0f);

    // Each of the two clicks moves the nearer split to the mouse inside a drag gesture on both
    // crossovers; after the second release the reset is a gesture of its own.
    const float x = view.frequencyToX (5000.0f);
    mouse.doubleClick (at (x));

    EXPECT_NEAR (plain (*processor, "xHigh"), 2500.0f, 0.5f); // its default
    EXPECT_NEAR (plain (*processor, "xLow"), 300.0f, 0.01f);
    EXPECT_EQ (view.getDragSplit(), -1);
    for (auto* id : { "xLow", "xHigh" })
    {
        const int gestures = juce::String (id) == "xHigh" ? 3 : 2;
        EXPECT_EQ (log.count ("begin", id), gestures) << id;
        EXPECT_EQ (log.count ("end", id), gestures) << id;
        EXPECT_TRUE (log.writesInsideGesture (id)) << id;
    }
    ASSERT_GE (log.entries.size(), 3u);
    const auto last = log.entries.end() - 3;
    EXPECT_EQ (last[0].kind + " " + last[0].id, "begin xHigh");
    EXPECT_EQ (last[1].kind + " " + last[1].id, "value xHigh");
    EXPECT_NEAR (last[1].value, 2500.0f, 0.5f);
    EXPECT_EQ (last[2].kind + " " + last[2].id, "end xHigh");

    // Left of 40 Hz with "xLow" nearer: the presses keep "xLow" at the end of its range, more
    // than 34 units from the click, so the double click resets nothing.
    setPlain (*processor, "xLow", 40.0f);
    log.entries.clear();
    view.setSize (1200, 96); // 40 Hz now lies 118 px (more than 34 units) right of the plot's start
    mouse.doubleClick (at (12.0f));
    EXPECT_NEAR (plain (*processor, "xLow"), 40.0f, 0.01f);
    EXPECT_NEAR (plain (*processor, "xHigh"), 2500.0f, 0.5f);
    for (auto& e : log.entries)
        if (e.kind == "value")
            EXPECT_NEAR (e.value, e.id == "xLow" ? 40.0f : 2500.0f, 0.5f) << e.id;
}

TEST_F (SpectrumTest, ClosingDuringADragEndsTheGestures)
{
    {
        auto transient = std::make_unique<halvane::CrossoverSpectrum> (*processor, tap);
        transient->setBounds (0, 0, 600, 96);
        Mouse m (*transient);
        m.down (at (transient->splitToX (0)));
        m.drag (at (transient->splitToX (0) + 10.0f));
        ASSERT_EQ (transient->getDragSplit(), 0);
        transient.reset(); // with the button still down
    }
    for (auto* id : { "xLow", "xHigh" })
    {
        EXPECT_GE (log.count ("begin", id), 1) << id;
        EXPECT_EQ (log.count ("begin", id), log.count ("end", id)) << id;
    }
}

TEST_F (SpectrumTest, HoverFollowsTheNearerSplitAndSetsTheHelp)
{
    setPlain (*processor, "xLow", 200.0f);
    setPlain (*processor, "xHigh", 2500.0f);
    mouse.move (at (view.frequencyToX (3000.0f)));
    EXPECT_EQ (view.getHoverSplit(), 1);
    EXPECT_EQ (view.getProperties()["vxHelpName"].toString(), "Crossovers");
    EXPECT_TRUE (view.getProperties()["vxHelpText"].toString().endsWith ("; drag = split, double click = reset"));
    mouse.move (at (view.frequencyToX (150.0f)));
    EXPECT_EQ (view.getHoverSplit(), 0);
    mouse.exit ({ -20.0f, 30.0f });
    EXPECT_EQ (view.getHoverSplit(), -1);
}

TEST (SpectrumReadout, Texts)
{
    struct Case { float hertz; const char* text; };
    const Case cases[] = { { 250.0f, "250 Hz" }, { 999.6f, "1000 Hz" }, { 1000.0f, "1.00 kHz" },
                           { 2500.0f, "2.50 kHz" }, { 10000.0f, "10.0 kHz" }, { 12000.0f, "12.0 kHz" } };
    for (auto c : cases)
        EXPECT_EQ (halvane::CrossoverSpectrum::formatFrequency (c.hertz), juce::String (c.text)) << c.hertz;
}

TEST_F (SpectrumTest, AnswersAndTagsTheCrossovers)
{
    setPlain (*processor, "xLow", 321.0f);
    EXPECT_NEAR (*view.getParameterValue ("xLow"), 321.0, 0.01);
    EXPECT_FALSE (view.getParameterValue ("noSuchParameter").has_value());
    EXPECT_EQ (view.getProperties()["vxLayoutCell"].toString(), "spectrum");
    EXPECT_EQ (view.getProperties()["vxParameterIDs"].size(), 2);
}

TEST_F (SpectrumTest, HandleSitsOnTheSplit)
{
    setPlain (*processor, "xLow", 200.0f);
    view.tick (0.0);
    const auto image = render (view);
    const int x = juce::roundToInt (view.splitToX (0));
    const auto colour = image.getPixelAt (x, 60);
    const auto expected = vx::colours::accentBright.brighter (0.35f).withAlpha (0.75f);
    EXPECT_GT (colour.getBrightness(), 0.7f) << colour.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_LT (image.getPixelAt (x + 30, 60).getBrightness(), 0.4f);
}

} // namespace
