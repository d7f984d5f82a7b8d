// Queries, placement, tagging and painting of a solved layout.

#include "LayoutTestHelpers.h"

#include "kit/HelpBar.h"
#include "kit/Theme.h"
#include "product/editor/EditorLayout.h"
#include "support/BareProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

using namespace layouttest;

namespace
{

Result resultWith (std::vector<Cell> cells)
{
    Result r;
    r.width = 800;
    r.height = 500;
    r.cells = std::move (cells);
    return r;
}

Cell cell (juce::String name, float x, float y, float w, float h, int colour = -1)
{
    Cell c;
    c.name = std::move (name);
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.colour = colour;
    return c;
}

struct NullEditor final : juce::AudioProcessorEditor
{
    explicit NullEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (800, 500); }
};

} // namespace

//==============================================================================
TEST (LayoutResult, CellBoundsRoundEachEdge)
{
    const auto r = resultWith ({ cell ("a", 548.5f, 120.5f, 84, 90), cell ("half", 2.5f, 0, 10, 10),
                                 cell ("odd", 1.5f, 0, 10, 10), cell ("a", 0, 0, 1, 1) });

    EXPECT_EQ (r.cellBounds ("a", 1.5f), juce::Rectangle<int> (823, 181, 126, 135));
    EXPECT_EQ (r.cellBounds ("half", 1.0f).getX(), 2) << "ties go to even";
    EXPECT_EQ (r.cellBounds ("odd", 1.0f).getX(), 2);
    EXPECT_EQ (r.cellBounds ("a", 1.0f), juce::Rectangle<int> (548, 120, 84, 90)) << "first cell of a name, edges to even";
    EXPECT_EQ (r.cellBounds ("missing", 2.0f), juce::Rectangle<int>());
}

TEST (LayoutResult, PlaceGivesLaneKnobsTheirColour)
{
    const auto r = resultWith ({ cell ("lane", 10, 10, 84, 90), cell ("lane", 0, 0, 5, 5, 1), cell ("plain", 0, 0, 84, 90) });

    juce::Slider knob;
    r.place (knob, "lane", 1.0f);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (10, 10, 84, 90)) << "bounds from the first cell";
    ASSERT_TRUE (knob.getProperties().contains (vx::props::arcColour));
    EXPECT_EQ ((juce::uint32) (int) knob.getProperties()[vx::props::arcColour], 0xff79a8b8u);

    juce::Slider other;
    r.place (other, "plain", 1.0f);
    EXPECT_FALSE (other.getProperties().contains (vx::props::arcColour));

    // A wrapper component: its first slider child takes the colour.
    juce::Component wrapper;
    juce::Label label;
    juce::Slider inner;
    wrapper.addChildComponent (label);
    wrapper.addChildComponent (inner);
    r.place (wrapper, "lane", 1.0f);
    EXPECT_TRUE (inner.getProperties().contains (vx::props::arcColour));
    EXPECT_FALSE (wrapper.getProperties().contains (vx::props::arcColour));

    // No slider anywhere: nothing is tagged, the bounds are still set.
    juce::Component bare;
    r.place (bare, "lane", 2.0f);
    EXPECT_EQ (bare.getBounds(), juce::Rectangle<int> (20, 20, 168, 180));
    EXPECT_FALSE (bare.getProperties().contains (vx::props::arcColour));
}

TEST (LayoutResult, PlaceConvertsToTheParentInsideAnEditor)
{
    vorltest::BareProcessor processor ("null");
    NullEditor editor (processor);
    juce::Component subPanel, direct, nested;
    editor.addAndMakeVisible (subPanel);
    editor.addAndMakeVisible (direct);
    subPanel.setBounds (100, 40, 400, 300);
    subPanel.addAndMakeVisible (nested);

    const auto r = resultWith ({ cell ("c", 150, 60, 84, 90) });

    r.place (nested, "c", 1.0f);
    EXPECT_EQ (nested.getBounds(), juce::Rectangle<int> (50, 20, 84, 90));

    r.place (direct, "c", 1.0f);
    EXPECT_EQ (direct.getBounds(), juce::Rectangle<int> (150, 60, 84, 90));

    // Without an editor above, editor space is taken as it is.
    juce::Component loose, looseChild;
    loose.setBounds (100, 40, 400, 300);
    loose.addAndMakeVisible (looseChild);
    r.place (looseChild, "c", 1.0f);
    EXPECT_EQ (looseChild.getBounds(), juce::Rectangle<int> (150, 60, 84, 90));

    // A missing cell: zero size at the editor's origin, converted to the parent.
    r.place (nested, "missing", 1.0f);
    EXPECT_EQ (nested.getBounds(), juce::Rectangle<int> (-100, -40, 0, 0));

    editor.removeAllChildren();
}

