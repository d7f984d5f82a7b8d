/*
 * Turns a solved layout into screen work: it places components in their named cells, draws panel
 * cards, titles, lane separators, lane pills and captions, and dumps the whole result as text. The
 * result's cells, panels, lane headers and captions are stored in design units, and every method
 * takes a scale s that it multiplies in on the way out. Laid-out title and caption glyphs are kept
 * in the result's paintCache, which paint rebuilds when the scale, the number of panels or
 * captions, or a panel title changes. Lane separators come from one walk that laneSeparators and
 * paint share, so the lines reported and the lines drawn agree.
 */
#include "Layout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "../HelpBar.h"
#include "../Painters.h"
#include "../SharedCache.h"
#include "../Theme.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vx::layout
{

namespace
{
    // Looks at the component itself, then only at its direct children, so a slider nested two
    // levels down is not found.
    juce::Slider* firstSlider (juce::Component& component)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&component))
            return slider;

        for (auto* child : component.getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                return slider;

        return nullptr;
    }

    // Half-open test: a centre lying exactly on the right or bottom edge of area counts as
    // outside, so a rectangle centred on a border shared by two panels falls in only one of them.
    bool centreInside (juce::Rectangle<float> r, juce::Rectangle<float> area)
    {
        const auto c = r.getCentre();
        return c.x >= area.getX() && c.y >= area.getY() && c.x < area.getRight() && c.y < area.getBottom();
    }

    juce::String number (float v)
    {
        return juce::String ((double) v);
    }

    // The lane headers lying in a panel, visited in order of x (ties in list order) without
    // sorting a copy: the successor of a header is the next one in that order.
    const LaneHeader* nextInPanel (const Result& result, const Panel& panel, const LaneHeader* after)
    {
        const LaneHeader* best = nullptr;
        const auto before = [] (const LaneHeader* a, const LaneHeader* b)
        {
            // Address order breaks ties, and because the headers sit in one vector this is their
            // list order.
            return a->x < b->x || (a->x == b->x && a < b);
        };

        for (auto& header : result.laneHeaders)
        {
            if (! centreInside (header.bounds(), panel.bounds))
                continue;
            // Only headers strictly after the previous one in that order count, so each header is
            // visited once.
            if (after != nullptr && ! before (after, &header))
                continue;
            if (best == nullptr || before (&header, best))
                best = &header;
        }
        return best;
    }

    template <typename Visit>
    void forEachLaneSeparator (const Result& result, float s, Visit&& visit)
    {
        // When two lane headers share one rectangle, the later one's colour counts.
        const auto colourOf = [&result] (const LaneHeader& header)
        {
            int colour = header.colour;
            for (auto& other : result.laneHeaders)
                if (other.bounds() == header.bounds())
                    colour = other.colour;
            return colour;
        };

        for (auto& panel : result.panels)
        {
            // A lane's horizontal reach: its header joined with every cell of its colour whose
            // centre lies in this panel.
            const auto spanOf = [&result, &panel] (const LaneHeader& header, int colour)
            {
                auto span = header.bounds();
                for (auto& cell : result.cells)
                    if (cell.colour == colour && centreInside (cell.bounds(), panel.bounds))
                        span = span.getUnion (cell.bounds());
                return span;
            };

            const auto* a = nextInPanel (result, panel, nullptr);
            const auto* b = a != nullptr ? nextInPanel (result, panel, a) : nullptr;

            for (; b != nullptr; a = b, b = nextInPanel (result, panel, b))
            {
                // Only neighbours in x order whose header tops lie within one unit of each other
                // get a line; a header on another row still moves the walk on, so it breaks the
                // pair.
                if (std::abs (a->y - b->y) > 1.0f)
                    continue;

                const auto spanA = spanOf (*a, colourOf (*a));
                const auto spanB = spanOf (*b, colourOf (*b));

                // With a gap between the two lanes' spans the line sits in its middle, e.g. spans
                // ending at 200 and starting at 220 give 210; when the spans touch or overlap it
                // falls back to halfway between a's right edge and b's left edge.
                const float separator = spanB.getX() > spanA.getRight() ? (spanA.getRight() + spanB.getX()) / 2.0f
                                                                        : (a->x + a->width + b->x) / 2.0f;

                // Rounded in device pixels. Example s = 2, separator 100.3: X = round(200.6) =
                // 201, the dark line starts at 200 and the light one at 202, each max(1.5, 1) =
                // 1.5 wide.
                const float X = std::round (separator * s);
                // The lines run from 14 units below the lower edge of the right-hand header to 22
                // units above the panel's bottom.
                const float top = (b->y + b->height) * s + 14.0f * s;
                const float bottom = (panel.bounds.getBottom() - 22.0f) * s;
                const float lineWidth = std::max (0.75f * s, 1.0f);

                visit (juce::Rectangle<float> { X - s / 2.0f, top, lineWidth, bottom - top },
                       juce::Rectangle<float> { X + s / 2.0f, top, lineWidth, bottom - top });
            }
        }
    }

    // Answers of hasOwnGlyph, dropped with the kit's typefaces when JUCE shuts down (a typeface
    // made later may have the address of one released).
    struct KnownGlyphs
    {
        std::map<std::pair<juce::Typeface*, juce::juce_wchar>, bool> known;
    };

    // Whether the typeface draws the character itself rather than its missing-glyph box (the
    // outline of a code point no font holds). Answers are kept: message thread only.
    bool hasOwnGlyph (juce::Typeface& typeface, juce::juce_wchar c)
    {
        // Every ASCII character is taken as drawn by the typeface itself, with no outline lookup.
        if (c < 0x80)
            return true;

        auto& known = vx::SharedCache<KnownGlyphs>::get().known;
        const auto key = std::make_pair (&typeface, c);
        if (const auto found = known.find (key); found != known.end())
            return found->second;

        juce::Path glyph, missing;
        typeface.getOutlineForGlyph ((int) c, glyph);
        // The outline for a code point that no font holds is the typeface's missing-glyph outline;
        // equal path strings mean the character would be drawn as that box.
        typeface.getOutlineForGlyph (0x10fffd, missing);
        const bool own = glyph.toString() != missing.toString();
        // Both answers are stored, so a typeface and character pair is outlined only once while
        // the cache lives.
        known[key] = own;
        return own;
    }

    // Lays out a one-line text in the font, taking the characters the font lacks (the section
    // title font has no arrows) from Archivo Medium at the same height, on one baseline.
    float layOutWithFallback (juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font,
                              float x, float baseline)
    {
        // A font without a typeface pointer lays out every character in its own font.
        auto* typeface = font.getTypefacePtr().get();
        const auto fallback = vx::fontFromTypeface (vx::archivoMediumTypeface(), font.getHeight());
        const float start = x;

        // Splits the text into maximal runs whose characters are all present or all absent in the
        // typeface; each run is laid out in its font, and the pen moves on by that run's width, so
        // the runs join on one baseline.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto runStart = p;
            const bool own = typeface == nullptr || hasOwnGlyph (*typeface, *p);
            int length = 0;
            while (! p.isEmpty() && (typeface == nullptr || hasOwnGlyph (*typeface, *p)) == own)
            {
                ++p;
                ++length;
            }

            const juce::String run (runStart, (size_t) length);
            const auto& runFont = own ? font : fallback;
            glyphs.addLineOfText (runFont, run, x, baseline);
            x += runFont.getStringWidthFloat (run);
        }

        // The width advanced, measured from the starting x.
        return x - start;
    }

    // The title laid out in its area: the section title font, shrunk (down to 9 units) when the
    // text is wider than the area, vertically centred like Graphics::drawText with centredLeft.
    // What still does not fit is dropped, whole characters from the end, as drawText without
    // ellipsis drops them, so that a long title never runs on under the dice button.
    juce::GlyphArrangement layOutSectionTitle (const juce::String& text, juce::Rectangle<float> area, float s)
    {
        auto font = vx::sectionTitleFont (11.5f * s);
        juce::GlyphArrangement glyphs;
        // This first layout, at the origin, only measures the full width.
        const float width = layOutWithFallback (glyphs, text, font, 0.0f, 0.0f);

        // Font height shrinks in proportion to the overflow, with a floor of 9 units. E.g. s = 1,
        // area 100 wide, text 150 wide: 100 * 11.5 / 150 = 7.7, so 9 is used, and the text can
        // still be wider than the area.
        if (width > area.getWidth() && area.getWidth() > 0.0f)
            font = vx::sectionTitleFont (std::max (area.getWidth() * 11.5f * s / width, 9.0f * s));

        // The text box's top sits half the leftover height below the area's top; adding the ascent
        // gives the baseline.
        const float baseline = area.getY() + (area.getHeight() - font.getHeight()) / 2.0f + font.getAscent();
        glyphs.clear();
        layOutWithFallback (glyphs, text, font, area.getX(), baseline);

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            // The first glyph reaching past the right edge (0.01 of tolerance for rounding) is
            // removed together with every glyph after it.
            if (glyphs.getGlyph (i).getRight() > area.getRight() + 0.01f)
            {
                glyphs.removeRangeOfGlyphs (i, -1);
                break;
            }
        }
        return glyphs;
    }

    bool cacheIsCurrent (const Result& r, float s)
    {
        // Only the scale, the panel and caption counts and each panel's title are compared.
        const auto& cache = r.paintCache;
        if (cache.scale != s || cache.titles.size() != (int) r.panels.size()
            || cache.captionGlyphs.size() != r.captions.size())
            return false;

        for (size_t i = 0; i < r.panels.size(); ++i)
            if (cache.titles[(int) i] != r.panels[i].title)
                return false;

        return true;
    }

    void rebuildCache (const Result& r, float s)
    {
        // paintCache is changed here through a const Result, so it is a mutable member.
        auto& cache = r.paintCache;
        cache.scale = s;
        cache.titles.clear();
        cache.titleGlyphs.clear();
        cache.captionGlyphs.clear();

        for (auto& panel : r.panels)
        {
            cache.titles.add (panel.title);
            // Titles are laid out upper-cased, while cache.titles keeps the text as given, which
            // is what cacheIsCurrent compares against.
            cache.titleGlyphs.push_back (layOutSectionTitle (panel.title.toUpperCase(), r.titleArea (panel, s), s));
        }

        const auto captionFont = vx::archivoFont (12.0f * s);
        for (auto& caption : r.captions)
        {
            juce::GlyphArrangement glyphs;
            const auto area = caption.bounds() * s;
            // Each caption is cut to the width of its area without an ellipsis, then centred in
            // that area at scale s.
            glyphs.addCurtailedLineOfText (captionFont, caption.text, 0.0f, 0.0f, area.getWidth(), false);
            glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(),
                                  area.getHeight(), juce::Justification::centred);
            cache.captionGlyphs.push_back (std::move (glyphs));
        }

        cache.pillFont = vx::archivoFont (12.0f * s, true);
    }
} // namespace

