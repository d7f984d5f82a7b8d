// The crossover spectrum: analysis of the tap's samples, the composed plot against the same
// drawing made with JUCE's paths, split drags with their gestures, the double-click reset and the
// readout texts.

#include "test_views_support.h"

#include "kit/Painters.h"
#include "kit/Theme.h"
#include "product/editor/CrossoverSpectrum.h"
#include "product/editor/ViewPainting.h"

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

    // Blocks of white noise from a fixed seed: a spectrum with dips all along it.
    void pushNoise (int blocks, float gain)
    {
        juce::Random random (23);
        std::array<float, 128> l, r;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 128; ++i)
                l[(size_t) i] = r[(size_t) i] = gain * (random.nextFloat() * 2.0f - 1.0f);
            ASSERT_TRUE (processor->analysisFifo.push (l.data(), r.data()));
        }
    }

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

//==============================================================================
// The view's background, band columns with their letters, spectrum curve and split handles drawn
// with JUCE's paths, gradients, text and strokes, one step after another, at scale (device pixels
// per unit), for comparison with the plot the view composes in one pass.
juce::Image drawnWithPaths (halvane::CrossoverSpectrum& view, halvane::HalvaneProcessor& p, int scale)
{
    const float u = view.unit();
    const auto bounds = view.getLocalBounds().toFloat();
    const auto plot = view.getPlotArea();
    juce::Image image (juce::Image::ARGB, view.getWidth() * scale, view.getHeight() * scale, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    // Panel, backdrop well and grid.
    vx::drawViewPanel (g, bounds, u);
    halvane::drawBackdropWell (g, halvane::nonNegative (2.0f * u, 2.0f * u, bounds.getWidth() - 4.0f * u, bounds.getHeight() - 4.0f * u),
                               u, (float) scale, 0.18f);
    for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const bool decade = f == 100.0f || f == 1000.0f || f == 10000.0f;
        g.setColour (vx::colours::text.withAlpha ((juce::uint8) (decade ? 28 : 13)));
        g.fillRect (juce::Rectangle<float> (view.frequencyToX (f) - 0.25f * u, plot.getY(), std::max (0.5f * u, 1.0f), plot.getHeight()));
    }
    g.setColour (vx::colours::text.withAlpha ((juce::uint8) 18));
    g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getY() - 0.5f * u, plot.getWidth(), std::max (0.5f * u, 1.0f)));
    g.setColour (vx::colours::text.withAlpha ((juce::uint8) 23));
    g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getBottom(), plot.getWidth(), std::max (0.75f * u, 1.0f)));

    // Band columns lit by their level, each with its letter.
    const float edges[4] = { plot.getX(), view.splitToX (0), view.splitToX (1), plot.getRight() };
    for (int i = 0; i < 3; ++i)
    {
        const auto c = vx::accentColour (i);
        const float level = halvane::gainToMeterPosition (p.liveState.bandLevel[(size_t) i].load());
        const juce::Rectangle<float> column (edges[i], plot.getY(), std::max (edges[i + 1] - edges[i], 0.0f), plot.getHeight());
        g.setGradientFill (juce::ColourGradient (c.withAlpha (0.04f + 0.2f * level), 0.0f, plot.getBottom(),
                                                 c.withAlpha (0.0f), 0.0f, plot.getY(), false));
        g.fillRect (column);
        g.setFont (vx::archivoFont (10.0f * u, true));
        g.setColour (c.withAlpha (0.45f + 0.45f * level));
        g.drawText (juce::String::charToString ("LMH"[i]),
                    juce::Rectangle<float> (column.getX(), plot.getBottom() - 13.0f * u, column.getWidth(), 12.0f * u),
                    juce::Justification::centred, false);
    }

    // The curve: a point for every bin inside 20 Hz..20 kHz, an area and a glowing line per band,
    // each band's paths starting at the curve's previous point.
    const auto& spectrum = view.getSpectrum();
    const float sampleRate = std::max (p.liveState.sampleRate.load(), 80.0f);
    std::array<juce::Path, 3> lines, areas;
    std::array<float, 3> lastX {};
    std::array<bool, 3> started {};
    juce::Point<float> previous;
    bool any = false;
    for (int k = 1; k < (int) spectrum.size(); ++k)
    {
        const float f = (float) k * sampleRate * 0.5f / (float) (spectrum.size() - 1);
        if (f < 20.0f || f > 20000.0f)
            continue;
        const float dB = juce::Decibels::gainToDecibels (std::max (spectrum[(size_t) k], 0.0f), -80.0f);
        const float n = juce::jlimit (0.0f, 1.0f, (dB + 80.0f) / 80.0f);
        const juce::Point<float> point (view.frequencyToX (f), plot.getBottom() - n * plot.getHeight());
        const int band = point.x < edges[1] ? 0 : (point.x < edges[2] ? 1 : 2);
        auto& line = lines[(size_t) band];
        auto& area = areas[(size_t) band];
        if (! started[(size_t) band])
        {
            started[(size_t) band] = true;
            const auto from = any ? previous : point;
            line.startNewSubPath (from);
            area.startNewSubPath (from.x, plot.getBottom());
            area.lineTo (from);
        }
        line.lineTo (point);
        area.lineTo (point);
        lastX[(size_t) band] = point.x;
        previous = point;
        any = true;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (! started[(size_t) i])
            continue;
        const auto c = vx::accentColour (i);
        areas[(size_t) i].lineTo (lastX[(size_t) i], plot.getBottom());
        areas[(size_t) i].closeSubPath();
        g.setGradientFill (juce::ColourGradient (c.withAlpha (0.3f), 0.0f, plot.getY(), c.withAlpha (0.02f), 0.0f,
                                                 plot.getBottom(), false));
        g.fillPath (areas[(size_t) i]);
        halvane::strokeGlow (g, lines[(size_t) i], c.brighter (0.2f), 1.15f * u);
    }

    // The split handles, neither hovered nor dragged.
    for (int i = 0; i < 2; ++i)
    {
        const float x = view.splitToX (i), top = plot.getY() + 3.0f * u, height = plot.getBottom() - top;
        g.setColour (vx::colours::accentBright.withAlpha (0.2f * 0.75f));
        g.fillRect (juce::Rectangle<float> (x - 2.0f * u, top, 4.0f * u, height));
        g.setColour (vx::colours::accentBright.brighter (0.35f).withAlpha (0.75f));
        g.fillRect (juce::Rectangle<float> (x - 0.5f * u, top, std::max (u, 1.0f), height));
        g.setGradientFill (juce::ColourGradient (vx::colours::accentBright.withAlpha (0.4f), x, top,
                                                 vx::colours::accentBright.withAlpha (0.0f), x + 6.0f * u, top, true));
        g.fillEllipse (x - 6.0f * u, top - 6.0f * u, 12.0f * u, 12.0f * u);
        g.setColour (vx::colours::accentPale);
        g.fillEllipse (x - 2.5f * u, top - 2.5f * u, 5.0f * u, 5.0f * u);
    }
    return image;
}