TEST (LayoutResult, BindingTagsSwapSingleAndListKeys)
{
    juce::Component c;
    vx::layout::bindParameter (c, "xLow");
    auto& p = c.getProperties();
    EXPECT_EQ (p[vx::props::parameterID].toString(), "xLow");
    EXPECT_EQ (p[vx::props::layoutCell].toString(), "xLow") << "the cell defaults to the ID";
    EXPECT_FALSE ((bool) p[vx::props::secondaryView]);
    EXPECT_TRUE (p.contains (vx::props::secondaryView));

    vx::layout::bindParameters (c, { "xLow", "xHigh" }, "spectrum");
    EXPECT_FALSE (p.contains (vx::props::parameterID));
    ASSERT_TRUE (p[vx::props::parameterIDs].isArray());
    EXPECT_EQ (p[vx::props::parameterIDs].size(), 2);
    EXPECT_EQ (p[vx::props::parameterIDs][1].toString(), "xHigh");
    EXPECT_EQ (p[vx::props::layoutCell].toString(), "spectrum");

    vx::layout::bindParameters (c, { "a" }, {});
    EXPECT_TRUE (p.contains (vx::props::layoutCell));
    EXPECT_TRUE (p[vx::props::layoutCell].toString().isEmpty()) << "an empty cell is kept empty";

    vx::layout::bindParameter (c, "b", "cell");
    EXPECT_FALSE (p.contains (vx::props::parameterIDs));
    EXPECT_EQ (p[vx::props::layoutCell].toString(), "cell");
}

TEST (LayoutResult, TitleAreaLeavesRoomForTheDice)
{
    Result r;
    Panel withDice;
    withDice.title = "Mod Matrix";
    withDice.bounds = { 12, 348, 416, 174 };
    withDice.diceCell = "matrix$dice";
    Panel without = withDice;
    without.diceCell = {};

    EXPECT_TRUE (sameBox (r.titleArea (without, 1.0f), { 24, 348, 392, 24 }));
    EXPECT_TRUE (sameBox (r.titleArea (withDice, 1.0f), { 24, 348, 370, 24 }));
    EXPECT_TRUE (sameBox (r.titleArea (withDice, 2.0f), { 48, 696, 740, 48 }));

    Panel tiny = withDice;
    tiny.bounds = { 0, 0, 30, 40 };
    EXPECT_FLOAT_EQ (r.titleArea (tiny, 1.0f).getWidth(), 0.0f);
}

TEST (LayoutResult, ATitleTooWideEvenAtItsSmallestSizeIsCut)
{
    // A narrow panel with a dice cell: the title shrinks to 9 units and still does not fit, so
    // the characters that would run on under the dice button are left out.
    Result r;
    r.width = 200;
    r.height = 100;
    Panel panel;
    panel.id = "p";
    panel.title = "Modulation Matrix And More";
    panel.bounds = { 0, 0, 110, 80 };
    panel.diceCell = "p$dice";
    r.panels.push_back (panel);

    for (const float s : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (s);
        juce::Image image (juce::Image::ARGB, juce::roundToInt (200 * s), juce::roundToInt (100 * s), true);
        juce::Graphics g (image);
        r.paint (g, s);

        const auto area = r.titleArea (r.panels[0], s);
        auto glyphs = r.paintCache.titleGlyphs[0]; // a copy: its queries are not const
        ASSERT_GT (glyphs.getNumGlyphs(), 3);
        EXPECT_LT (glyphs.getNumGlyphs(), panel.title.length());
        EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), area.getRight() + 0.01f);
        EXPECT_EQ (glyphs.getGlyph (0).getCharacter(), (juce::juce_wchar) 'M');
        EXPECT_EQ (glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getCharacter(),
                   panel.title.toUpperCase()[glyphs.getNumGlyphs() - 1]) << "the start is kept, no ellipsis";

        // Nothing of the title is drawn where the dice button sits.
        const int diceLeft = juce::roundToInt (area.getRight()) + 1;
        int titleInk = 0;
        for (int y = juce::roundToInt (area.getY() + 4 * s); y < juce::roundToInt (area.getBottom() - 4 * s); ++y)
            for (int x = diceLeft; x < juce::roundToInt (98 * s); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.45f)
                    ++titleInk;
        EXPECT_EQ (titleInk, 0);
    }
}

TEST (LayoutResult, SeparatorsOnlyBetweenLanesOfOneRowInOnePanel)
{
    Result r;
    Panel p;
    p.id = "p";
    p.bounds = { 0, 0, 400, 200 };
    r.panels = { p };

    auto header = [] (float x, float y, int colour)
    {
        LaneHeader h;
        h.x = x;
        h.y = y;
        h.width = 80;
        h.colour = colour;
        return h;
    };

    // Two lanes with knobs of their own colours, a lane header of a second row lower down, and
    // a header outside the panel.
    r.laneHeaders = { header (200, 10, 1), header (10, 10, 0), header (300, 100, 2), header (500, 10, 3) };
    r.cells = { cell ("k0", 12, 30, 84, 60, 0), cell ("k1", 204, 30, 84, 60, 1), cell ("far", 600, 30, 84, 60, 0) };

    const auto lines = r.laneSeparators (1.0f);
    ASSERT_EQ (lines.size(), 1u);
    // Span of the left lane ends at 96 (its knob), the right one starts at 200 (its header):
    // separator x 148; from 14 below the header to 22 above the panel's bottom.
    EXPECT_TRUE (sameBox (lines[0].first, { 147.5f, 40, 1, 138 }));
    EXPECT_TRUE (sameBox (lines[0].second, { 148.5f, 40, 1, 138 }));
}

