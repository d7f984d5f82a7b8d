// A user dragging the window's corner through many sizes: the editor, opened in the test host
// through the VST3 boundary, is resized by the host through 40 sizes from 0.6 to 2.5 times its
// design size and back, painting at each; afterwards the process keeps little more memory than
// before. (The pictures kept for each size must not pile up, nor the memory they took.)

#include "test_editor_support.h"

#include "HostedEditor.h"

#include "test_views_support.h"

#include "product/editor/CrossoverSpectrum.h"
#include "product/editor/OrbitStage.h"
#include "product/editor/ViewPainting.h"
#include "tools/testhost/CornerDrag.h"
#include "tools/testhost/SdkHost.h"
#include "tools/testhost/XScreen.h"

#include "kit/LiveResize.h"
#include "kit/LookAndFeel.h"
#include "kit/Theme.h"

#include <cstdio>
#include <fstream>

#include <unistd.h>

namespace
{

// Resident memory of this process, in bytes (0 when /proc cannot be read).
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    if (! (statm >> pages >> resident))
        return 0.0;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

// A window whose size is or is not being dragged, as the editor tells its views.
struct ResizingWindow : juce::Component, vx::LiveResizeSource
{
    bool live = true;
    bool isResizeLive() const noexcept override { return live; }
    bool keepsStandIn (const juce::Component&, int) override { return live; }
};

// While the size is live a view's kept picture of another size is shown stretched, not drawn
// anew; once it has settled the picture is drawn for the size.
TEST (ProductEditorResizeViews, AKeptPictureIsStretchedWhileTheSizeIsLiveAndDrawnAnewOnceSettled)
{
    ResizingWindow window;
    juce::Component view;
    window.addChildComponent (view);
    vx::KeptPicture kept { view };
    int draws = 0;
    const auto paint = [&] (int w, int h)
    {
        juce::Image out (juce::Image::ARGB, w, h, true);
        juce::Graphics g (out);
        halvane::drawCached (g, kept, (float) w, (float) h, 1.0f, [&] (juce::Graphics& ig)
        {
            ++draws;
            ig.setColour (juce::Colours::red);
            ig.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 50.0f, 25.0f)); // the top-left quarter at 100 x 50
        });
        return out;
    };

    window.live = false;
    paint (100, 50);
    EXPECT_EQ (draws, 1);

    window.live = true;
    const auto stretched = paint (200, 100);
    EXPECT_EQ (draws, 1);
    EXPECT_EQ (stretched.getPixelAt (90, 40), juce::Colours::red); // the quarter stretched with it
    EXPECT_EQ (stretched.getPixelAt (110, 60).getAlpha(), 0);
    EXPECT_EQ (kept.image.getWidth(), 100);

    window.live = false;
    const auto settled = paint (200, 100);
    EXPECT_EQ (draws, 2);
    EXPECT_EQ (kept.image.getWidth(), 200);
    EXPECT_FALSE (kept.standIn.isValid());
    EXPECT_EQ (settled.getPixelAt (90, 40).getAlpha(), 0);
}

// A control that draws itself directly (a knob, a text button) is drawn once into a picture at
// the first paint of a live resize and shown from it stretched at the later sizes, drawn anew
// only when it grows past half as large again; once the size has settled, and at a fractional
// device scale, it paints itself as it would without a stand-in.
TEST (ProductEditorResizeControls, AControlIsShownStretchedWhileTheSizeIsLiveAndPaintsItselfOnceSettled)
{
    struct Control : juce::Component
    {
        int paints = 0;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.setColour (juce::Colours::red);
            g.fillRect (0, 0, getWidth() / 2, getHeight() / 2);
        }
    };

    ResizingWindow window;
    window.setSize (300, 200);
    Control control;
    window.addAndMakeVisible (control);
    auto* standIn = new vx::LiveResizeStandIn (control);
    control.setCachedComponentImage (standIn);
    const auto paintAt = [&] (int w, int h, float scale)
    {
        control.setBounds (0, 0, w, h);
        juce::Image out (juce::Image::ARGB, juce::roundToInt (300 * scale), juce::roundToInt (200 * scale), true);
        juce::Graphics g (out);
        g.addTransform (juce::AffineTransform::scale (scale));
        window.paintEntireComponent (g, true);
        return out;
    };

    window.live = false;
    paintAt (100, 50, 1.0f);
    EXPECT_EQ (control.paints, 1);
    EXPECT_FALSE (standIn->hasPicture());

    window.live = true;
    paintAt (110, 56, 2.0f);
    EXPECT_EQ (control.paints, 2);
    EXPECT_TRUE (standIn->hasPicture());
    const auto stretched = paintAt (140, 70, 2.0f);
    paintAt (80, 40, 2.0f);
    EXPECT_EQ (control.paints, 2);
    EXPECT_EQ (stretched.getPixelAt (2 * 68, 2 * 33), juce::Colours::red); // the quarter stretched with it
    EXPECT_EQ (stretched.getPixelAt (2 * 72, 2 * 37).getAlpha(), 0);
    paintAt (170, 85, 2.0f); // past 1.5 x 110
    EXPECT_EQ (control.paints, 3);

    window.live = false;
    const auto settled = paintAt (140, 70, 2.0f);
    EXPECT_EQ (control.paints, 4);
    EXPECT_FALSE (standIn->hasPicture());
    EXPECT_EQ (settled.getPixelAt (2 * 68, 2 * 33), juce::Colours::red);

    window.live = true;
    paintAt (100, 50, 1.5f);
    paintAt (104, 52, 1.5f);
    EXPECT_EQ (control.paints, 6);
    EXPECT_FALSE (standIn->hasPicture());
}

