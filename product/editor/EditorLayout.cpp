/*
 * Builds the fixed layout description the editor is laid out from: two groups, the first holding
 * the band section and the modulator section, the second the matrix, stereo and output sections.
 * Small local helpers make items and rows. Each band lane gets two rows of two cells, holding its
 * three target knob cells and its state row, plus dice and reset header buttons. Every cell ID
 * made here is a name that HalvaneEditor registers a view or control under, so renaming one on
 * either side leaves that cell empty.
 */
#include "EditorLayout.h"

namespace halvane
{

namespace
{
    using vx::layout::Item;
    using vx::layout::Row;
    using vx::layout::Section;

    // Defaults give a one-wide knob cell; span widens the cell and role picks which of the
    // layout's roles it gets.
    Item item (juce::String id, int span = 1, int role = vx::layout::roles::knob)
    {
        Item i;
        i.id = std::move (id);
        i.span = span;
        i.role = role;
        return i;
    }

    // Sets kind and size class directly, field by field; the other sections' rows come from
    // makeRow, which takes no explicit size class.
    Row directRow (int kind, int sizeClass, std::vector<Item> items)
    {
        Row row;
        row.kind = kind;
        row.sizeClass = sizeClass;
        row.items = std::move (items);
        return row;
    }

    // Reads the bytes as UTF-8, so the non-ASCII symbols in button texts and section titles come
    // out as those characters rather than as separate bytes.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }
} // namespace

vx::layout::Spec makeEditorLayout()
{
    using namespace vx::layout;

    // Bands: the spectrum strip over three lanes, one per band.
    auto bands = makeSection ("bands", "Bands", {}, "spectrum");

    // Both are indexed by band b, 0..2; the keys prefix the lane's cell names, such as "mid-badge"
    // and "mid-state".
    const char* const keys[] = { "lo", "mid", "hi" };
    const char* const letters[] = { "L", "M", "H" };

    for (int b = 0; b < 3; ++b)
    {
        const juce::String key (keys[b]);

        Lane lane;
        lane.badgeCell = key + "-badge";
        lane.badgeText = letters[b];
        // The knob cell index is 3 x b + target, the numbering HalvaneEditor uses for its target
        // knobs; for b = 1 the rows hold base_3 and base_4, then base_5 and mid-state.
        lane.rows.push_back (directRow (1, 1, { item ("base_" + juce::String (3 * b)),
                                                item ("base_" + juce::String (3 * b + 1)) }));
        lane.rows.push_back (directRow (1, 1, { item ("base_" + juce::String (3 * b + 2)),
                                                item (key + "-state", 1, roles::toggleRow) }));
        lane.colour = b;

        HeaderButton dice;
        dice.cell = key + "-dice";
        dice.text = utf8 ("\xe2\x9a\x84"); // U+2684 die face-5
        dice.toggle = false;
        dice.width = 20;

        HeaderButton reset;
        reset.cell = key + "-reset";
        reset.text = utf8 ("\xe2\x86\xba"); // U+21BA anticlockwise open circle arrow
        reset.toggle = false;
        reset.width = 20;

        lane.headerButtons = { dice, reset };
        lane.rounded = false;
        bands.lanes.push_back (lane);
    }

    // The selected modulator.
    auto mod = makeSection ("mod", utf8 ("Mod \xc2\xb7 M \xe2\x86\x92 Width"),
                            { directRow (1, 1, { item ("m_rate"), item ("m_depth"), item ("m_phase") }),
                              makeRow (2, { item ("m_att"), item ("m_rel"), item ("m_sync", 1, roles::toggle) }),
                              makeRow (3, { item ("m_shape", 2, roles::boxed), item ("m_div", 1, roles::boxed) }) },
                            "mod-preview");

    // The nine modulator select buttons.
    std::vector<Row> matrixRows;
    // Cells select0..select8 use index 3 x r + c, the same numbering as the modulator index j, so
    // row r holds band r's three modulators.
    for (int r = 0; r < 3; ++r)
    {
        std::vector<Item> buttons;
        for (int c = 0; c < 3; ++c)
            buttons.push_back (item ("select" + juce::String (3 * r + c), 1, roles::button));
        matrixRows.push_back (makeRow (3, buttons));
    }

    auto matrix = makeSection ("matrix", "Mod Matrix", matrixRows, {});
    // Only the matrix section is set to stretch.
    matrix.stretch = true;

    auto stereo = makeSection ("stereo", "Stereo", { makeRow (1, { item ("stereo-tools", 2, roles::view) }) }, "field");

    auto output = makeSection ("output-section", "Output", { makeRow (1, { item ("mix"), item ("output") }) }, "meter");

    Spec spec;
    spec.title = "Halvane";
    // The first group holds bands and mod, the second matrix, stereo and output, in that order.
    spec.sections = { makeGroup ({ bands, mod }), makeGroup ({ matrix, stereo, output }) };
    spec.wideLeft = true;
    spec.wideRight = true;
    spec.sourceWidth = 0;
    spec.workHeight = 0;
    return spec;
}

} // namespace halvane