//==============================================================================
Row makeRow (int kind, std::vector<Item> items)
{
    Row row;
    row.kind = kind;
    row.items = std::move (items);
    // Compact rows (kind 3) use size class 1; every other kind uses its own kind as the size
    // class.
    row.sizeClass = kind == 3 ? 1 : kind;
    return row;
}

Section makeSection (juce::String id, juce::String title, std::vector<Row> rows, juce::String stripCell)
{
    Section section;
    // Kind 0 is a leaf section, solved as one panel; makeGroup gives kind 1, whose children the
    // solver lays side by side.
    section.kind = 0;
    section.id = std::move (id);
    section.title = std::move (title);
    section.rows = std::move (rows);
    section.stripCell = std::move (stripCell);
    return section;
}

Section makeGroup (std::vector<Section> children)
{
    Section section;
    section.kind = 1;
    section.children = std::move (children);
    return section;
}

//==============================================================================
const Cell* Result::findCell (const juce::String& name) const
{
    // The first cell of that name wins; later cells with the same name are never returned.
    // findPanel below does the same for ids.
    for (auto& cell : cells)
        if (cell.name == name)
            return &cell;

    return nullptr;
}

const Panel* Result::findPanel (const juce::String& id) const
{
    for (auto& panel : panels)
        if (panel.id == id)
            return &panel;

    return nullptr;
}