// The kit's text buttons get such a stand-in at their first paint while a resize is live.
TEST (ProductEditorResizeControls, ATextButtonPaintedWhileTheSizeIsLiveGetsAStandIn)
{
    ResizingWindow window;
    window.setSize (200, 100);
    vx::LookAndFeel lookAndFeel { vx::colours::accent };
    window.setLookAndFeel (&lookAndFeel);
    juce::TextButton still ("Still"), dragged ("Dragged");
    window.addAndMakeVisible (still);
    still.setBounds (0, 0, 80, 24);
    window.addAndMakeVisible (dragged);
    dragged.setBounds (0, 40, 80, 24);
    juce::Image out (juce::Image::ARGB, 200, 100, true);

    window.live = false;
    {
        juce::Graphics g (out);
        window.paintEntireComponent (g, true);
    }
    EXPECT_EQ (still.getCachedComponentImage(), nullptr);

    window.live = true;
    still.setVisible (false);
    {
        juce::Graphics g (out);
        window.paintEntireComponent (g, true);
    }
    EXPECT_NE (dynamic_cast<vx::LiveResizeStandIn*> (dragged.getCachedComponentImage()), nullptr);
    EXPECT_EQ (still.getCachedComponentImage(), nullptr);
    window.setLookAndFeel (nullptr);
}