TEST (LayoutResult, PaintsPanelsAtTheGivenScale)
{
    const auto r = solve (halvane::makeEditorLayout());

    for (float s : { 1.0f, 2.0f })
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) r.width * s),
                           juce::roundToInt ((float) r.height * s), true);
        {
            juce::Graphics g (image);
            r.paint (g, s);
        }

        const auto at = [&] (float x, float y) { return image.getPixelAt (juce::roundToInt (x * s), juce::roundToInt (y * s)); };

        // Inside the "matrix" card, away from its title: the card body.
        EXPECT_GT (at (200, 500).getAlpha(), 0xc0) << "scale " << s;
        // In the 8-unit gap between "bands" and "mod": nothing but the shadow's fringe.
        EXPECT_LT (at (547, 200).getAlpha(), 0x80) << "scale " << s;
        // Far outside every panel.
        EXPECT_EQ (at (420, 549).getAlpha(), 0) << "scale " << s;

        // The "M" lane pill is tinted teal: more blue than red at its left end.
        const auto pill = at (r.laneHeaders[1].x + 6, r.laneHeaders[1].y + 8);
        EXPECT_GT (pill.getBlue(), pill.getRed()) << "scale " << s;

        // The title is drawn in the section-title colour somewhere in the "bands" title band.
        bool titleInk = false;
        for (int x = juce::roundToInt (24 * s); x < juce::roundToInt (100 * s) && ! titleInk; ++x)
            for (int y = juce::roundToInt (52 * s); y < juce::roundToInt (68 * s) && ! titleInk; ++y)
                titleInk = image.getPixelAt (x, y).getRed() > 0x90;
        EXPECT_TRUE (titleInk) << "scale " << s;
    }
}

TEST (LayoutResult, CaptionsAreDrawnInTheirRectangles)
{
    Result r;
    r.width = 200;
    r.height = 100;
    Caption c;
    c.text = "RATE";
    c.x = 20;
    c.y = 20;
    c.width = 100;
    c.height = 14;
    r.captions = { c };

    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (image);
        r.paint (g, 1.0f);
    }

    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0x40)
                (c.bounds().expanded (1).contains ((float) x, (float) y) ? inside : outside)++;

    EXPECT_GT (inside, 20);
    EXPECT_EQ (outside, 0);
}

TEST (LayoutResult, PaintKeepsItsTextsUntilTheyChange)
{
    auto r = solve (halvane::makeEditorLayout());
    juce::Image image (juce::Image::ARGB, r.width, r.height, true);
    juce::Graphics g (image);

    r.paint (g, 1.0f);
    ASSERT_EQ (r.paintCache.titleGlyphs.size(), r.panels.size());
    const int modGlyphs = r.paintCache.titleGlyphs[1].getNumGlyphs();
    EXPECT_EQ (modGlyphs, r.panels[1].title.length());

    // The product editor retitles the "mod" panel on every selection.
    r.findPanel ("mod")->title = juce::String (juce::CharPointer_UTF8 ("Mod \xc2\xb7 H \xe2\x86\x92 Position"));
    r.paint (g, 1.0f);
    EXPECT_EQ (r.paintCache.titles[1], r.panels[1].title);
    EXPECT_EQ (r.paintCache.titleGlyphs[1].getNumGlyphs(), r.panels[1].title.length());

    r.paint (g, 2.0f);
    EXPECT_FLOAT_EQ (r.paintCache.scale, 2.0f);
    EXPECT_GT (r.paintCache.titleGlyphs[0].getBoundingBox (0, -1, true).getX(), 40.0f);
}

TEST (LayoutResult, TitleCharactersMissingFromTheTitleFontComeFromTheFallback)
{
    // The section title font has no arrow: the "mod" title's arrow is drawn from the fallback
    // font, so its glyph has a real, narrow outline rather than the missing-glyph box.
    auto r = solve (halvane::makeEditorLayout());
    juce::Image image (juce::Image::ARGB, r.width, r.height, true);
    juce::Graphics g (image);
    r.paint (g, 1.0f);

    auto glyphs = r.paintCache.titleGlyphs[1];
    const auto title = r.panels[1].title.toUpperCase();
    const int arrow = title.indexOfChar (0x2192);
    ASSERT_GE (arrow, 0);

    const auto& glyph = glyphs.getGlyph (arrow);
    EXPECT_EQ (glyph.getCharacter(), (juce::juce_wchar) 0x2192);
    juce::Path outline;
    glyph.createPath (outline);
    ASSERT_FALSE (outline.isEmpty());
    // An arrow is much wider than tall; a missing-glyph box is taller than wide.
    EXPECT_GT (outline.getBounds().getWidth(), 1.5f * outline.getBounds().getHeight());
}