Panel* Result::findPanel (const juce::String& id)
{
    for (auto& panel : panels)
        if (panel.id == id)
            return &panel;

    return nullptr;
}

juce::Rectangle<int> Result::cellBounds (const juce::String& cellName, float s) const
{
    const auto* cell = findCell (cellName);
    // A name with no cell gives an empty rectangle, which place then sets as the bounds.
    if (cell == nullptr)
        return {};

    // Each edge is rounded on its own, rather than the size, so cells that share an edge in design
    // units stay flush at any scale. E.g. x 10.3, width 20.4, s 1.5: left 15, right round(45.75) =
    // 46, width 31.
    const int left = juce::roundToInt (cell->x * s);
    const int top = juce::roundToInt (cell->y * s);
    const int right = juce::roundToInt ((cell->x + cell->width) * s);
    const int bottom = juce::roundToInt ((cell->y + cell->height) * s);
    return { left, top, right - left, bottom - top };
}

void Result::place (juce::Component& component, const juce::String& cellName, float s) const
{
    auto bounds = cellBounds (cellName, s);

    // The colour comes from the first cell of that name made in a lane, which need not be the
    // first cell of that name.
    for (auto& cell : cells)
    {
        if (cell.name == cellName && cell.colour >= 0)
        {
            if (auto* slider = firstSlider (component))
                slider->getProperties().set (vx::props::arcColour, vx::colourToVar (vx::accentColour (cell.colour)));
            break;
        }
    }

    // Cell bounds are in the editor's coordinates; a component inside some other parent gets them
    // converted into that parent's space. Without an editor ancestor the bounds are used as they
    // are.
    if (auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>())
        if (auto* parent = component.getParentComponent(); parent != editor)
            bounds = parent->getLocalArea (editor, bounds);

    component.setBounds (bounds);
}