// The views that draw their moving parts over a copy of their kept picture (the orbit stage's
// arcs, the spectrum's plot) do so over the stand-in while the size is live: painted at twice
// the size they were drawn at, they cover all of it, not just the old picture's area.
TEST (ProductEditorResizeViews, ViewsComposingOverTheirPictureFillTheNewSizeWhileItIsLive)
{
    auto processor = viewstest::makeProcessor();
    halvane::AnalysisTap tap (*processor);
    halvane::OrbitStage stage (*processor);
    halvane::CrossoverSpectrum spectrum (*processor, tap);
    const std::pair<const char*, juce::Component*> views[] = { { "orbit stage", &stage }, { "spectrum", &spectrum } };
    for (const auto& [name, view] : views)
    {
        ResizingWindow window;
        window.setBounds (0, 0, 1300, 200);
        window.addAndMakeVisible (*view);
        const auto paintAt = [&] (int w, int h)
        {
            view->setBounds (0, 0, w, h);
            juce::Image out (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            juce::Graphics g (out);
            view->paintEntireComponent (g, false);
            return out;
        };

        window.live = false;
        const auto small = paintAt (600, 96);
        window.live = true;
        const auto large = paintAt (1200, 192);
        // Inside the panel, beyond the picture of the first size, a third of the way from its
        // right and bottom edges (the plot's lower right, the stage's right-hand floor).
        const auto inside = large.getPixelAt (1000, 140);
        EXPECT_EQ (inside.getAlpha(), 255) << name << " " << inside.toDisplayString (true);
        EXPECT_EQ (small.getPixelAt (500, 70).getAlpha(), 255);
        window.removeChildComponent (view);
    }
}

// The drag at a host's content scale: 1, and 2 as a HiDPI host sets it through the view's
// content scale support, where every picture has four times the pixels (the window reaches
// 4200 x 2800 device pixels). At 2 the pictures of the sizes passed through, freed but kept by
// the allocator, and the scaled backdrops kept for sizes no longer shown, took 65 MB.
class ProductEditorResize : public ::testing::TestWithParam<float>
{
};

TEST_P (ProductEditorResize, ADragThroughFortySizesAndBackKeepsLittleMemory)
{
    const float contentScale = GetParam();
    peditortest::HostedEditor hosted;
    juce::String error;
    ASSERT_TRUE (hosted.open ("Gated Shimmer", error)) << error;
    auto& window = hosted.window;
    window->getEditor().setScaleFactor (contentScale);

    const auto design = window->getBounds();
    const auto scales = vorlhost::cornerDragScales();

    // JUCE's window keeps the picture it paints into for 3 s after its last paint, at the largest
    // size it painted; the measures are taken once the idle editor (no audio) has let it go, so
    // that they show what the editor itself keeps.
    constexpr int settle = 3500;

    // The editor as it was opened, painted once at its size.
    peditortest::pump (settle);
    const double before = residentBytes();
    ASSERT_GT (before, 0.0);

    // Each step is painted at its size before the next (a drag's steps arrive a frame apart).
    for (const double scale : scales)
    {
        const auto size = window->resizeTo (juce::roundToInt (design.getWidth() * scale), juce::roundToInt (design.getHeight() * scale));
        ASSERT_FALSE (size.isEmpty());
        peditortest::pump (60);
    }

    window->resizeTo (design.getWidth(), design.getHeight());
    peditortest::pump (settle);
    const double after = residentBytes();

    const double keptMegabytes = (after - before) / (1024.0 * 1024.0);
    std::printf ("content scale %.0f: resident before %.1f MB, after %.1f MB: %.1f MB kept\n", contentScale,
                 before / (1024.0 * 1024.0), after / (1024.0 * 1024.0), keptMegabytes);
    // Half of the 64 MB a user may see kept: what the editor needs at its size is far less.
    EXPECT_LE (keptMegabytes, 32.0);
}

INSTANTIATE_TEST_SUITE_P (ContentScales, ProductEditorResize, ::testing::Values (1.0f, 2.0f));

// The size limits a host meets, at its content scale (1, and Ardour's 150 %): through the view,
// asked with checkSizeConstraint, 0.6 times the design size at that scale for a size far too
// small, and for one far too large the largest size at the design's aspect that the screen
// (Xvfb's, without a window manager: all of it is the work area) holds, not 2.5 times the
// design size past the screen's edges.
TEST (ProductEditorResizeLimits, TheViewsLimitsAreTheDesignsAtTheHostsScaleAndWithinTheScreen)
{
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    const auto area = screen->getScreenArea();

    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        auto host = vorlhost::SdkHost::load (juce::File (VORL_BUNDLE_PATH), error);
        ASSERT_NE (host, nullptr) << error;
        ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
        const auto design = host->getViewSize();
        ASSERT_TRUE (host->setViewContentScale (scale));
        EXPECT_NEAR (host->getViewSize().getWidth(), design.getWidth() * scale, 1.0) << "the view at the host's scale";

        const auto smallest = host->checkViewSize (50, 30);
        EXPECT_NEAR (smallest.getWidth(), 0.6 * design.getWidth() * scale, 2.0) << smallest.toString();
        EXPECT_NEAR (smallest.getHeight(), 0.6 * design.getHeight() * scale, 2.0) << smallest.toString();

        const auto largest = host->checkViewSize (6000, 4000);
        const double fit = juce::jmin (2.5 * scale, (double) area.getWidth() / design.getWidth(),
                                       (double) area.getHeight() / design.getHeight());
        EXPECT_LE (largest.getWidth(), area.getWidth()) << largest.toString();
        EXPECT_LE (largest.getHeight(), area.getHeight()) << largest.toString();
        EXPECT_NEAR (largest.getWidth(), design.getWidth() * fit, 2.0) << largest.toString();
        EXPECT_NEAR (largest.getHeight(), design.getHeight() * fit, 2.0) << largest.toString();
        host->closeView();
    }
}

