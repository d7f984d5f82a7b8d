// The product editor's own description, solved.

#include "LayoutTestHelpers.h"

#include "product/editor/EditorLayout.h"

using namespace layouttest;

namespace
{

// Each test gets a fresh solve of the product editor's layout and a text description of it; every
// test hands the description to SCOPED_TRACE, so any failure also prints the whole solved layout.
class ProductLayout : public ::testing::Test
{
protected:
    // Members initialise in declaration order, so r is solved before describe reads it; declaring
    // dump first would describe an empty Result.
    Result r = solve (halvane::makeEditorLayout());
    juce::String dump = describe (r);
};

// Every cell that the product editor (or its layout-driven base, for "mix" and "output") fills,
// with the panel it belongs to.
std::vector<std::pair<juce::String, juce::String>> filledCells()
{
    // Builds 42 (cell, panel) pairs: nine base_ cells, three keys times three suffixes, nine
    // select cells, eight mod cells and seven single cells. The -badge cells are not listed, so
    // the containment and overlap tests skip them.
    std::vector<std::pair<juce::String, juce::String>> cells;
    for (int j = 0; j < 9; ++j)
        cells.push_back ({ "base_" + juce::String (j), "bands" });
    for (auto key : { "lo", "mid", "hi" })
        for (auto suffix : { "-state", "-dice", "-reset" })
            cells.push_back ({ juce::String (key) + suffix, "bands" });
    for (int j = 0; j < 9; ++j)
        cells.push_back ({ "select" + juce::String (j), "matrix" });
    for (auto m : { "m_rate", "m_depth", "m_phase", "m_att", "m_rel", "m_sync", "m_shape", "m_div" })
        cells.push_back ({ m, "mod" });
    cells.push_back ({ "stereo-tools", "stereo" });
    cells.push_back ({ "spectrum", "bands" });
    cells.push_back ({ "mod-preview", "mod" });
    cells.push_back ({ "field", "stereo" });
    cells.push_back ({ "meter", "output-section" });
    cells.push_back ({ "mix", "output-section" });
    cells.push_back ({ "output", "output-section" });
    return cells;
}

} // namespace

TEST_F (ProductLayout, DesignSizeAndNoWarnings)
{
    SCOPED_TRACE (dump);
    EXPECT_EQ (r.width, 840);
    EXPECT_EQ (r.height, 560);
    EXPECT_TRUE (r.warnings.isEmpty());
}

TEST_F (ProductLayout, PanelsInSolvingOrder)
{
    SCOPED_TRACE (dump);

    struct Expected
    {
        const char* id;
        const char* title;
        Box bounds;
    };

    // Panels are matched by index, so this order is the order the solver must return them in.
    // Titles are written as UTF-8 bytes and turned into juce::String before comparing.
    const Expected expected[] {
        { "bands", "Bands", { 12, 48, 531, 292 } },
        { "mod", "Mod \xc2\xb7 M \xe2\x86\x92 Width", { 551, 48, 277, 292 } },
        { "matrix", "Mod Matrix", { 12, 348, 416, 174 } },
        { "stereo", "Stereo", { 436, 348, 192, 174 } },
        { "output-section", "Output", { 636, 348, 192, 174 } },
    };

    // Asserted first so the loop below never indexes past expected.
    ASSERT_EQ (r.panels.size(), std::size (expected));
    for (size_t i = 0; i < r.panels.size(); ++i)
    {
        EXPECT_EQ (r.panels[i].id, expected[i].id);
        EXPECT_EQ (r.panels[i].title, juce::String (juce::CharPointer_UTF8 (expected[i].title)));
        EXPECT_TRUE (sameBox (r.panels[i].bounds, expected[i].bounds)) << expected[i].id;
        EXPECT_EQ (r.panels[i].diceCell, juce::String (expected[i].id) + "$dice");
    }
}

TEST_F (ProductLayout, EveryFilledCellExistsInItsPanel)
{
    SCOPED_TRACE (dump);

    for (auto& [name, panelID] : filledCells())
    {
        // An ASSERT ends the test at the first missing cell or panel, so later names in the list
        // go unchecked.
        const auto* cell = r.findCell (name);
        ASSERT_NE (cell, nullptr) << name;
        const auto* panel = r.findPanel (panelID);
        ASSERT_NE (panel, nullptr) << panelID;
        EXPECT_TRUE (panel->cells.contains (name)) << name << " in " << panelID;
        EXPECT_TRUE (panel->bounds.contains (cell->bounds())) << name << " lies outside " << panelID;
        EXPECT_GT (cell->width, 0.0f) << name;
        EXPECT_GT (cell->height, 0.0f) << name;
    }
}

// j starts after i, so each unordered pair is checked once: 861 checks for 42 cells. Cells may
// share an edge: mix ends at x 732 where output begins, and that must not count as an
// intersection.
TEST_F (ProductLayout, FilledCellsDoNotOverlap)
{
    SCOPED_TRACE (dump);
    const auto cells = filledCells();

    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = i + 1; j < cells.size(); ++j)
        {
            const auto a = r.findCell (cells[i].first)->bounds();
            const auto b = r.findCell (cells[j].first)->bounds();
            EXPECT_FALSE (a.intersects (b)) << cells[i].first << " overlaps " << cells[j].first;
        }
}