juce::Rectangle<float> Result::titleArea (const Panel& panel, float s) const
{
    const auto b = panel.bounds;
    // Twelve units of margin at each side; a dice button takes 22 more, its 18-unit square and a
    // 4-unit gap as solveLeaf places it. E.g. a 200-wide panel with dice leaves 154. The title
    // band is 24 units tall at the panel's top.
    float w = std::max (b.getWidth() - 24.0f, 0.0f);
    if (panel.diceCell.isNotEmpty())
        w = std::max (w - 22.0f, 0.0f);

    return { (b.getX() + 12.0f) * s, b.getY() * s, w * s, 24.0f * s };
}

std::vector<std::pair<juce::Rectangle<float>, juce::Rectangle<float>>> Result::laneSeparators (float s) const
{
    std::vector<std::pair<juce::Rectangle<float>, juce::Rectangle<float>>> lines;
    // The first rectangle of each pair is the dark line, the second the light one beside it.
    forEachLaneSeparator (*this, s, [&lines] (juce::Rectangle<float> dark, juce::Rectangle<float> light)
    {
        lines.emplace_back (dark, light);
    });
    return lines;
}

void Result::paint (juce::Graphics& g, float s, const std::function<bool (const LaneHeader&)>& laneActive) const
{
    // Glyphs are rebuilt before any drawing, so the numbered steps below always read a cache that
    // matches this scale.
    if (! cacheIsCurrent (*this, s))
        rebuildCache (*this, s);

    // 1. Panels: cards and titles.
    for (size_t i = 0; i < panels.size(); ++i)
    {
        vx::drawCard (g, panels[i].bounds * s, s, true);

        g.setColour (vx::colours::sectionTitle);
        // titleGlyphs is indexed like panels, since rebuildCache pushes one entry per panel in
        // order.
        paintCache.titleGlyphs[i].draw (g);
    }

    // 2. Lane separators, between neighbouring lanes of one row of lanes.
    forEachLaneSeparator (*this, s, [&g] (juce::Rectangle<float> dark, juce::Rectangle<float> light)
    {
        g.setColour (vx::colours::hairline.withAlpha ((juce::uint8) 0x80));
        g.fillRect (dark);
        g.setColour (juce::Colour (0xffffffff).withAlpha ((juce::uint8) 0x0f));
        g.fillRect (light);
    });

    // 3. Lane header pills.
    for (auto& header : laneHeaders)
    {
        // With no laneActive function every pill is drawn strong.
        const bool strong = ! laneActive || laneActive (header);
        vx::drawPill (g, header.bounds() * s, (header.rounded ? 8.0f : 5.0f) * s,
                      vx::accentColour (header.colour), strong, header.text, paintCache.pillFont, s);
    }

    // 4. Captions.
    g.setColour (vx::colours::label);
    for (auto& glyphs : paintCache.captionGlyphs)
        glyphs.draw (g);
}