// A host that gives the view its window's size through onSize alone, below the size the editor
// opened at (a user shrinking the window), at its content scale (1, and Ardour 7.3's 150 %, which
// asks no checkSizeConstraint): the view takes each size down to 0.6 times the design size at
// that scale, reports it back with getSize (to a pixel: the editor's size is whole in its own
// units), and its window covers the host's to its edges, where neither the host's window nor the
// wrapper's black shows. At 150 % the size a user dragged Ardour's window to, 900 x 670, is
// one the view would also have answered checkSizeConstraint with (at the design's aspect).
TEST (ProductEditorResizeLimits, AnImposedSizeDownToTheSmallestAtTheHostsScaleIsTaken)
{
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;

    const struct
    {
        float scale;
        int width, height;
    } cases[] = {
        { 1.0f, 600, 447 }, // Ardour's 900 x 670 at its 100 %
        { 1.0f, 504, 336 }, // the smallest
        { 1.5f, 900, 670 }, // as dragged in Ardour at 150 %
        { 1.5f, 900, 600 },
        { 1.5f, 756, 504 }, // the smallest
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.scale) + " " + juce::String (c.width) + "x" + juce::String (c.height);
        SCOPED_TRACE (name);
        auto host = vorlhost::SdkHost::load (juce::File (VORL_BUNDLE_PATH), error);
        ASSERT_NE (host, nullptr) << error;
        ASSERT_TRUE (host->openView ({ 0, 0 }, error)) << error;
        const auto design = host->getViewSize();
        ASSERT_EQ (design.getWidth() * 2, design.getHeight() * 3) << design.toString();
        ASSERT_GE (c.width, juce::roundToInt (0.6 * design.getWidth() * c.scale));
        ASSERT_TRUE (host->setViewContentScale (c.scale));
        ASSERT_EQ (host->getViewSize(), (design.toFloat() * c.scale).toNearestInt());

        const auto checked = host->checkViewSize (c.width, c.height);
        EXPECT_EQ (checked.getWidth(), juce::jmin (c.width, c.height * 3 / 2)) << checked.toString();
        EXPECT_NEAR (checked.getHeight(), checked.getWidth() * 2 / 3, 1.0) << checked.toString();

        ASSERT_TRUE (host->setViewSize (c.width, c.height));
        vorlhost::SdkHost::runEventLoop (400); // past the settling of a resize
        const auto taken = host->getViewSize();
        EXPECT_NEAR (taken.getWidth(), c.width, 1.0) << taken.toString();
        EXPECT_NEAR (taken.getHeight(), c.height, 1.0) << taken.toString();

        const auto window = host->getViewScreenBounds();
        ASSERT_EQ (window.getWidth(), c.width);
        const auto shown = screen->grab (window);
        ASSERT_EQ (shown.getBounds(), window.withZeroOrigin());
        int wrong = 0, checkedPixels = 0;
        const auto look = [&] (int x, int y)
        {
            const auto colour = shown.getPixelAt (x, y);
            ++checkedPixels;
            wrong += colour == vorlhost::SdkHost::windowColour() || colour == juce::Colours::black ? 1 : 0;
        };
        for (int x = 0; x < c.width; x += 3)
            for (const int y : { 0, 1, c.height - 2, c.height - 1 })
                look (x, y);
        for (int y = 0; y < c.height; y += 3)
            for (const int x : { 0, 1, c.width - 2, c.width - 1 })
                look (x, y);
        EXPECT_EQ (wrong, 0) << "of " << checkedPixels << " pixels along the window's edges";

        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("VORL_SNAPSHOT_DIR", {}); folder.isNotEmpty())
        {
            const auto file = juce::File (folder).getChildFile ("imposed-" + name.replace (" ", "-") + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shown, out);
        }
        host->closeView();
    }
}

