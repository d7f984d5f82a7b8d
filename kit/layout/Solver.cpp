/*
 * Computes a layout from a Spec: it measures the section tree for minimum sizes, picks a design
 * size rounded up to multiples of 8, then places the source strip, the work area and the sections
 * top to bottom into a Result. A section must be measured before solveSection gets it;
 * solveSection shares the extra room among children and ends in solveLeaf, which makes one panel
 * with its cells, lane headers and captions. Rows go through placeRow, whose heights and unit
 * widths come from the knob geometry of the row's kind or size class. Cells and panels are
 * appended to the result in placement order, and neighbouring sections keep an 8-unit gap.
 */
#include "Layout.h"

#include "../KnobPainter.h"
#include "../Theme.h"

#include <cmath>

namespace vx::layout
{

namespace
{
    // The knob size class whose geometry a row kind or a row's size class takes: large and
    // small their own, everything else (the compact row among them) the medium class.
    KnobGeometry knobClassGeometry (int kindOrClass)
    {
        return knobGeometry (kindOrClass == knobLarge || kindOrClass == knobSmall ? kindOrClass : knobMedium);
    }

    // Width of a header text laid out on one line, whitespace included.
    float headerTextWidth (const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (vx::archivoFont (10.5f), text, 0.0f, 0.0f);
        // Measured at 10.5 units with no scale, so the width is in design units.
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    float rowWidth (const Row& row)
    {
        int units = 0;
        for (auto& item : row.items)
            units += item.span;
        // Width counts spans, not items: two items spanning 1 and 2 take three units of the row's
        // size class.
        return (float) units * unitWidth (row.sizeClass);
    }

    // A rough title width from character classes: weight 0.66 for capitals and digits, 0.3 for
    // narrow marks and 0.54 for the rest, times 13 units and 8 percent more, plus fixed room for
    // the header's left and right parts. E.g. title EQ, neither side wide: 120 + 40 + 62 + 1.32 *
    // 13 * 1.08, about 240.5.
    float headerEstimate (const Spec& spec)
    {
        float e = 0.0f;
        const juce::String upper = spec.title.toUpperCase();
        for (auto p = upper.getCharPointer(); ! p.isEmpty();)
        {
            const juce::juce_wchar c = p.getAndAdvance();
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                e += 0.66f;
            else if (juce::String (" il.,:;'|!").containsChar (c))
                e += 0.3f;
            else
                e += 0.54f;
        }
        return (spec.wideLeft ? 198.0f : 120.0f) + (spec.wideRight ? 190.0f : 40.0f) + 62.0f + e * 13.0f * 1.08f;
    }

    void addCell (Result& result, juce::String name, juce::Rectangle<float> r, int rowKind, int role, int colour)
    {
        Cell cell;
        cell.name = std::move (name);
        cell.x = r.getX();
        cell.y = r.getY();
        cell.width = r.getWidth();
        cell.height = r.getHeight();
        cell.rowKind = rowKind;
        cell.role = role;
        cell.colour = colour;
        result.cells.push_back (std::move (cell));
    }

    void solveLeaf (Result& result, const Section& section, juce::Rectangle<float> area)
    {
        const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        // Index of this panel's first cell, used at the end to list the panel's cells.
        const auto firstCell = result.cells.size();

        Panel panel;
        panel.id = section.id;
        panel.title = section.title;
        panel.bounds = area;
        // The panel goes in before its cells and is updated again through panelIndex once the
        // header is placed.
        result.panels.push_back (panel);
        const auto panelIndex = result.panels.size() - 1;

        // Vertical room beyond the section's measured minimum; more than 48 units adds a warning,
        // and any positive amount is shared evenly between rows, each row sitting in the middle of
        // its share.
        const float slack = h - section.minHeight;
        if (slack > 48.01f)
            result.warnings.add (section.id + ": vertical slack >" + juce::String (48));

        const bool hasLanes = ! section.lanes.empty();
        // With lanes the row count comes from the first lane, as in measure.
        const auto rowCount = hasLanes ? section.lanes.front().rows.size() : section.rows.size();
        const float perRow = rowCount > 0 ? std::max (slack, 0.0f) / (float) rowCount : 0.0f;

        // Contents start below the 24-unit title band.
        float freeY = y + 24.0f;

        if (section.stripCell.isNotEmpty())
        {
            addCell (result, section.stripCell, { x + 12.0f, freeY, w - 24.0f, 48.0f }, 3, roles::area, -1);
            freeY += 48.0f;
        }

        if (! hasLanes)
        {
            for (auto& row : section.rows)
            {
                placeRow (result, row, x + 12.0f, freeY + perRow / 2.0f, w - 24.0f, false, -1);
                freeY += rowHeight (row.kind, false) + perRow;
            }
        }
        else
        {
            // Lanes split the inner width equally, whatever their own rows need.
            const float laneWidth = (w - 24.0f) / (float) section.lanes.size();

            for (size_t j = 0; j < section.lanes.size(); ++j)
            {
                const auto& lane = section.lanes[j];
                const float lx = x + 12.0f + (float) j * laneWidth;
                // A negative lane colour takes the lane's index instead.
                const int colour = lane.colour < 0 ? (int) j : lane.colour;

                float buttonsWidth = 0.0f;
                for (auto& b : lane.headerButtons)
                    buttonsWidth += (float) b.width + 2.0f;

                // The badge fills the lane less 4 units at each side and its buttons' room, 16
                // tall inside a 20-unit band above the rows.
                const juce::Rectangle<float> badge { lx + 4.0f, freeY + 2.0f, laneWidth - 8.0f - buttonsWidth, 16.0f };
                addCell (result, lane.badgeCell, badge, 3, roles::laneBadge, -1);

                LaneHeader header;
                header.id = lane.badgeCell;
                header.text = lane.badgeText;
                header.x = badge.getX();
                header.y = badge.getY();
                header.width = badge.getWidth();
                header.height = badge.getHeight();
                header.colour = colour;
                header.rounded = lane.rounded;
                result.laneHeaders.push_back (std::move (header));

                // Lane buttons are squares of their own width, laid left to right at the lane's
                // right end with 2-unit steps and centred in the 20-unit band.
                float bx = lx + laneWidth - 2.0f - buttonsWidth;
                for (auto& b : lane.headerButtons)
                {
                    const float side = (float) b.width;
                    addCell (result, b.cell, { bx, freeY + (20.0f - side) / 2.0f, side, side }, 3, roles::button, -1);
                    bx += side + 2.0f;
                }

                float ry = freeY + 20.0f;
                for (auto& row : lane.rows)
                {
                    placeRow (result, row, lx, ry + perRow / 2.0f, laneWidth, true, colour);
                    ry += rowHeight (row.kind, true) + perRow;
                }
            }
        }

        // The header, from the right edge leftwards: dice, badges, header buttons.
        float r = x + w - 12.0f;
        juce::String diceCell;
        size_t diceIndex = result.cells.size() + 1; // none

        // The dice button, an 18-unit square 3 units below the top, takes the rightmost 22 units,
        // the room titleArea leaves out.
        if (section.dice)
        {
            diceCell = section.id + "$dice";
            diceIndex = result.cells.size();
            addCell (result, diceCell, { r - 18.0f, y + 3.0f, 18.0f, 18.0f }, 3, roles::button, -1);
            r -= 22.0f;
        }

        if (section.badges.has_value())
        {
            float total = 0.0f;
            // Each badge text takes its width plus 24, at least 16; all badges share one cell.
            for (auto& text : section.badges->texts)
                total += std::max (headerTextWidth (text) + 24.0f, 16.0f);

            addCell (result, section.badges->cell, { r - total, y + 3.0f, total, 20.0f }, 3, roles::headerPill, -1);
            r -= total + 3.0f;
        }

        // Header buttons are walked from the last, so that the list keeps its order left to right
        // as r moves leftwards.
        for (auto it = section.headerButtons.rbegin(); it != section.headerButtons.rend(); ++it)
        {
            const float bw = headerTextWidth (it->text) + 14.0f;
            addCell (result, it->cell, { r - bw, y + 3.0f, bw, 20.0f }, 3,
                     it->toggle ? roles::headerPill : roles::button, -1);
            r -= bw + 3.0f;
        }

        auto& solvedPanel = result.panels[panelIndex];
        solvedPanel.diceCell = diceCell;

        for (auto i = firstCell; i < result.cells.size(); ++i)
            if (i != diceIndex)
                solvedPanel.cells.add (result.cells[i].name);
    }
} // namespace

//==============================================================================
float rowHeight (int rowKind, bool inLane)
{
    // A small row inside a lane is 60 units tall; large, medium and small rows otherwise take
    // their knob geometry's cell height; every other kind is 40.
    if (rowKind == rowKinds::small && inLane)
        return 60.0f;
    if (rowKind == rowKinds::large || rowKind == rowKinds::medium || rowKind == rowKinds::small)
        return knobGeometry (rowKind).cellHeight;
    return 40.0f;
}

float unitWidth (int sizeClass)
{
    return knobClassGeometry (sizeClass).cellWidth;
}

// True when the section or any of its descendants asks to stretch.
bool stretches (const Section& section)
{
    if (section.stretch)
        return true;

    for (auto& child : section.children)
        if (stretches (child))
            return true;

    return false;
}

void measure (Section& section)
{
    // Kind 1 lays children side by side and kind 2 stacks them, both with 8-unit gaps; any other
    // kind is measured as a leaf.
    if (section.kind == 1 || section.kind == 2)
    {
        const auto n = section.children.size();
        const float gaps = 8.0f * (float) (n > 0 ? n - 1 : 0);
        float sumWidth = 0.0f, sumHeight = 0.0f, maxWidth = 0.0f, maxHeight = 0.0f;

        for (auto& child : section.children)
        {
            measure (child);
            sumWidth += child.minWidth;
            sumHeight += child.minHeight;
            maxWidth = std::max (maxWidth, child.minWidth);
            maxHeight = std::max (maxHeight, child.minHeight);
        }

        if (n == 0)
        {
            section.minWidth = section.minHeight = 0.0f;
        }
        else if (section.kind == 1)
        {
            section.minWidth = sumWidth + gaps;
            section.minHeight = maxHeight;
        }
        else
        {
            section.minWidth = maxWidth;
            section.minHeight = sumHeight + gaps;
        }
        return;
    }

    // Header room: 36 units, or 84 with the 48-unit strip under the title.
    const float header = section.stripCell.isNotEmpty() ? 84.0f : 36.0f;
    float w = 0.0f, h = 0.0f;

    if (section.lanes.empty())
    {
        h = header;
        for (auto& row : section.rows)
        {
            w = std::max (w, rowWidth (row));
            h += rowHeight (row.kind, false);
        }
    }
    else
    {
        // Every lane gets the width of the widest row in any lane, while the height counts only
        // the first lane's rows plus the 20-unit badge band.
        for (auto& lane : section.lanes)
            for (auto& row : lane.rows)
                w = std::max (w, rowWidth (row));

        w *= (float) section.lanes.size();

        h = header + 20.0f;
        for (auto& row : section.lanes.front().rows)
            h += rowHeight (row.kind, true);
    }

    // Twelve units of margin at each side, matching solveLeaf.
    section.minWidth = w + 24.0f;
    section.minHeight = h;
}

void placeRow (Result& result, const Row& row, float x, float y, float width, bool inLane, int colour)
{
    int units = 0;
    for (auto& item : row.items)
        units += item.span;

    const float u = unitWidth (row.sizeClass);
    // spare is what the row leaves of the given width; compact rows (kind 3) share it among items
    // by span, other rows are centred in it. E.g. width 300, unit 60, spans 1 and 2: spare 120;
    // compact widths 100 and 200, otherwise 60 and 120 starting 60 units in.
    const float spare = width - u * (float) units;
    const bool compact = row.kind == 3;

    if (! compact)
        x += spare / 2.0f;

    const float k = rowHeight (row.kind, inLane);
    // Height follows the row's kind and inLane, and the knob line positions follow the kind's
    // geometry class, not sizeClass.
    const auto line = knobClassGeometry (row.kind);

    for (auto& item : row.items)
    {
        const float span = (float) item.span;
        // A row whose spans add up to nothing has no spare to share.
        const float iw = compact ? span * u + (units != 0 ? span * spare / (float) units : 0.0f)
                                 : span * u;

        juce::Rectangle<float> cell { x, y, iw, k };

        // Anything but a knob or view is an inset control: 4 units in at each side, 26 tall when
        // boxed and 24 otherwise, centred in the row.
        if (item.role != roles::knob && item.role != roles::view)
        {
            const float c = item.role == roles::boxed ? 26.0f : 24.0f;
            cell = { x + 4.0f, y + (k - c) / 2.0f, iw - 8.0f, c };
        }

        // Knob-aligned cells other than knobs centre on the middle of the knob in the row's
        // geometry.
        if (item.knobAligned && item.role != roles::knob)
            cell.setY (y + line.knobTop + line.knobSize / 2.0f - cell.getHeight() / 2.0f);

        if (item.caption.isNotEmpty())
        {
            // Without knob alignment a captioned cell moves to the row's bottom, leaving room for
            // the 14-unit caption above it.
            if (! item.knobAligned)
                cell.setY (y + k - cell.getHeight());

            float top = cell.getY() - 14.0f;
            // A knob-aligned caption that would start above the row goes to the geometry's label
            // line instead.
            if (item.knobAligned && top < y)
                top = y + line.labelTop;

            Caption caption;
            caption.text = item.caption;
            caption.x = x;
            caption.y = top;
            caption.width = iw;
            caption.height = 14.0f;
            result.captions.push_back (std::move (caption));
        }

        // The cell records the row's kind, not its size class, and the lane colour, which is -1
        // outside lanes.
        addCell (result, item.id, cell, row.kind, item.role, colour);
        x += iw;
    }
}

void solveSection (Result& result, const Section& section, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (section.kind == 2)
    {
        const float extra = h - section.minHeight;
        const auto n = section.children.size();
        float given = 0.0f, cy = y;

        for (size_t i = 0; i < n; ++i)
        {
            const auto& child = section.children[i];
            // Each stacked child gets the extra height rounded to whole units, and the last takes
            // what remains, so the shares add up exactly. E.g. 10 units over 3 children: 3, 3 and
            // 4.
            const float share = (i + 1 == n) ? extra - given : std::floor (extra / (float) n + 0.5f);
            given += share;

            const float childHeight = child.minHeight + share;
            solveSection (result, child, { x, cy, w, childHeight });
            // The next child starts after an 8-unit gap, the same gap measure counted.
            cy += childHeight + 8.0f;
        }
        return;
    }

    if (section.kind == 1)
    {
        // If any child stretches, only stretching children share the extra width; otherwise all of
        // them do.
        bool anyStretches = false;
        for (auto& child : section.children)
            anyStretches = anyStretches || stretches (child);

        std::vector<bool> eligible;
        float total = 0.0f;
        size_t lastEligible = section.children.size();

        for (size_t i = 0; i < section.children.size(); ++i)
        {
            const auto& child = section.children[i];
            const bool e = ! anyStretches || stretches (child);
            eligible.push_back (e);
            if (e)
            {
                total += child.minWidth;
                lastEligible = i;
            }
        }

        const float extra = w - section.minWidth;
        float given = 0.0f, cx = x;

        for (size_t i = 0; i < section.children.size(); ++i)
        {
            const auto& child = section.children[i];
            float share = 0.0f;

            if (eligible[i])
            {
                // Shares follow the children's minimum widths, rounded, and the last eligible
                // child takes the remainder. E.g. 100 extra over eligible widths 200 and 300: 40
                // and 60.
                if (i == lastEligible)
                    share = extra - given;
                else if (total > 0.0f)
                    share = (float) juce::roundToInt (extra * child.minWidth / total);

                given += share;
            }

            const float childWidth = child.minWidth + share;
            solveSection (result, child, { cx, y, childWidth, h });
            cx += childWidth + 8.0f;
        }
        return;
    }

    solveLeaf (result, section, area);
}

// Spec is taken by value, as sourceWidth is overwritten and the sections are measured in place.
Result solve (Spec spec)
{
    Result result;

    // 1. The strip's width from its items.
    if (! spec.stripItems.empty())
    {
        float sum = 0.0f;
        for (auto& item : spec.stripItems)
            sum += item.width > 0.0f ? item.width : (float) item.minWidth;

        // Eight units of padding at each side and 4 between items; an item's own width wins over
        // its minWidth.
        spec.sourceWidth = (int) std::ceil (16.0f + 4.0f * (float) (spec.stripItems.size() - 1) + sum);
    }

    // 2. Measure.
    float widest = 0.0f, totalHeight = 0.0f;
    for (auto& section : spec.sections)
    {
        measure (section);
        widest = std::max (widest, section.minWidth);
        totalHeight += section.minHeight;
    }

    // 3. Side-by-side children much shorter than their group.
    for (auto& section : spec.sections)
        if (section.kind == 1)
            for (auto& child : section.children)
                if (child.minHeight < section.minHeight - 48.0f)
                    result.warnings.add ("Unbalanced band: " + child.id + " " + juce::String ((double) child.minHeight)
                                         + " of " + juce::String ((double) section.minHeight));

    // 4.-6. Design size.
    const float header = headerEstimate (spec);
    const float contentWidth = std::max ({ header, widest + 24.0f, (float) spec.sourceWidth + 24.0f });
    // Width is the largest of the header estimate and the widest section or strip with margins,
    // rounded up to a multiple of 8, e.g. 401 becomes 408.
    result.width = 8 * (int) std::ceil (contentWidth / 8.0f);

    const auto sectionCount = (int) spec.sections.size();
    const float target = totalHeight + 86.0f + 8.0f * (float) std::max (sectionCount - 1, 0)
                       + (spec.sourceWidth != 0 ? 48.0f : 0.0f)
                       + (spec.workHeight != 0 ? (float) spec.workHeight + 8.0f : 0.0f);
    // Height is rounded up the same way; the slack, under 8 units, goes to the work area if there
    // is one, else to the first section.
    result.height = 8 * (int) std::ceil (target / 8.0f);
    const float slack = (float) result.height - target;

    const float designWidth = (float) result.width;
    float freeY = 48.0f;

    // 7. The strip under the header.
    if (spec.sourceWidth != 0)
    {
        // The source strip spans the width less margins, 40 tall at y 48; its items start 8 units
        // inside it and stand 4 apart.
        addCell (result, "$source", { 12.0f, 48.0f, designWidth - 24.0f, 40.0f }, 3, roles::area, -1);

        const auto count = (int) spec.stripItems.size();
        float fixed = 4.0f * (float) std::max (count - 1, 0);
        int sharing = 0;
        for (auto& item : spec.stripItems)
        {
            if (item.width > 0.0f)
                fixed += item.width;
            else
                ++sharing;
        }

        float x = 20.0f;
        for (auto& item : spec.stripItems)
        {
            // Items without a width share equally what is left; the max with 1 keeps the division
            // defined when every item has a width.
            const float w = item.width > 0.0f ? item.width
                                              : (designWidth - 24.0f - 16.0f - fixed) / (float) std::max (sharing, 1);
            const float h = item.kind == 7 ? 16.0f : 24.0f;

            // Kind 11 keeps its place in the row but gets no cell.
            if (item.kind != 11)
                addCell (result, item.name, { x, 48.0f + (40.0f - h) / 2.0f, w, h }, 3, item.kind, -1);

            x += w + 4.0f;
        }

        // Below the 40-unit strip and an 8-unit gap: 48 + 40 + 8.
        freeY = 96.0f;
    }

    // 8. The work area.
    if (spec.workHeight != 0)
    {
        const float h = (float) spec.workHeight + slack;
        const float y = freeY;
        addCell (result, "$work", { 12.0f, y, designWidth - 24.0f, h }, 3, roles::area, -1);

        const auto count = (int) spec.workItems.size();
        float fixed = 8.0f * (float) std::max (count - 1, 0);
        int sharing = 0;
        for (auto& item : spec.workItems)
        {
            if (item.square)
                fixed += h;
            else if (item.width > 0.0f)
                fixed += item.width;
            else
                ++sharing;
        }

        float x = 12.0f;
        for (auto& item : spec.workItems)
        {
            // Square items are as wide as the work area is tall; items with a width keep it; the
            // rest share what is left after the 8-unit gaps.
            const float w = item.square ? h
                          : item.width > 0.0f ? item.width
                                              : (designWidth - 24.0f - fixed) / (float) std::max (sharing, 1);

            addCell (result, item.name, { x, y, w, h }, 3, roles::area, -1);

            if (item.count >= 1)
            {
                // count sub-areas split the item's height with 4-unit gaps and are named after the
                // item with /0, /1 and so on. E.g. height 100, count 3: each (100 - 8) / 3, about
                // 30.7.
                const float sub = (h - 4.0f * (float) (item.count - 1)) / (float) item.count;
                for (int j = 0; j < item.count; ++j)
                    addCell (result, item.name + "/" + juce::String (j), { x, y + (sub + 4.0f) * (float) j, w, sub },
                             3, roles::area, -1);
            }

            x += w + 8.0f;
        }

        if (fixed > designWidth - 24.0f)
            result.warnings.add ("Workspace narrower than its fixed parts");

        freeY += h + 8.0f;
    }

    // 9. The sections, top to bottom.
    for (size_t i = 0; i < spec.sections.size(); ++i)
    {
        const auto& section = spec.sections[i];
        // Each section gets its minimum height; only the first takes the slack, and only when
        // there is no work area.
        const float h = section.minHeight + ((i == 0 && spec.workHeight == 0) ? slack : 0.0f);
        solveSection (result, section, { 12.0f, freeY, designWidth - 24.0f, h });
        freeY += h + 8.0f;
    }

    return result;
}

} // namespace vx::layout
