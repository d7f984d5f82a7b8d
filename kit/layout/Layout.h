#pragma once

// The kit's layout engine. An editor describes its face as a Spec (a title, a stack of sections
// holding rows of items or side-by-side lanes of rows, an optional strip under the header and an
// optional work area); solve() turns it into a Result: the design size on an 8-px grid, one panel
// per leaf section, one named rectangle per cell, captions, lane headers and warnings. Editors
// create one component per cell, place it by the cell's name at their scale and paint the panels
// behind their components.
//
// All geometry is in design pixels of the editor at scale 1. Every record is a plain value.
// Message thread only (the solver measures text with the kit's shared typefaces).

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vx::layout
{

//==============================================================================
// Cell roles: what a cell holds. The solver sizes an item's cell from its role.
namespace roles
{
    constexpr int knob       = 0;  // the whole row cell
    constexpr int boxed      = 1;  // 26 high, 8 narrower, centred (combo box for a choice)
    constexpr int toggle     = 2;  // switch
    constexpr int button     = 3;  // small button; also dice cells and lane/section header buttons
    constexpr int area       = 4;  // "$source", "$work", work items and their sub-cells
    constexpr int toggleRow  = 6;  // a row of toggles
    constexpr int laneBadge  = 7;  // 16 high
    constexpr int headerPill = 9;  // toggle header button or badge row, 20 high
    constexpr int view       = 12; // the whole row cell
} // namespace roles

// Row kinds (height classes).
namespace rowKinds
{
    constexpr int large   = 0; // 104 high
    constexpr int medium  = 1; // 90 high
    constexpr int small   = 2; // 76 high, 60 inside a lane
    constexpr int compact = 3; // 40 high; buttons and boxes share the row's spare width
} // namespace rowKinds

//==============================================================================
// The description

struct Item
{
    juce::String id;        // cell name; for a parameter control, the parameter ID
    int span = 1;           // span units covered
    int role = 0;           // see roles
    juce::String caption;   // 14-px text line over the control
    bool knobAligned = false; // centred on the row's knob line instead of its middle
};

struct Row
{
    int kind = 0;            // 0..3, see rowKinds
    std::vector<Item> items; // left to right
    int sizeClass = 0;       // width of one span unit: 0 -> 112, 1 -> 84, 2 -> 64
};

struct HeaderButton
{
    juce::String cell;  // the button's cell name
    juce::String text;  // glyph or label
    bool toggle = false; // section header: role 9 when a toggle, else 3
    int width = 0;       // side of the square in a lane header
};

struct Lane
{
    juce::String badgeCell;  // name of the badge cell and of the lane header
    juce::String badgeText;  // text of the lane's header pill
    std::vector<Row> rows;
    int colour = -1;         // accent index; -1: the lane's position
    std::vector<HeaderButton> headerButtons; // square buttons at the right of the lane header
    bool rounded = false;    // pill corner radius 8 instead of 5
};

struct Badges
{
    juce::String cell;       // the one cell covering all badges
    juce::StringArray texts; // one badge per text
};

struct Section
{
    int kind = 0;            // 0 leaf, 1 children side by side, 2 children stacked
    juce::String id;         // leaf: panel id, dice cell "<id>$dice"; empty for groups
    juce::String title;      // panel header text
    juce::String stripCell;  // when set, a 48-px strip cell under the header
    std::vector<Row> rows;   // leaf without lanes
    std::vector<Lane> lanes; // left to right, equal widths; a leaf with lanes ignores rows
    std::vector<HeaderButton> headerButtons; // right-aligned text buttons in the header
    std::vector<Section> children;           // groups
    bool stretch = false;    // in a side-by-side group, only stretching children get extra width
    bool dice = true;        // the leaf gets a dice cell in its header
    float minWidth = 0, minHeight = 0; // filled by measure()
    std::optional<Badges> badges;      // small text badges at the right of the header
};

struct StripItem
{
    juce::String name; // cell name
    int kind = 0;      // 7: 16 high, 11: spacer without a cell, other: 24 high; becomes the role
    float width = 0;   // fixed width when above 0, else a share of the rest
    int minWidth = 0;  // counted for the strip's minimum when width is not above 0
};

struct WorkItem
{
    juce::String name;  // cell name
    float width = 0;    // fixed when above 0, else a share
    bool square = false; // width equals the work area's height
    int count = 0;      // when 1 or more, also cut into stacked sub-cells "<name>/<index>"
};

struct Spec
{
    juce::String title;            // only used to estimate the header's width
    std::vector<Section> sections; // stacked top to bottom, full content width
    bool wideLeft = false;         // header left block estimate 198 instead of 120
    bool wideRight = false;        // header right block estimate 190 instead of 40
    int sourceWidth = 0;           // strip's minimum content width; 0: no strip
    int workHeight = 0;            // work area height; 0: no work area
    std::vector<StripItem> stripItems;
    std::vector<WorkItem> workItems;
};

//==============================================================================
// The solved layout

struct Panel
{
    juce::String id;
    juce::String title;               // editors may retitle a panel after solving
    juce::Rectangle<float> bounds;
    juce::StringArray cells;          // every cell made inside the leaf except the dice cell
    juce::String diceCell;            // empty when the leaf has none
};

struct Cell
{
    juce::String name;
    float x = 0, y = 0, width = 0, height = 0;
    int rowKind = 3;   // the row kind of the item's row; 3 for the solver's own cells
    int role = 0;
    int colour = -1;   // accent index of the lane whose row made the cell, -1 otherwise

    juce::Rectangle<float> bounds() const { return { x, y, width, height }; }
};

struct LaneHeader
{
    juce::String id;   // the lane's badge cell
    juce::String text;
    float x = 0, y = 0, width = 0, height = 16;
    int colour = 0;    // accent index after the -1 rule
    bool rounded = false;

    juce::Rectangle<float> bounds() const { return { x, y, width, height }; }
};

struct Caption
{
    juce::String text;
    float x = 0, y = 0, width = 0, height = 14;

    juce::Rectangle<float> bounds() const { return { x, y, width, height }; }
};

struct Result
{
    int width = 0, height = 0; // design size, multiples of 8
    std::vector<Panel> panels; // one per leaf, in solving order
    std::vector<Cell> cells;   // in the order the solver made them
    juce::StringArray warnings;
    std::vector<LaneHeader> laneHeaders;
    std::vector<Caption> captions;

    // The first cell / panel of that name, or null.
    const Cell* findCell (const juce::String& name) const;
    const Panel* findPanel (const juce::String& id) const;
    Panel* findPanel (const juce::String& id);

    // The first cell of that name scaled by s, each edge rounded to the nearest integer. An empty
    // rectangle at (0, 0) when no cell has that name.
    juce::Rectangle<int> cellBounds (const juce::String& cellName, float s) const;

    // Sets the component's bounds to its cell at scale s (converted to the component's parent
    // when that parent is not the editor). A cell made in a lane also gives the first slider of
    // the component (itself, else its first slider child) the lane's colour as "arcColour".
    void place (juce::Component& component, const juce::String& cellName, float s) const;

    // The panel's title band at scale s: 12 in from the left, 24 high, leaving room for the dice.
    juce::Rectangle<float> titleArea (const Panel& panel, float s) const;

    // The lane separators paint draws at scale s: per separator the dark hairline and its light
    // companion one unit to the right.
    std::vector<std::pair<juce::Rectangle<float>, juce::Rectangle<float>>> laneSeparators (float s) const;

    // Paints panels (cards and titles), lane separators, lane header pills and captions at scale
    // s. laneActive picks the strong or soft pill look per lane header; empty means strong.
    void paint (juce::Graphics& g, float s,
                const std::function<bool (const LaneHeader&)>& laneActive = {}) const;

    // Texts laid out by paint and kept for the next paint at the same scale; rebuilt when the
    // scale, a panel title or the captions change. Not part of the layout.
    struct PaintCache
    {
        float scale = 0.0f;
        juce::StringArray titles;
        std::vector<juce::GlyphArrangement> titleGlyphs;
        std::vector<juce::GlyphArrangement> captionGlyphs;
        juce::Font pillFont;
    };
    mutable PaintCache paintCache;
};

//==============================================================================
// Builders

// kind and items; sizeClass = kind, except kind 3 which gets size class 1.
Row makeRow (int kind, std::vector<Item> items);

// A leaf (kind 0) with these fields; dice true, stretch false, nothing else.
Section makeSection (juce::String id, juce::String title, std::vector<Row> rows, juce::String stripCell = {});

// A side-by-side group (kind 1); set kind 2 afterwards for a stacked one.
Section makeGroup (std::vector<Section> children);

//==============================================================================
// The solver: a pure function of its input.

Result solve (Spec spec);

// Fills minWidth and minHeight of the section and all its descendants.
void measure (Section& section);

// The section's stretch flag, or true when any descendant stretches.
bool stretches (const Section& section);

// Lays a measured section out in the area (recursive).
void solveSection (Result& result, const Section& section, juce::Rectangle<float> area);

// Appends one row's captions and cells.
void placeRow (Result& result, const Row& row, float x, float y, float width, bool inLane, int colour);

// Size tables.
float rowHeight (int rowKind, bool inLane);
float unitWidth (int sizeClass);

// A multi-line text dump of a result (size, panels, cells, lane headers, captions, warnings),
// for test failure messages and debugging.
juce::String describe (const Result& result);

//==============================================================================
// Component tags read by the section dice.

// "vxSecondaryView" = false, removes "vxParameterIDs", "vxParameterID" = parameterID,
// "vxLayoutCell" = cellName (parameterID when cellName is empty).
void bindParameter (juce::Component& component, juce::String parameterID, juce::String cellName = {});

// "vxSecondaryView" = false, removes "vxParameterID", "vxParameterIDs" = the IDs (array of
// strings), "vxLayoutCell" = cellName.
void bindParameters (juce::Component& component, juce::StringArray parameterIDs, juce::String cellName);

//==============================================================================
// Interfaces

// A custom component that shows one or more parameters.
struct ParameterView
{
    virtual ~ParameterView() = default;

    // The plain value the view shows for that parameter, or nothing when it does not show it.
    virtual std::optional<double> getParameterValue (const juce::String& parameterID) const = 0;
};

// An editor laid out from a solved result.
struct Editor
{
    virtual ~Editor() = default;

    virtual const Result& getLayoutResult() const = 0;

    // Calls visit once for every visual state of the editor's layout and leaves the editor as it
    // was. The default has one state.
    virtual void forEachLayoutState (const std::function<void()>& visit) { visit(); }
};

} // namespace vx::layout