//==============================================================================
void bindParameter (juce::Component& component, juce::String parameterID, juce::String cellName)
{
    // A single ID replaces any list of IDs set by bindParameters, and the other way round there;
    // layoutCell falls back to the parameter ID when no cell name is given.
    auto& properties = component.getProperties();
    properties.set (vx::props::secondaryView, false);
    properties.remove (vx::props::parameterIDs);
    properties.set (vx::props::parameterID, parameterID);
    properties.set (vx::props::layoutCell, cellName.isEmpty() ? parameterID : cellName);
}

void bindParameters (juce::Component& component, juce::StringArray parameterIDs, juce::String cellName)
{
    // Unlike bindParameter, the cell name is stored as given, even when it is empty.
    auto& properties = component.getProperties();
    properties.set (vx::props::secondaryView, false);
    properties.remove (vx::props::parameterID);

    juce::Array<juce::var> ids;
    for (auto& id : parameterIDs)
        ids.add (id);

    properties.set (vx::props::parameterIDs, ids);
    properties.set (vx::props::layoutCell, cellName);
}

//==============================================================================
juce::String describe (const Result& result)
{
    // One line per panel, then every cell, lane header, caption and warning, each list in its
    // stored order; cells and headers are not grouped under their panels.
    juce::String out;
    const auto rect = [] (float x, float y, float w, float h)
    {
        return "(" + number (x) + ", " + number (y) + ", " + number (w) + ", " + number (h) + ")";
    };

    out << "design size " << result.width << " x " << result.height << "\n";

    for (auto& panel : result.panels)
    {
        out << "panel " << panel.id.quoted() << " " << panel.title.quoted() << " "
            << rect (panel.bounds.getX(), panel.bounds.getY(), panel.bounds.getWidth(), panel.bounds.getHeight())
            << " dice " << (panel.diceCell.isEmpty() ? juce::String ("-") : panel.diceCell)
            << " cells [" << panel.cells.joinIntoString (", ") << "]\n";
    }

    for (auto& cell : result.cells)
        out << "  cell " << cell.name.quoted() << " " << rect (cell.x, cell.y, cell.width, cell.height)
            << " kind " << cell.rowKind << " role " << cell.role << " colour " << cell.colour << "\n";

    for (auto& header : result.laneHeaders)
        out << "  lane " << header.id.quoted() << " " << header.text.quoted() << " "
            << rect (header.x, header.y, header.width, header.height) << " colour " << header.colour
            << (header.rounded ? " rounded" : "") << "\n";

    for (auto& caption : result.captions)
        out << "  caption " << caption.text.quoted() << " " << rect (caption.x, caption.y, caption.width, caption.height) << "\n";

    for (auto& warning : result.warnings)
        out << "warning: " << warning << "\n";

    return out;
}

} // namespace vx::layout