// The same limits for JUCE's corner resizer, in the plug-in's process: a drag far past the
// screen's corner, the editor shown at 1.5 times (a host's content scale), ends at the screen's
// edge, and one far inward at 0.6 times the design size. A window lower down or further right on
// the screen (a host's title bar and toolbar above the editor) stops there too, with the corner
// still on the screen.
TEST (ProductEditorResizeLimits, ACornerDragStopsAtTheScreenAndAtTheSmallestSizeAtTheHostsScale)
{
    for (const auto position : { juce::Point<int> { 0, 0 }, juce::Point<int> { 40, 300 }, juce::Point<int> { 500, 66 } })
    {
        SCOPED_TRACE (position.toString());
        peditortest::EditorFixture f;
        auto& editor = *f.editor;
        const int W = editor.getWidth(), H = editor.getHeight();
        juce::Component window; // the host's window around the editor, as JUCE's wrapper makes it
        window.addAndMakeVisible (editor);
        editor.setScaleFactor (1.5f);
        window.setBounds (position.x, position.y, juce::roundToInt (1.5f * W), juce::roundToInt (1.5f * H));
        window.addToDesktop (0);
        window.setVisible (true);
        const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->userArea;
        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);

        // What JUCE's ResizableCornerComponent does with a drag of its corner.
        constrainer->setBoundsForComponent (&editor, { 0, 0, 4 * W, 4 * H }, false, false, true, true);
        const auto large = editor.getScreenBounds();
        EXPECT_EQ (large.getPosition(), window.getScreenPosition());
        EXPECT_LE (large.getRight(), area.getRight()) << large.toString() << " on " << area.toString();
        EXPECT_LE (large.getBottom(), area.getBottom()) << large.toString() << " on " << area.toString();
        EXPECT_GE (juce::jmax (large.getRight() - area.getRight(), large.getBottom() - area.getBottom()), -2)
            << "short of the screen's edge: " << large.toString() << " on " << area.toString();

        constrainer->setBoundsForComponent (&editor, { 0, 0, W / 10, H / 10 }, false, false, true, true);
        EXPECT_EQ (editor.getWidth(), juce::roundToInt (0.6 * W));
        EXPECT_NEAR (editor.getScreenBounds().getWidth(), 0.6 * 1.5 * W, 1.0);

        window.removeChildComponent (&editor);
    }
}

// A view whose kept picture no longer fits the size: at each paint it asks whether to show its
// stand-in, as the views do, until it may draw anew.
struct StaleView : juce::Component
{
    bool stale = false, standsIn = false;
    void paint (juce::Graphics&) override
    {
        standsIn = stale && vx::keepsStandIn (*this, getWidth() * getHeight());
        stale = standsIn;
    }
};

// After a single resize (to twice the design size), once the window's picture for the size has
// been drawn, the views draw theirs anew a frame's worth of pixels at a time, so that no frame of
// an idle machine takes long. The pace follows the editor's clock, not the number of frames: a
// loaded machine's frames, coming 200 ms apart, draw every picture anew in the first of them (a
// frame's worth per 16 ms gone by), not a frame's worth in each late frame.
TEST (ProductEditorResizeSettle, TheViewsDrawAnewAtTheClocksPaceHoweverLateTheFramesCome)
{
    struct Case { const char* name; double frameSeconds; int mostFrames; int fewestFrames; };
    for (const auto c : { Case { "loaded", 0.2, 1, 1 }, Case { "idle", 0.016, 30, 2 } })
    {
        SCOPED_TRACE (c.name);
        peditortest::EditorFixture f;
        double clock = 100.0;
        f.editor->setSettleClock ([&clock] { return clock; });
        std::vector<std::unique_ptr<StaleView>> views;
        for (int i = 0; i < 3; ++i)
        {
            views.push_back (std::make_unique<StaleView>());
            views.back()->setBounds (0, 0, 700, 700); // 490,000 pixels, more than a frame's worth
            f.editor->addAndMakeVisible (*views.back());
        }

        const int W = f.editor->getWidth(), H = f.editor->getHeight();
        juce::Image picture (juce::Image::ARGB, 2 * W, 2 * H, true, juce::SoftwareImageType());
        const auto frame = [&]
        {
            juce::Graphics g (picture);
            f.editor->paintEntireComponent (g, true);
        };
        frame(); // the window's picture at the design size

        f.editor->setSize (2 * W, 2 * H);
        for (auto& view : views)
            view->stale = true;
        // The 150 ms, then the window's picture drawn in bands (the message loop's timers), the
        // clock going on as fast as the frames come; the first frame follows at once.
        for (int i = 0; i < 2500 && f.editor->isResizeLive(); ++i)
        {
            clock += c.frameSeconds / 10.0;
            peditortest::pump (2);
        }
        ASSERT_FALSE (f.editor->isResizeLive());

        int frames = 0;
        const auto anyStandsIn = [&]
        {
            for (auto& view : views)
                if (view->standsIn || view->stale)
                    return true;
            return false;
        };
        do
        {
            clock += c.frameSeconds;
            frame();
            ++frames;
            peditortest::pump (20); // the next wave's repaints
        } while (anyStandsIn() && frames < 50);

        EXPECT_LE (frames, c.mostFrames) << "frames until every view had drawn anew";
        EXPECT_GE (frames, c.fewestFrames) << "frames until every view had drawn anew";
    }
}

} // namespace