TEST_F (ProductLayout, KnownCellsAndRoles)
{
    SCOPED_TRACE (dump);
    EXPECT_TRUE (hasCell (r, "mix", { 648, 420, 84, 90 }));
    EXPECT_TRUE (hasCell (r, "output", { 732, 420, 84, 90 }));
    // The panel's dice cell sits inside the bands panel's top-right: 513 + 18 = 531, which is 12
    // in from the panel's right edge at 12 + 531 = 543.
    EXPECT_TRUE (hasCell (r, "bands$dice", { 513, 51, 18, 18 }));
    EXPECT_TRUE (hasCell (r, "lo-badge", { 28, 122, 117, 16 }));
    EXPECT_TRUE (hasCell (r, "lo-dice", { 147, 120, 20, 20 }));
    EXPECT_TRUE (hasCell (r, "lo-reset", { 169, 120, 20, 20 }));
    EXPECT_TRUE (hasCell (r, "spectrum", { 24, 72, 507, 48 }));
    EXPECT_TRUE (hasCell (r, "meter", { 648, 372, 168, 48 }));

    struct RoleCase
    {
        const char* cell;
        int role, rowKind, colour;
    };
    // The colour column follows the lane: lo and base_0 are 0, base_4 is 1, hi and base_8 are 2.
    // Cells outside a lane carry -1.
    const RoleCase roles[] {
        { "base_0", 0, 1, 0 }, { "base_4", 0, 1, 1 }, { "base_8", 0, 1, 2 },
        { "lo-state", 6, 1, 0 }, { "hi-state", 6, 1, 2 },
        { "lo-dice", 3, 3, -1 }, { "mid-badge", 7, 3, -1 },
        { "m_rate", 0, 1, -1 }, { "m_att", 0, 2, -1 }, { "m_sync", 2, 2, -1 },
        { "m_shape", 1, 3, -1 }, { "m_div", 1, 3, -1 },
        { "select4", 3, 3, -1 }, { "stereo-tools", 12, 1, -1 },
        { "mix", 0, 1, -1 }, { "spectrum", 4, 3, -1 },
    };
    for (auto& c : roles)
    {
        const auto* cell = r.findCell (c.cell);
        ASSERT_NE (cell, nullptr) << c.cell;
        EXPECT_EQ (cell->role, c.role) << c.cell;
        EXPECT_EQ (cell->rowKind, c.rowKind) << c.cell;
        EXPECT_EQ (cell->colour, c.colour) << c.cell;
    }

    ASSERT_EQ (r.laneHeaders.size(), 3u);
    EXPECT_EQ (r.laneHeaders[0].text, "L");
    EXPECT_EQ (r.laneHeaders[1].text, "M");
    EXPECT_EQ (r.laneHeaders[2].text, "H");
    EXPECT_EQ (r.laneHeaders[2].colour, 2);
    EXPECT_TRUE (r.captions.empty());
}

TEST_F (ProductLayout, MatrixButtonsShareTheirRowsAndStackInOrder)
{
    SCOPED_TRACE (dump);
    // The stretched matrix panel is 416 wide: each compact row of three spans 392.
    for (int row = 0; row < 3; ++row)
    {
        // Cells of a row are select(3·row) to select(3·row + 2). The first starts at 28, 16 in
        // from the panel's x of 12; the last ends at 412, 16 in from the panel's right edge at
        // 428.
        const auto* first = r.findCell ("select" + juce::String (row * 3));
        const auto* last = r.findCell ("select" + juce::String (row * 3 + 2));
        ASSERT_TRUE (first != nullptr && last != nullptr);
        EXPECT_FLOAT_EQ (first->x, 28.0f);
        EXPECT_FLOAT_EQ (last->x + last->width, 412.0f);
        EXPECT_FLOAT_EQ (first->y, last->y);
        // Row tops step by 46, written as 40 plus 6.
        if (row > 0)
            EXPECT_FLOAT_EQ (first->y - r.findCell ("select" + juce::String (row * 3 - 3))->y, 40.0f + 6.0f);
    }
}

TEST_F (ProductLayout, BandSeparatorsAtScaleOne)
{
    SCOPED_TRACE (dump);
    // Each separator comes back as a pair of 1-unit-wide boxes side by side: at scale 1 the first
    // pair is at x 192.5 and 193.5.
    const auto lines = r.laneSeparators (1.0f);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_TRUE (sameBox (lines[0].first, { 192.5f, 152, 1, 166 }));
    EXPECT_TRUE (sameBox (lines[0].second, { 193.5f, 152, 1, 166 }));
    EXPECT_TRUE (sameBox (lines[1].first, { 361.5f, 152, 1, 166 }));
    EXPECT_TRUE (sameBox (lines[1].second, { 362.5f, 152, 1, 166 }));

    // At scale 2 the line sits on a whole pixel and keeps 1.5 device pixels of width.
    const auto twice = r.laneSeparators (2.0f);
    ASSERT_EQ (twice.size(), 2u);
    // Scale 2 doubles the position and length: 192.5 × 2 = 385, 152 × 2 = 304, 166 × 2 = 332. The
    // width stays 1.5 rather than doubling to 2.
    EXPECT_TRUE (sameBox (twice[0].first, { 385, 304, 1.5f, 332 }));
}
