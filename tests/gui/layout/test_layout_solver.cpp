// The solver on small descriptions, one rule at a time.

#include "LayoutTestHelpers.h"

#include "kit/Theme.h"

using namespace layouttest;

namespace
{

// Builds a Spec that sets only its sections. Every other field keeps its default, so a case built
// this way has no title, strip or work-area input of its own.
Spec specOf (std::vector<Section> sections)
{
    Spec spec;
    spec.sections = std::move (sections);
    return spec;
}

// A strip item: a fixed width when width is above 0, else a share of at least minWidth.
StripItem stripItem (juce::String name, int kind, float width, int minWidth = 0)
{
    StripItem s;
    s.name = std::move (name);
    s.kind = kind;
    s.width = width;
    s.minWidth = minWidth;
    return s;
}

// Measures text with the regular typeface at 10.5 px, including trailing whitespace (the `true`
// argument). The header test uses it to rebuild the expected widths of badges and buttons from the
// real font rather than from fixed numbers.
float headerTextWidth (const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (vx::fontFromTypeface (vx::archivoRegularTypeface(), 10.5f), text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

} // namespace

//==============================================================================
TEST (LayoutBuilders, DefaultsOfRowsSectionsAndGroups)
{
    // The size class follows from the row kind. Kind 3 maps to 1, while kinds 0 and 2 keep their
    // own number.
    EXPECT_EQ (makeRow (3, {}).sizeClass, 1);
    EXPECT_EQ (makeRow (2, {}).sizeClass, 2);
    EXPECT_EQ (makeRow (0, {}).sizeClass, 0);

    // A leaf made by makeSection has kind 0, has a dice cell and does not stretch. The fourth
    // argument becomes its strip cell, and it has no badges unless they are set.
    const auto leaf = makeSection ("a", "A", { makeRow (1, { item ("k") }) }, "strip");
    EXPECT_EQ (leaf.kind, 0);
    EXPECT_TRUE (leaf.dice);
    EXPECT_FALSE (leaf.stretch);
    EXPECT_EQ (leaf.stripCell, "strip");
    EXPECT_FALSE (leaf.badges.has_value());

    // A group has kind 1 and an empty id. It keeps its children in the given order and has dice
    // switched on, as a leaf does.
    const auto group = makeGroup ({ leaf, leaf });
    EXPECT_EQ (group.kind, 1);
    EXPECT_TRUE (group.id.isEmpty());
    EXPECT_EQ (group.children.size(), 2u);
    EXPECT_TRUE (group.dice);
}

//==============================================================================
// Measured size of a leaf per row kind, inside and outside lanes.
struct MeasureCase
{
    // The expected minWidth and minHeight that measure() must write into the section.
    const char* name;
    Section section;
    float minWidth, minHeight;
};

TEST (LayoutSolver, MeasuresLeavesAndGroups)
{
    // Builds a leaf with a strip cell but no rows of its own. It holds `count` lanes, each with
    // one row of two single-span items, so one lane is two item widths wide (2 × 84 = 168 for
    // medium rows).
    auto lanes = [] (int kind, int count)
    {
        auto s = makeSection ("l", "L", {}, "strip");
        for (int j = 0; j < count; ++j)
        {
            Lane lane;
            lane.badgeCell = "b" + juce::String (j);
            lane.rows = { makeRow (kind, { item ("x" + juce::String (j)), item ("y" + juce::String (j)) }) };
            s.lanes.push_back (lane);
        }
        return s;
    };

    // The same two leaves as "side by side", with kind set to 2. The group's width then becomes
    // the widest child (192) and its height becomes the sum of the children plus one 8 px gap.
    auto stacked = makeGroup ({ makeSection ("a", "A", { makeRow (0, { item ("a") }) }),
                                makeSection ("b", "B", { makeRow (3, { item ("b"), item ("c") }) }) });
    stacked.kind = 2;

    // Width is the sum of spans times the per-kind item width (large 112, medium 84, small 64,
    // compact 84) plus 24. Height is a 36 px header plus the row height (104, 90, 76, 40). A strip
    // cell raises the header to 84. Inside a lane the header is 84 + 20 and small rows are 60.
    // Side by side, the widths add with an 8 px gap: 136 + 8 + 192. The height is the taller
    // child, 140.
    std::vector<MeasureCase> cases {
        { "large row", makeSection ("s", "S", { makeRow (0, { item ("a"), item ("b") }) }), 2 * 112 + 24, 36 + 104 },
        { "medium row", makeSection ("s", "S", { makeRow (1, { item ("a", 3) }) }), 3 * 84 + 24, 36 + 90 },
        { "small row", makeSection ("s", "S", { makeRow (2, { item ("a") }) }), 64 + 24, 36 + 76 },
        { "compact row", makeSection ("s", "S", { makeRow (3, { item ("a", 2), item ("b") }) }), 3 * 84 + 24, 36 + 40 },
        { "strip cell", makeSection ("s", "S", { makeRow (1, { item ("a") }) }, "view"), 84 + 24, 84 + 90 },
        { "two rows, widest counts", makeSection ("s", "S", { makeRow (1, { item ("a") }), makeRow (2, { item ("b"), item ("c"), item ("d") }) }),
          3 * 64 + 24, 36 + 90 + 76 },
        { "no rows", makeSection ("s", "S", {}), 24, 36 },
        { "three lanes of medium rows", lanes (1, 3), 3 * 168 + 24, 84 + 20 + 90 },
        { "small rows in a lane are 60 high", lanes (2, 2), 2 * 128 + 24, 84 + 20 + 60 },
        { "side by side", makeGroup ({ makeSection ("a", "A", { makeRow (0, { item ("a") }) }),
                                       makeSection ("b", "B", { makeRow (3, { item ("b"), item ("c") }) }) }),
          136 + 8 + 192, 140 },
        { "stacked", stacked, 192, 140 + 8 + 76 },
        { "empty group", makeGroup ({}), 0, 0 },
    };

    // measure() fills minWidth and minHeight on the section in place. Each case owns its own copy,
    // so the results cannot carry over between cases.
    for (auto& c : cases)
    {
        measure (c.section);
        EXPECT_FLOAT_EQ (c.section.minWidth, c.minWidth) << c.name;
        EXPECT_FLOAT_EQ (c.section.minHeight, c.minHeight) << c.name;
    }
}

TEST (LayoutSolver, StretchComesFromAnyDescendant)
{
    // The stretch flag is two group levels down. stretches() must still report it for the outer
    // group.
    auto inner = makeSection ("a", "A", {});
    inner.stretch = true;
    auto group = makeGroup ({ makeGroup ({ inner }) });
    EXPECT_TRUE (stretches (group));
    EXPECT_FALSE (stretches (makeGroup ({ makeSection ("b", "B", {}) })));
}

//==============================================================================
// Design sizes: width from the header estimate, the content or the strip; height from the
// content, the gaps, the strip and the work area; both on the 8-px grid.
struct SizeCase
{
    const char* name;
    Spec spec;
    int width, height;
};

TEST (LayoutSolver, DesignSizeOnTheEightPixelGrid)
{
    // Builds a header-only spec: a title plus the two wide-block flags. It has no sections, so the
    // height stays at the fixed 86 -> 88.
    auto titled = [] (juce::String title, bool left, bool right)
    {
        Spec s;
        s.title = std::move (title);
        s.wideLeft = left;
        s.wideRight = right;
        return s;
    };

    // One shared item with a minimum of 80 and one fixed item of 120. The strip's width is built
    // from these minimums.
    auto withStrip = specOf ({ makeSection ("s", "S", { makeRow (3, { item ("a") }) }) });
    withStrip.stripItems = { stripItem ("shared", 0, 0, 80), stripItem ("fixed", 0, 120) };

    // A work area of 100 adds 108 to the height (the area plus an 8 px gap). It adds nothing to
    // the width.
    auto withWork = specOf ({ makeSection ("s", "S", { makeRow (3, { item ("a") }) }) });
    withWork.workHeight = 100;

    std::vector<SizeCase> cases {
        // 120 + 40 + 62 = 222 -> 224; 86 -> 88.
        { "empty", Spec {}, 224, 88 },
        // e = 0.66 * 3 + 0.3 = 2.28 -> 222 + 2.28 * 14.04 = 254.01 -> 256.
        { "title estimate", titled ("ab1 ", false, false), 256, 88 },
        // 198 + 190 + 62 + 7 * 0.66 * 14.04 = 514.86 -> 520.
        { "wide header blocks", titled ("Halvane", true, true), 520, 88 },
        // Non-letters count 0.54: "-" gives 222 + 0.54 * 14.04 = 229.58 -> 232.
        { "other characters", titled ("-", false, false), 232, 88 },
        // Content 12 * 112 + 24 = 1368 wide -> 1392 with margins; 36 + 104 + 86 = 226 -> 232.
        { "content wider than the header", specOf ({ makeSection ("s", "S", { makeRow (0, { item ("a", 12) }) }) }), 1392, 232 },
        // Two sections: 76 + 76 + 86 + 8 = 246 -> 248.
        { "gap between sections", specOf ({ makeSection ("a", "A", { makeRow (3, { item ("a") }) }),
                                            makeSection ("b", "B", { makeRow (3, { item ("b") }) }) }), 224, 248 },
        // Strip: sourceWidth 16 + 4 + 80 + 120 = 220 -> 244 -> 248; height 76 + 86 + 48 = 210 -> 216.
        { "strip", withStrip, 248, 216 },
        // Work area: 76 + 86 + 108 = 270 -> 272.
        { "work area", withWork, 224, 272 },
    };

    // Besides the exact numbers, each size is checked to be a multiple of 8. A wrong expected
    // value therefore cannot hide an off-grid result.
    for (auto& c : cases)
    {
        const auto r = solve (c.spec);
        EXPECT_EQ (r.width, c.width) << c.name << "\n" << describe (r);
        EXPECT_EQ (r.height, c.height) << c.name << "\n" << describe (r);
        EXPECT_EQ (r.width % 8, 0) << c.name;
        EXPECT_EQ (r.height % 8, 0) << c.name;
    }
}

//==============================================================================
TEST (LayoutSolver, LeafPanelRowsAndDice)
{
    // 248 x 140 content in a 272 x 232 editor: slack 6 goes to the first section and its one row.
    const auto r = solve (specOf ({ makeSection ("s", "Knobs", { makeRow (0, { item ("a"), item ("b") }) }) }));

    ASSERT_EQ (r.panels.size(), 1u);
    EXPECT_EQ (r.panels[0].id, "s");
    EXPECT_EQ (r.panels[0].title, "Knobs");
    // 248 is 2 × 112 + 24. The height is 140 + 6: the panel absorbs all the editor slack because
    // it is the only section.
    EXPECT_TRUE (sameBox (r.panels[0].bounds, { 12, 48, 248, 146 }));
    EXPECT_EQ (r.panels[0].diceCell, "s$dice");
    EXPECT_EQ (r.panels[0].cells, juce::StringArray ({ "a", "b" }));

    // Cells start 12 in from the panel's left edge. They start 24 below its top plus half the
    // row's slack: 48 + 24 + 6 / 2 = 75.
    EXPECT_TRUE (hasCell (r, "a", { 24, 75, 112, 104 }));
    EXPECT_TRUE (hasCell (r, "b", { 136, 75, 112, 104 }));
    // The dice cell is 18 square, 12 in from the panel's right edge (12 + 248 - 12 - 18 = 230) and
    // 3 below its top.
    EXPECT_TRUE (hasCell (r, "s$dice", { 230, 51, 18, 18 }));
    // The dice cell has role 3, the same role the header buttons get in the later tests.
    EXPECT_EQ (r.findCell ("s$dice")->role, 3);
    EXPECT_EQ (r.findCell ("a")->rowKind, 0);
    // A leaf without lanes gives its cells colour -1.
    EXPECT_EQ (r.findCell ("a")->colour, -1);
    EXPECT_TRUE (r.warnings.isEmpty()) << describe (r);

    // Order: the row's cells, then the header's.
    ASSERT_EQ (r.cells.size(), 3u);
    EXPECT_EQ (r.cells[2].name, "s$dice");
}

TEST (LayoutSolver, LeafWithoutDiceAndWithStripCell)
{
    auto s = makeSection ("v", "View", { makeRow (1, { item ("k") }) }, "scope");
    // With dice switched off, no "$dice" cell is made and the panel's diceCell stays empty.
    s.dice = false;
    const auto r = solve (specOf ({ s }));

    ASSERT_EQ (r.panels.size(), 1u);
    EXPECT_TRUE (r.panels[0].diceCell.isEmpty());
    EXPECT_EQ (r.findCell ("v$dice"), nullptr);
    // 224 x 264: the panel (12, 48, 200, 174 + slack 4); strip at y 72, the row at 120 + 2.
    EXPECT_TRUE (hasCell (r, "scope", { 24, 72, 176, 48 }));
    // A strip cell spans the panel's inner width (200 - 24 = 176) and has role 4.
    EXPECT_EQ (r.findCell ("scope")->role, 4);
    // The 84-wide knob is centred in the 176 inner width: (176 - 84) / 2 = 46.
    EXPECT_TRUE (hasCell (r, "k", { 24 + 46, 122, 84, 90 }));
    // The strip cell comes before the row cells in the panel's cell list.
    EXPECT_EQ (r.panels[0].cells, juce::StringArray ({ "scope", "k" }));
}

//==============================================================================
// Cell shapes by role, knob alignment and captions, on rows placed directly.
struct RowCase
{
    const char* name;
    // placeRow is called with x 0 and y 100, so the expected boxes read as offsets from (0, 100).
    Row row;
    float width;
    bool inLane;
    Box cell;           // of the row's only (first) item
    float captionTop;   // -1: no caption
};

TEST (LayoutSolver, PlacesRowItemsByRoleAlignmentAndCaption)
{
    // Non-knob controls are inset 4 on each side and centred in the row's height. For example, a
    // boxed control in a medium row sits at 100 + (90 - 26) / 2 = 132, and a button at 100 + (90 -
    // 24) / 2 = 133. A captioned plain button drops to the row's bottom instead: 100 + 104 - 24 =
    // 180. A spare width is split evenly on both sides even when it is negative: (64 - 84) / 2 =
    // -10.
    std::vector<RowCase> cases {
        { "knob takes the row cell", makeRow (1, { item ("i") }), 84, false, { 0, 100, 84, 90 }, -1 },
        { "view takes the row cell", makeRow (1, { item ("i", 1, 12) }), 84, false, { 0, 100, 84, 90 }, -1 },
        { "boxed control 26 high", makeRow (1, { item ("i", 1, 1) }), 84, false, { 4, 132, 76, 26 }, -1 },
        { "button 24 high", makeRow (1, { item ("i", 1, 3) }), 84, false, { 4, 133, 76, 24 }, -1 },
        { "small row in a lane is 60 high", makeRow (2, { item ("i", 1, 3) }), 64, true, { 4, 118, 56, 24 }, -1 },
        { "knob-aligned switch", makeRow (1, { item ("i", 1, 2, {}, true) }), 84, false, { 4, 115, 76, 24 }, -1 },
        { "knob-aligned switch, large row", makeRow (0, { item ("i", 1, 2, {}, true) }), 112, false, { 4, 122, 104, 24 }, -1 },
        { "knob-aligned switch, small row", makeRow (2, { item ("i", 1, 2, {}, true) }), 64, false, { 4, 108, 56, 24 }, -1 },
        { "captioned button sits at the bottom", makeRow (0, { item ("i", 1, 3, "Cap") }), 112, false, { 4, 180, 104, 24 }, 166 },
        { "captioned knob-aligned button", makeRow (1, { item ("i", 1, 3, "Cap", true) }), 84, false, { 4, 115, 76, 24 }, 101 },
        { "captioned knob-aligned knob uses the label top", makeRow (1, { item ("i", 1, 0, "Cap", true) }), 84, false, { 0, 100, 84, 90 }, 153 },
        { "captioned knob", makeRow (1, { item ("i", 1, 0, "Cap") }), 84, false, { 0, 100, 84, 90 }, 86 },
        { "centred row", makeRow (1, { item ("i") }), 200, false, { 58, 100, 84, 90 }, -1 },
        { "too narrow: negative spare", makeRow (1, { item ("i") }), 64, false, { -10, 100, 84, 90 }, -1 },
        { "compact row takes the spare", makeRow (3, { item ("i", 1, 3) }), 100, false, { 4, 108, 92, 24 }, -1 },
    };

    for (auto& c : cases)
    {
        Result r;
        // The arguments are the row, its x and y, its width, whether it sits in a lane, and the
        // colour. Every cell must carry the colour 4 passed here.
        placeRow (r, c.row, 0, 100, c.width, c.inLane, 4);
        ASSERT_FALSE (r.cells.empty()) << c.name;
        EXPECT_TRUE (hasCell (r, "i", c.cell)) << c.name;
        EXPECT_EQ (r.cells[0].colour, 4) << c.name;
        EXPECT_EQ (r.cells[0].rowKind, c.row.kind) << c.name;

        // Captions are 14 high. For buttons the caption sits 14 above the control (180 -> 166, 115
        // -> 101). For a plain knob it sits 14 above the row (100 -> 86).
        if (c.captionTop < 0)
        {
            EXPECT_TRUE (r.captions.empty()) << c.name;
        }
        else
        {
            ASSERT_EQ (r.captions.size(), 1u) << c.name;
            EXPECT_FLOAT_EQ (r.captions[0].y, c.captionTop) << c.name;
            EXPECT_FLOAT_EQ (r.captions[0].height, 14) << c.name;
            EXPECT_EQ (r.captions[0].text, "Cap") << c.name;
        }
    }
}

TEST (LayoutSolver, CompactRowSharesSpareBySpan)
{
    Result r;
    // A compact row of width 258 with spans 2 and 1 gives 86 per span unit. The cells are 172 and
    // 86 wide, starting at the row's x of 10, and knobs keep the full 40 px row height.
    placeRow (r, makeRow (3, { item ("wide", 2), item ("narrow") }), 10, 0, 258, false, -1);
    EXPECT_TRUE (hasCell (r, "wide", { 10, 0, 172, 40 }));
    EXPECT_TRUE (hasCell (r, "narrow", { 182, 0, 86, 40 }));
}

TEST (LayoutSolver, RowWithoutSpansMakesFiniteCells)
{
    Result r;
    // The only item has span 0, so the span total is 0. The cell's x and width must still come out
    // as finite numbers.
    placeRow (r, makeRow (3, { item ("zero", 0, 3) }), 0, 0, 100, false, -1);
    ASSERT_EQ (r.cells.size(), 1u);
    EXPECT_TRUE (std::isfinite (r.cells[0].x) && std::isfinite (r.cells[0].width));
}

//==============================================================================
TEST (LayoutSolver, LanesHeadersButtonsAndColours)
{
    // A leaf that has both rows and lanes. Its own row must be dropped in favour of the lanes.
    auto s = makeSection ("bands", "Bands", { makeRow (0, { item ("ignored") }) });
    for (int j = 0; j < 3; ++j)
    {
        Lane lane;
        lane.badgeCell = "badge" + juce::String (j);
        lane.badgeText = juce::String::charToString ((juce::juce_wchar) ('A' + j));
        lane.rows = { makeRow (1, { item ("k" + juce::String (j)) }), makeRow (2, { item ("s" + juce::String (j)) }) };
        // Only lane 1 has an explicit colour (5). Lanes 0 and 2 pass -1, so their header colour
        // comes from their position.
        lane.colour = j == 1 ? 5 : -1;
        lane.rounded = j == 2;
        if (j == 0)
        {
            HeaderButton b;
            b.cell = "btn";
            b.text = "x";
            b.width = 20;
            // Two copies of the same 20-wide button, the second renamed. This checks that two
            // buttons stack right to left in the lane header.
            lane.headerButtons = { b, b };
            lane.headerButtons[1].cell = "btn2";
        }
        s.lanes.push_back (lane);
    }

    const auto r = solve (specOf ({ s }));

    // Measured from the lanes alone: 3 * 84 + 24 wide (-> 304), 36 + 20 + 90 + 60 high.
    EXPECT_EQ (r.width, 304) << describe (r);
    // 36 + 20 + 90 + 60 = 206 content plus 86 fixed is 292, which rounds up to 296. That leaves 4
    // of slack for the panel.
    EXPECT_EQ (r.height, 296) << describe (r);
    EXPECT_EQ (r.findCell ("ignored"), nullptr) << "a leaf with lanes ignores its rows";
    ASSERT_EQ (r.laneHeaders.size(), 3u);

    // Panel (12, 48, 280, 206 + slack 4); lane width (280 - 24) / 3.
    const float L = (280.0f - 24.0f) / 3.0f;
    // The badge is inset 4 on the left and sits 2 below the lane top (72 -> 74). It loses 44 of
    // width to the two buttons, each taking 22 (20 wide plus a 2 px gap).
    EXPECT_TRUE (hasCell (r, "badge0", { 28, 74, L - 8 - 44, 16 }));
    // Buttons are 20 square at the lane top (72), packed from 2 px inside the lane's right edge.
    // The first listed button is the leftmost.
    EXPECT_TRUE (hasCell (r, "btn", { 24 + L - 2 - 44, 72, 20, 20 }));
    EXPECT_TRUE (hasCell (r, "btn2", { 24 + L - 2 - 22, 72, 20, 20 }));
    EXPECT_EQ (r.findCell ("badge0")->role, 7);
    EXPECT_EQ (r.findCell ("btn")->role, 3);
    EXPECT_TRUE (hasCell (r, "badge1", { 24 + L + 4, 74, L - 8, 16 }));

    // Lane header colours: an explicit colour is kept as given, and -1 is replaced by the lane
    // index. Yet the badge cell itself keeps colour -1 (see badge0 below).
    EXPECT_EQ (r.laneHeaders[0].colour, 0);
    EXPECT_EQ (r.laneHeaders[1].colour, 5);
    EXPECT_EQ (r.laneHeaders[2].colour, 2) << "colour -1 takes the lane's position";
    EXPECT_TRUE (r.laneHeaders[2].rounded);
    EXPECT_EQ (r.laneHeaders[1].text, "B");
    EXPECT_FLOAT_EQ (r.laneHeaders[0].height, 16);

    // Rows from y 92, 2 of slack per row (4 / 2) with the content centred: knob row at 93, the
    // small row (60 in a lane) at 92 + 92 + 1.
    EXPECT_TRUE (hasCell (r, "k0", { 24 + (L - 84) / 2, 93, 84, 90 }));
    EXPECT_TRUE (hasCell (r, "s1", { 24 + L + (L - 64) / 2, 185, 64, 60 }));
    EXPECT_EQ (r.findCell ("k1")->colour, 5);
    EXPECT_EQ (r.findCell ("s2")->colour, 2);
    EXPECT_EQ (r.findCell ("badge0")->colour, -1);

    // Cells are listed lane by lane: badge, then header buttons, then the lane's row cells.
    EXPECT_EQ (r.panels[0].cells, juce::StringArray ({ "badge0", "btn", "btn2", "k0", "s0", "badge1", "k1", "s1",
                                                       "badge2", "k2", "s2" }));
}

//==============================================================================
TEST (LayoutSolver, SideBySideGroupSharesExtraWidthByMinimumWidth)
{
    // Children 136 and 276 wide in a 696-wide group: the extra 276 goes in proportion
    // 136 : 276, the last eligible child taking the rest.
    auto a = makeSection ("a", "A", { makeRow (0, { item ("a") }) });
    // Three medium knobs give a minimum width of 3 × 84 + 24 = 276.
    auto b = makeSection ("b", "B", { makeRow (1, { item ("b1"), item ("b2"), item ("b3") }) });
    // Six large knobs give 6 × 112 + 24 = 696. This leaf sets the editor width, so the group is
    // 276 wider than its children need.
    auto wide = makeSection ("w", "W", { makeRow (0, { item ("w", 6) }) });

    auto spec = specOf ({ makeGroup ({ a, b }), wide });
    const auto r = solve (spec);

    // Design width 8 * ceil ((672 + 24 + 24) / 8) = 720; the group is 696 wide.
    ASSERT_EQ (r.width, 720) << describe (r);
    const auto* pa = r.findPanel ("a");
    const auto* pb = r.findPanel ("b");
    ASSERT_TRUE (pa != nullptr && pb != nullptr);
    const float extra = 696.0f - (136.0f + 8.0f + 276.0f);
    // extra is 696 - 420 = 276. The first child's share is round(276 × 136 / 412) = round(91.1) =
    // 91. Child b gets the remaining 185.
    const float shareA = (float) juce::roundToInt (extra * 136.0f / (136.0f + 276.0f));
    EXPECT_FLOAT_EQ (shareA, 91.0f);
    // 140 high plus the slack 2 of the first section.
    EXPECT_TRUE (sameBox (pa->bounds, { 12, 48, 136 + shareA, 142 }));
    EXPECT_TRUE (sameBox (pb->bounds, { 12 + 136 + shareA + 8, 48, 276 + extra - shareA, 142 }));
    // The last child ends exactly at the group's right edge, 12 + 696 = 708, so rounding leaves no
    // gap.
    EXPECT_FLOAT_EQ (pb->bounds.getRight(), 708.0f);
}

TEST (LayoutSolver, OnlyStretchingChildrenReceiveExtraWidth)
{
    auto a = makeSection ("a", "A", { makeRow (3, { item ("a") }) });
    auto b = makeSection ("b", "B", { makeRow (3, { item ("b") }) });
    auto c = makeSection ("c", "C", { makeRow (3, { item ("c") }) });
    b.stretch = true;
    auto wide = makeSection ("w", "W", { makeRow (0, { item ("w", 6) }) });

    const auto r = solve (specOf ({ makeGroup ({ a, b, c }), wide }));
    ASSERT_EQ (r.width, 720);
    // Non-stretching children keep their minimum width, 84 + 24 = 108. The height of 78 is 76 plus
    // the 2 of slack.
    EXPECT_TRUE (sameBox (r.findPanel ("a")->bounds, { 12, 48, 108, 76 + 2 }));
    // Three children of 108 plus two gaps of 8 take 340. Only b stretches, so it takes all of 696
    // - 340 = 356 more: x 12 + 108 + 8 = 128, width 464.
    EXPECT_TRUE (sameBox (r.findPanel ("b")->bounds, { 128, 48, 108 + 696 - 340, 78 }));
    // c starts after b and a gap: 128 + 464 + 8 = 600.
    EXPECT_TRUE (sameBox (r.findPanel ("c")->bounds, { 600, 48, 108, 78 }));
}

TEST (LayoutSolver, StackedGroupSharesExtraHeight)
{
    // The leaf is 36 + 104 + 90 = 230 high and the stack 76 + 8 + 76 = 160; with the slack 4 the
    // stack has 74 to share: floor (74 / 2 + 0.5) = 37 for the first child, the rest for the last.
    auto stack = makeGroup ({ makeSection ("s1", "S1", { makeRow (3, { item ("x") }) }),
                              makeSection ("s2", "S2", { makeRow (3, { item ("y") }) }) });
    stack.kind = 2;
    auto tall = makeSection ("t", "T", { makeRow (0, { item ("t0") }), makeRow (1, { item ("t1") }) });

    const auto r = solve (specOf ({ makeGroup ({ tall, stack }) }));
    // Removing the 86 fixed height leaves the height given to the group. It is 230 plus the slack
    // of 4 (316 -> 320), so 234.
    const float h = (float) r.height - 86.0f;
    const float extra = h - 160.0f;
    const auto* s1 = r.findPanel ("s1");
    const auto* s2 = r.findPanel ("s2");
    ASSERT_TRUE (s1 != nullptr && s2 != nullptr) << describe (r);
    // share1 = floor(74 / 2 + 0.5) = 37, and the second child gets the remaining 37.
    const float share1 = std::floor (extra / 2.0f + 0.5f);
    EXPECT_FLOAT_EQ (s1->bounds.getHeight(), 76 + share1);
    EXPECT_FLOAT_EQ (s2->bounds.getY(), 48 + 76 + share1 + 8);
    EXPECT_FLOAT_EQ (s2->bounds.getHeight(), 76 + extra - share1);
    EXPECT_FLOAT_EQ (s2->bounds.getBottom(), 48 + h);
    // In a stacked group both children take the group's full width.
    EXPECT_FLOAT_EQ (s1->bounds.getWidth(), s2->bounds.getWidth());
}

//==============================================================================
// Warnings.
struct WarningCase
{
    const char* name;
    Spec spec;
    juce::StringArray expected;
};

TEST (LayoutSolver, Warnings)
{
    // Builds two side-by-side leaves with rowsA and rowsB compact rows. Each compact row is 40
    // high, so the heights are 36 + 40 × rows.
    auto heights = [] (int rowsA, int rowsB)
    {
        std::vector<Row> a, b;
        for (int i = 0; i < rowsA; ++i)
            a.push_back (makeRow (3, { item ("a" + juce::String (i)) }));
        for (int i = 0; i < rowsB; ++i)
            b.push_back (makeRow (3, { item ("b" + juce::String (i)) }));
        return specOf ({ makeGroup ({ makeSection ("a", "A", a), makeSection ("b", "B", b) }) });
    };

    // Each work item is 400 wide, but the spec is only 224 - 24 = 200 wide inside the margins. The
    // fixed parts cannot fit.
    auto work = specOf ({ makeSection ("s", "S", { makeRow (3, { item ("x") }) }) });
    work.workHeight = 50;
    WorkItem big;
    big.name = "big";
    big.width = 400;
    work.workItems = { big };

    std::vector<WarningCase> cases {
        // 36 + 40 vs 36 + 80: 40 shorter, no warning.
        { "40 shorter", heights (1, 2), {} },
        // 36 + 40 vs 36 + 120: 80 shorter, and the short leaf has 86 of slack.
        { "80 shorter", heights (1, 3), { "Unbalanced band: a 76 of 156", "a: vertical slack >48" } },
        { "workspace too narrow", work, { "Workspace narrower than its fixed parts" } },
    };

    for (auto& c : cases)
    {
        const auto r = solve (c.spec);
        // Warnings are compared as a whole ordered list, so an extra or reordered warning fails
        // the case. The unbalanced message gives the leaf's id, its own height and the height of
        // the band it sits in.
        EXPECT_EQ (r.warnings, c.expected) << c.name << "\n" << describe (r);
    }
}

TEST (LayoutSolver, UnbalancedThresholdIsFortyEightPixels)
{
    // Row heights are even, so the nearest cases around the threshold are 48 and 50 shorter.
    const auto compact = makeSection ("short", "Short", { makeRow (3, { item ("c") }) }); // 36 + 40
    // A strip cell adds 48 to the header, giving 124: 48 taller than the compact leaf beside it.
    const auto strip = makeSection ("strip", "Strip", { makeRow (3, { item ("s") }) }, "view"); // 84 + 40
    const auto medium = makeSection ("medium", "Medium", { makeRow (1, { item ("m") }) }); // 36 + 90

    // A 48 px difference must not trigger the unbalanced warning. Only that warning is checked,
    // because other warnings may appear.
    auto r = solve (specOf ({ makeGroup ({ strip, compact }) }));
    for (auto& w : r.warnings)
        EXPECT_FALSE (w.startsWith ("Unbalanced band: ")) << "48 shorter gives no warning: " << w;

    // 126 - 76 = 50, just over the threshold.
    r = solve (specOf ({ makeGroup ({ medium, compact }) }));
    ASSERT_FALSE (r.warnings.isEmpty()) << describe (r);
    EXPECT_EQ (r.warnings[0], "Unbalanced band: short 76 of 126");
}

TEST (LayoutSolver, VerticalSlackIsSpreadOverRows)
{
    // b is 36 + 40 = 76 high beside a 36 + 104 = 140 one: 64 of slack (> 48), spread over b's row.
    auto a = makeSection ("a", "A", { makeRow (0, { item ("a") }) });
    // The item has role 3, like the other 24-high buttons, so it is centred in the 40 px compact
    // row.
    auto b = makeSection ("b", "B", { makeRow (3, { item ("b", 1, 3) }) });
    const auto r = solve (specOf ({ makeGroup ({ a, b }) }));

    EXPECT_TRUE (r.warnings.contains ("b: vertical slack >48")) << describe (r);
    // The panel's extra height over its 76 minimum. It includes the 64 height difference plus any
    // editor slack.
    const float slack = r.findPanel ("b")->bounds.getHeight() - 76.0f;
    EXPECT_GT (slack, 48.0f);
    // The row starts at 48 + 24 + slack / 2; the button is centred in its 40-px row.
    EXPECT_TRUE (hasCell (r, "b", { r.findCell ("b")->x, 48 + 24 + slack / 2 + 8, r.findCell ("b")->width, 24 }));
}

//==============================================================================
TEST (LayoutSolver, StripItemsAreSizedAndPushTheSectionsDown)
{
    // Four large knobs give content of 4 × 112 + 24 = 472. That beats the strip's 268, so the
    // content decides the editor width.
    auto spec = specOf ({ makeSection ("s", "S", { makeRow (0, { item ("k", 4) }) }) });
    // Kinds 3, 1, 11 and 7 are used. An item's kind becomes its cell's role (3 and 7 below), and
    // kind 11 is a spacer that makes no cell.
    spec.stripItems = { stripItem ("shared", 3, 0, 80), stripItem ("fixed", 1, 120), stripItem ("gap", 11, 10),
                        stripItem ("badge", 7, 30) };

    const auto r = solve (spec);
    // sourceWidth = ceil (16 + 12 + 80 + 120 + 10 + 30) = 268; content 472 wide decides: 496.
    EXPECT_EQ (r.width, 496);
    // The strip cell "$source" spans the content width, 40 high, at the content's top.
    EXPECT_TRUE (hasCell (r, "$source", { 12, 48, 472, 40 }));

    // Three 4 px gaps between the four items (12) plus the fixed widths: 120 + 10 + 30.
    const float fixedTotal = 12 + 120 + 10 + 30;
    // The shared item takes what is left of the 472 strip width after 8 px padding on each side
    // and the fixed total: 496 - 24 - 16 - 172 = 284.
    const float sharedWidth = 496 - 24 - 16 - fixedTotal;
    EXPECT_TRUE (hasCell (r, "shared", { 20, 56, sharedWidth, 24 }));
    EXPECT_EQ (r.findCell ("shared")->role, 3);
    EXPECT_TRUE (hasCell (r, "fixed", { 20 + sharedWidth + 4, 56, 120, 24 }));
    EXPECT_EQ (r.findCell ("gap"), nullptr) << "a spacer makes no cell";
    // The badge comes after the fixed item, a gap of 4, the 10 px spacer and another gap of 4 (124
    // + 14). It is 16 high, centred in the 24 px line: 56 + 4 = 60.
    EXPECT_TRUE (hasCell (r, "badge", { 20 + sharedWidth + 4 + 124 + 14, 60, 30, 16 }));
    EXPECT_EQ (r.findCell ("badge")->role, 7);

    // Sections start below the strip and an 8 px gap: 48 + 40 + 8 = 96.
    EXPECT_FLOAT_EQ (r.panels[0].bounds.getY(), 96.0f);
    // The strip cell is not listed among the panel's cells.
    EXPECT_FALSE (r.panels[0].cells.contains ("$source"));
}

TEST (LayoutSolver, StripSourceWidthFromItems)
{
    Spec spec;
    spec.stripItems = { stripItem ("a", 0, 0, 80), stripItem ("b", 0, 120) };
    spec.sections = { makeSection ("s", "S", { makeRow (3, { item ("x") }) }) };

    const auto r = solve (spec);
    // 220 + 24 = 244 -> 248; the section starts 48 lower than without a strip.
    EXPECT_EQ (r.width, 248);
    // Strip items alone decide the width here. The one compact section is only 108 wide.
    EXPECT_FLOAT_EQ (r.findPanel ("s")->bounds.getY(), 96.0f);
}

TEST (LayoutSolver, WorkAreaItemsAndSubCells)
{
    // Five large knobs give a content width of 5 × 112 + 24 = 584.
    auto spec = specOf ({ makeSection ("s", "S", { makeRow (0, { item ("k", 5) }) }) });
    spec.workHeight = 100;
    WorkItem square, fixed, shared;
    square.name = "sq";
    square.square = true;
    fixed.name = "fx";
    fixed.width = 150;
    shared.name = "list";
    shared.count = 3;
    spec.workItems = { square, fixed, shared };

    const auto r = solve (spec);
    // Content 584 + 24 -> 608; T = 140 + 86 + 108 = 334 -> 336, slack 2 goes to the work area.
    ASSERT_EQ (r.width, 608);
    ASSERT_EQ (r.height, 336);
    // The work area's 100 plus the 2 of slack.
    const float h = 102;
    EXPECT_TRUE (hasCell (r, "$work", { 12, 48, 584, h }));
    // A square item is as wide as the work area is high.
    EXPECT_TRUE (hasCell (r, "sq", { 12, 48, h, h }));
    EXPECT_TRUE (hasCell (r, "fx", { 12 + h + 8, 48, 150, h }));
    // What is left after the square (102), the fixed item (150) and two 8 px gaps (16) goes to the
    // shared item: 316.
    const float sharedWidth = 584 - (16 + h + 150);
    EXPECT_TRUE (hasCell (r, "list", { 12 + h + 8 + 158, 48, sharedWidth, h }));

    // count 3 splits the shared item into three stacked sub-cells "list/0" to "list/2". Each is
    // (102 - 8) / 3 high, with 4 px between them.
    const float sub = (h - 8) / 3;
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE (hasCell (r, "list/" + juce::String (j), { 12 + h + 166, 48 + (sub + 4) * (float) j, sharedWidth, sub }));

    EXPECT_EQ (r.findCell ("list/1")->role, 4);
    // The sections start below the work area and do not take the slack.
    EXPECT_TRUE (sameBox (r.panels[0].bounds, { 12, 48 + h + 8, 584, 140 }));
    EXPECT_TRUE (r.warnings.isEmpty()) << describe (r);
}

//==============================================================================
TEST (LayoutSolver, SectionHeaderBadgesAndButtons)
{
    auto s = makeSection ("s", "S", { makeRow (0, { item ("k", 4) }) });
    s.badges = Badges { "tags", { "AB", "C" } };
    HeaderButton plain, toggle;
    plain.cell = "plain";
    plain.text = "Reset";
    toggle.cell = "toggle";
    toggle.text = "On";
    toggle.toggle = true;
    s.headerButtons = { plain, toggle };

    const auto r = solve (specOf ({ s }));
    // The panel's inner right edge: the panel starts at 12, is width - 24 wide, and has 12 of
    // padding.
    const float right = 12 + (float) r.width - 24 - 12;

    EXPECT_TRUE (hasCell (r, "s$dice", { right - 18, 51, 18, 18 }));

    // Each badge is its text width plus 24, at least 16. The badge cell covers the badges side by
    // side.
    const float badges = std::max (headerTextWidth ("AB") + 24, 16.0f) + std::max (headerTextWidth ("C") + 24, 16.0f);
    // Header items pack leftward from the dice cell with a 4 px gap: 18 + 4 = 22. Each following
    // item is separated by 3 px.
    float r2 = right - 22;
    // A tolerance of 0.01 allows for small float differences in the font-measured widths.
    EXPECT_TRUE (hasCell (r, "tags", { r2 - badges, 51, badges, 20 }, 0.01f));
    EXPECT_EQ (r.findCell ("tags")->role, 9);
    r2 -= badges + 3;

    // From the last button to the first.
    const float wToggle = headerTextWidth ("On") + 14;
    EXPECT_TRUE (hasCell (r, "toggle", { r2 - wToggle, 51, wToggle, 20 }, 0.01f));
    EXPECT_EQ (r.findCell ("toggle")->role, 9);
    r2 -= wToggle + 3;
    const float wPlain = headerTextWidth ("Reset") + 14;
    EXPECT_TRUE (hasCell (r, "plain", { r2 - wPlain, 51, wPlain, 20 }, 0.01f));
    EXPECT_EQ (r.findCell ("plain")->role, 3);

    EXPECT_GT (wPlain, 20.0f) << "text widths come from the real font";
    // The row's cells come first. The header cells follow from right to left: badges, then buttons
    // from last to first.
    EXPECT_EQ (r.panels[0].cells, juce::StringArray ({ "k", "tags", "toggle", "plain" }));
}

TEST (LayoutSolver, QueriesTakeTheFirstCellOfAName)
{
    // A row item reuses the name "$source". Turning the strip on through sourceWidth makes two
    // cells of that name.
    auto spec = specOf ({ makeSection ("s", "S", { makeRow (3, { item ("$source"), item ("x") }) }) });
    spec.sourceWidth = 100;
    const auto r = solve (spec);
    // The strip's own "$source" comes first.
    EXPECT_TRUE (hasCell (r, "$source", { 12, 48, (float) r.width - 24, 40 }));
}