juce::Image renderAtScale (juce::Component& c, int scale)
{
    juce::Image image (juce::Image::ARGB, c.getWidth() * scale, c.getHeight() * scale, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    c.paintEntireComponent (g, true);
    return image;
}

// The largest difference of red, green and blue between two pixels.
int apartBy (juce::Colour p, juce::Colour q)
{
    return std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                       std::abs (p.getBlue() - q.getBlue()) });
}

struct PlotCase
{
    const char* name;
    int scale;
    float low, high;
};

// The two drawings differ where edges are anti-aliased differently, and in the line's wide glow,
// which JUCE's stroke outlines leave patchy along a jagged line. So they are compared where they
// agree for what shows: the line's top and bottom in every device pixel column (its bright core
// against everything behind it, so dips narrower than a column count), the pixels as a whole
// for the columns and areas, and the middle letter's box.
TEST_F (SpectrumTest, ComposedPlotMatchesTheDrawingWithPaths)
{
    const PlotCase cases[] = {
        { "scale 1", 1, 200.0f, 2500.0f },
        { "scale 2", 2, 200.0f, 2500.0f },
        { "scale 1, narrow mid band", 1, 1000.0f, 1050.0f },
        { "scale 2, narrow mid band", 2, 1000.0f, 1050.0f },
    };

    view.setBounds (0, 0, 560, 112); // about the editor's spectrum at scale 1; unit 7/3
    processor->liveState.bandLevel[0].store (0.5f);
    processor->liveState.bandLevel[1].store (0.2f);
    processor->liveState.bandLevel[2].store (0.05f);
    pushNoise (8, 0.6f);
    view.tick (1.0 / 60.0);
    ASSERT_EQ (view.getSpectrum().size(), 513u);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startAtSplits (c.low, c.high);
        view.tick (1.0 / 60.0);

        const auto composed = renderAtScale (view, c.scale);
        const auto reference = drawnWithPaths (view, *processor, c.scale);

        // Inside the plot.
        const float u = view.unit(), s = (float) c.scale;
        const auto plot = view.getPlotArea();
        const int left = (int) std::ceil (plot.getX() * s), right = (int) (plot.getRight() * s);
        const int top = (int) std::ceil (plot.getY() * s), bottom = (int) (plot.getBottom() * s);
        const int lettersTop = (int) ((plot.getBottom() - 13.0f * u) * s);
        auto bright = [] (const juce::Image& image, int x, int y)
        {
            const auto p = image.getPixelAt (x, y);
            return p.getRed() + p.getGreen() + p.getBlue() > 3 * 128;
        };

        int columns = 0, linesApart = 0, pixels = 0, pixelsApart = 0;
        double difference = 0.0;
        for (int x = left; x < right; ++x)
        {
            // The line's highest and lowest bright rows, above the letters.
            int a0 = -1, a1 = -1, b0 = -1, b1 = -1;
            for (int y = top; y < lettersTop; ++y)
            {
                if (bright (composed, x, y)) { a0 = a0 < 0 ? y : a0; a1 = y; }
                if (bright (reference, x, y)) { b0 = b0 < 0 ? y : b0; b1 = y; }
            }
            if (a0 >= 0 || b0 >= 0)
            {
                ++columns;
                const bool apart = a0 < 0 || b0 < 0 || (float) std::max (std::abs (a0 - b0), std::abs (a1 - b1)) > u * s;
                linesApart += apart ? 1 : 0;
            }

            for (int y = top; y < bottom; ++y)
            {
                const int d = apartBy (composed.getPixelAt (x, y), reference.getPixelAt (x, y));
                ++pixels;
                difference += d;
                pixelsApart += d > 128 ? 1 : 0;
            }
        }
        ASSERT_GT (columns, 300 * c.scale);
        EXPECT_LT (linesApart, columns / 100) << "columns whose line is more than a unit away from the drawing's";
        EXPECT_LT (difference / pixels, 6.0) << "mean difference of a pixel";
        EXPECT_LT (pixelsApart, pixels / 100) << "pixels far from the drawing's";

        // The middle band's letter, which the handles and the other bands' areas surround when
        // the band is narrow: shown as the drawing shows it (left out when the column is narrower
        // than the letter), under the areas.
        const float middle = 0.5f * (view.splitToX (0) + view.splitToX (1));
        int letterPixels = 0, letterPixelsApart = 0;
        for (int y = lettersTop; y < bottom; ++y)
            for (int x = (int) ((middle - 6.0f * u) * s); x < (int) ((middle + 6.0f * u) * s); ++x)
            {
                const int d = apartBy (composed.getPixelAt (x, y), reference.getPixelAt (x, y));
                ++letterPixels;
                letterPixelsApart += d > 48 ? 1 : 0;
            }
        EXPECT_LT (letterPixelsApart, letterPixels / 50) << "pixels of the middle letter's box unlike the drawing's";
    }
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
