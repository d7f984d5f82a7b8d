// The theme's gallery sections: the palette, every font at two sizes, and the shared painters
// (brand header, card, pill, view panel, backdrop).

#include "Gallery.h"

#include "kit/KnobBody.h"
#include "kit/Painters.h"

namespace
{
// One palette entry: the name printed under its swatch and the colour that fills the swatch.
struct NamedColour
{
    const char* name;
    juce::Colour colour;
};

// Built once, on the first call, as a function-local static and handed out by reference, so every
// paint of the palette section reuses the same vector. The order here is the drawing order, filled
// row by row, eight entries to a row. The 64 entries fill exactly eight rows.
const std::vector<NamedColour>& paletteEntries()
{
    static const std::vector<NamedColour> entries {
        { "background", vx::colours::background },
        { "surface", vx::colours::surface },
        { "raised", vx::colours::raised },
        { "panel", vx::colours::panel },
        { "well", vx::colours::well },
        { "track", vx::colours::track },
        { "knobTrack", vx::colours::knobTrack },
        { "hairline", vx::colours::hairline },
        { "menu", vx::colours::menu },
        { "tooltip", vx::colours::tooltip },
        { "helpBar", vx::colours::helpBar },
        { "highlightFill", vx::colours::highlightFill },
        { "border", vx::colours::border },
        { "raisedOutline", vx::colours::raisedOutline },
        { "text", vx::colours::text },
        { "textStrong", vx::colours::textStrong },
        { "textMuted", vx::colours::textMuted },
        { "textSoft", vx::colours::textSoft },
        { "label", vx::colours::label },
        { "textDisabled", vx::colours::textDisabled },
        { "sectionTitle", vx::colours::sectionTitle },
        { "readout", vx::colours::readout },
        { "accent", vx::colours::accent },
        { "accentBright", vx::colours::accentBright },
        { "accentPale", vx::colours::accentPale },
        { "accentDeep", vx::colours::accentDeep },
        { "valueArc", vx::colours::valueArc },
        { "brand", vx::colours::brand },
        { "lavender", vx::colours::lavender },
        { "teal", vx::colours::teal },
        { "sage", vx::colours::sage },
        { "amber", vx::colours::amber },
        { "rose", vx::colours::rose },
        { "sand", vx::colours::sand },
        { "cardTop", vx::colours::cardTop },
        { "cardBottom", vx::colours::cardBottom },
        { "raisedTop", vx::colours::raisedTop },
        { "raisedBottom", vx::colours::raisedBottom },
        { "pressedTop", vx::colours::pressedTop },
        { "pressedBottom", vx::colours::pressedBottom },
        { "faceOnDark", vx::colours::faceOnDark },
        { "comboTop", vx::colours::comboTop },
        { "comboBottom", vx::colours::comboBottom },
        { "comboPressedTop", vx::colours::comboPressedTop },
        { "comboPressedBottom", vx::colours::comboPressedBottom },
        { "thumbTop", vx::colours::thumbTop },
        { "thumbBottom", vx::colours::thumbBottom },
        { "thumbOutline", vx::colours::thumbOutline },
        { "switchOutline", vx::colours::switchOutline },
        { "shadow", vx::colours::shadow },
        { "trackEdge", vx::colours::trackEdge },
        { "white", vx::colours::white },
        { "iconPillTop", vx::colours::iconPillTop },
        { "iconPillBottom", vx::colours::iconPillBottom },
        { "iconPillDownTop", vx::colours::iconPillDownTop },
        { "iconPillDownBottom", vx::colours::iconPillDownBottom },
        { "knobBodyTop", vx::colours::knobBodyTop },
        { "knobBodyBottom", vx::colours::knobBodyBottom },
        { "knobFaceMid", vx::colours::knobFaceMid },
        { "chipTop", vx::colours::chipTop },
        { "chipBottom", vx::colours::chipBottom },
        { "chipActiveTop", vx::colours::chipActiveTop },
        { "chipActiveBottom", vx::colours::chipActiveBottom },
        { "chipShade", vx::colours::chipShade },
    };
    return entries;
}

// The text set in every font row except the wordmark and section-title rows. It mixes letters,
// digits, a fraction, a minus sign and a decimal point, so each font's glyphs for readouts show as
// well as its letters.
const juce::String sample ("Marrowfen Vorl: 3-band stereo motion, 1/4 note, -12.5 dB");
} // namespace

//==============================================================================
VORL_GALLERY_SECTION (theme_palette, 1060, 740)
{
    // Filled first so each swatch is judged against the same ground the editor paints.
    g.fillAll (vx::colours::background);

    const auto& entries = paletteEntries();
    // Each grid slot is 126 by 80 pixels, starting at (24, 44). The drawn cell is 12 narrower and
    // 8 shorter than the slot, which leaves the gaps between cells.
    const float cellW = 126.0f, cellH = 80.0f, left = 24.0f, top = 44.0f;

    g.setColour (vx::colours::sectionTitle);
    g.setFont (vx::sectionTitleFont (16.0f));
    g.drawText ("PALETTE", juce::Rectangle<float> (left, 12.0f, 400.0f, 20.0f), juce::Justification::centredLeft, false);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Eight columns to a row. For example, index 9 gives column 1 and row 1, so the cell's
        // top-left corner lies at (24 + 126, 44 + 80) = (150, 124).
        const auto col = (float) (i % 8), row = (float) (i / 8);
        const juce::Rectangle<float> cell (left + col * cellW, top + row * cellH, cellW - 12.0f, cellH - 8.0f);
        // Only the top 34 pixels of a cell are the colour. The name sits 37 to 52 pixels down and
        // the hex value 52 to 66 pixels down.
        const auto swatch = cell.withHeight (34.0f);

        g.setColour (entries[i].colour);
        g.fillRoundedRectangle (swatch, 4.0f);
        // A faint white outline, drawn half a pixel inside the swatch, gives dark colours an edge
        // even when they are close to the background.
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.drawRoundedRectangle (swatch.reduced (0.5f), 4.0f, 1.0f);

        g.setColour (vx::colours::label);
        g.setFont (vx::archivoFont (12.0f));
        g.drawText (entries[i].name, cell.withTrimmedTop (37.0f).withHeight (15.0f), juce::Justification::centredLeft, false);
        g.setColour (vx::colours::textMuted);
        g.setFont (vx::monoFont (10.5f));
        // toDisplayString (true) includes the alpha byte. The value is lowercased and prefixed
        // with 0x so it reads the way the constants are written.
        g.drawText ("0x" + entries[i].colour.toDisplayString (true).toLowerCase(), cell.withTrimmedTop (52.0f).withHeight (14.0f),
                    juce::Justification::centredLeft, false);
    }

    // The accent palette in index order.
    const auto y = top + 8.0f * cellH + 6.0f;
    // The accent strip is placed below the grid: 44 + 8 × 80 + 6 = 690. The eighth row's cells end
    // at 44 + 7 × 80 + 72 = 676, so the strip clears them.
    g.setColour (vx::colours::textMuted);
    g.setFont (vx::archivoFont (12.0f));
    g.drawText ("accentColour (0..5)", juce::Rectangle<float> (left, y, 140.0f, 22.0f), juce::Justification::centredLeft, false);
    // Indices 0 to 5, each pill 60 apart, starting 150 right of the margin. A radius of 9 on an
    // 18-high rectangle makes both ends fully round.
    for (int i = 0; i < 6; ++i)
    {
        g.setColour (vx::accentColour (i));
        g.fillRoundedRectangle (left + 150.0f + (float) i * 60.0f, y + 2.0f, 50.0f, 18.0f, 9.0f);
    }
}

//==============================================================================
VORL_GALLERY_SECTION (theme_fonts, 1000, 760)
{
    g.fillAll (vx::colours::background);

    // Pairs a label with a factory, so each font can be built at both sample heights from one
    // entry.
    struct Row
    {
        const char* name;
        std::function<juce::Font (float)> make;
    };
    const std::vector<Row> rows {
        { "archivoFont",           [] (float h) { return vx::archivoFont (h); } },
        { "archivoFont (medium)",  [] (float h) { return vx::archivoFont (h, true); } },
        { "archivoItalicFont",     [] (float h) { return vx::archivoItalicFont (h); } },
        { "archivoExpandedFont",   [] (float h) { return vx::archivoExpandedFont (h); } },
        { "monoFont",              [] (float h) { return vx::monoFont (h); } },
        { "monoFont (medium)",     [] (float h) { return vx::monoFont (h, true); } },
        { "soraFont (0, Light)",   [] (float h) { return vx::soraFont (h, 0); } },
        { "soraFont (1, Regular)", [] (float h) { return vx::soraFont (h, 1); } },
        { "soraFont (2, Medium)",  [] (float h) { return vx::soraFont (h, 2); } },
        { "soraFont (3, SemiBold)",[] (float h) { return vx::soraFont (h, 3); } },
        { "wordmarkFont",          [] (float h) { return vx::wordmarkFont (h); } },
        { "sectionTitleFont",      [] (float h) { return vx::sectionTitleFont (h); } },
    };

    // Twelve rows of 60 pixels starting at y 14 end at 734, inside the 760-pixel section.
    const float left = 24.0f, labelW = 190.0f, rowH = 60.0f;
    float y = 14.0f;
    for (const auto& row : rows)
    {
        // The same factory gives the small sample at 13 and the large one at 24.
        const auto small = row.make (13.0f);
        const auto large = row.make (24.0f);
        // Chosen by name prefix: rows whose name starts with "wordmark" or "section" get an
        // upper-case line, since those fonts are used for capitals. Every other row gets `sample`.
        const bool caps = juce::String (row.name).startsWith ("wordmark") || juce::String (row.name).startsWith ("section");
        const auto text = caps ? juce::String ("Marrowfen Vorl, 1/4 note").toUpperCase() : sample;

        g.setColour (vx::colours::textMuted);
        g.setFont (vx::monoFont (11.0f));
        g.drawText (row.name, juce::Rectangle<float> (left, y, labelW, 16.0f), juce::Justification::centredLeft, false);
        g.setColour (vx::colours::textDisabled);
        // The second label line shows the typeface and style the small font actually resolved to,
        // so a fallback face is visible here rather than only in the sample.
        g.drawText (small.getTypefaceName() + " " + small.getTypefaceStyle(),
                    juce::Rectangle<float> (left, y + 18.0f, labelW, 16.0f), juce::Justification::centredLeft, false);

        g.setColour (vx::colours::text);
        g.setFont (small);
        // The width is 1000 − 190 − 48 = 762, so the text stops 24 pixels from the right edge of
        // the 1000-wide section. The false argument clips long text rather than adding an
        // ellipsis.
        g.drawText (text, juce::Rectangle<float> (left + labelW, y, 1000.0f - labelW - 2.0f * left, 18.0f),
                    juce::Justification::centredLeft, false);
        g.setFont (large);
        g.drawText (text, juce::Rectangle<float> (left + labelW, y + 20.0f, 1000.0f - labelW - 2.0f * left, 32.0f),
                    juce::Justification::centredLeft, false);

        g.setColour (vx::colours::hairline);
        // The separator sits 4 pixels above where the next row begins.
        g.fillRect (left, y + rowH - 4.0f, 1000.0f - 2.0f * left, 1.0f);
        y += rowH;
    }
}

//==============================================================================
VORL_GALLERY_SECTION (theme_painters, 1000, 720)
{
    // The editor's ground: the backdrop at the device-pixel size, as the editor draws it.
    {
        // The clip bounds are in logical units. Multiplying by the section's scale requests the
        // backdrop at the device pixels it will cover, rounded to whole pixels.
        const auto area = g.getClipBounds().toFloat();
        const auto& backdrop = vx::backdropImage (juce::roundToInt (area.getWidth() * scale),
                                                  juce::roundToInt (area.getHeight() * scale));
        // Nothing is drawn when the returned image is not valid.
        if (backdrop.isValid())
        {
            // The image is stretched into the area, and its rounded pixel size need not match the
            // area exactly, so resampling quality matters here.
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            g.drawImage (backdrop, area, juce::RectanglePlacement::stretchToFit);
        }
    }

    // Brand headers: the editor's header height, left, centred and right, and a large one.
    const juce::Rectangle<float> strip (24.0f, 16.0f, 952.0f, 36.0f);
    // A dark strip of the editor's header height, 36 pixels, behind the headers.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRect (strip);
    // Reducing the strip by 12 horizontally and 11 vertically leaves a 928 by 14 box. The three
    // headers share that box with left, centred and right justification, so their placements can
    // be compared in one row.
    vx::drawBrandHeader (g, strip.reduced (12.0f, 11.0f), vx::colours::textSoft, juce::Justification::centredLeft);
    vx::drawBrandHeader (g, strip.reduced (12.0f, 11.0f), vx::colours::textSoft, juce::Justification::centred);
    vx::drawBrandHeader (g, strip.reduced (12.0f, 11.0f), vx::colours::textSoft, juce::Justification::centredRight);
    vx::drawBrandHeader (g, { 24.0f, 70.0f, 600.0f, 30.0f }, vx::colours::text, juce::Justification::centredLeft);
    // The mark's box is 2.3 times as wide as it is high: 101.2 by 44.
    vx::drawBrandMark (g, { 700.0f, 64.0f, 2.3f * 44.0f, 44.0f }, vx::colours::brand);

    // Cards with and without shadow, each with a section title and lane pills.
    auto card = [&] (juce::Rectangle<float> r, bool shadow, const juce::String& title)
    {
        // Each card gets its title in an 18-pixel band inset 16 horizontally and 10 vertically
        // from the card's corner.
        vx::drawCard (g, r, 1.0f, shadow);
        g.setColour (vx::colours::sectionTitle);
        g.setFont (vx::sectionTitleFont (14.0f));
        g.drawText (title, r.reduced (16.0f, 10.0f).withHeight (18.0f), juce::Justification::centredLeft, false);
    };
    card ({ 24.0f, 130.0f, 460.0f, 250.0f }, true, "BANDS");
    card ({ 516.0f, 130.0f, 460.0f, 250.0f }, false, "CARD WITHOUT SHADOW");

    const char* bands[] { "LOW", "MID", "HIGH", "LANE 4", "LANE 5", "LANE 6" };
    for (int i = 0; i < 6; ++i)
    {
        // Two rows of three: i % 3 picks the column, 140 apart, and i / 3 picks the row, 90 apart.
        // For example, i = 4 gives (184, 266). The strong pill goes there and the soft one 36
        // pixels below it.
        const juce::Rectangle<float> strong (44.0f + (float) (i % 3) * 140.0f, 176.0f + (float) (i / 3) * 90.0f, 120.0f, 22.0f);
        vx::drawPill (g, strong, 11.0f, vx::accentColour (i), true, bands[i], vx::archivoFont (12.0f, true), 1.0f);
        vx::drawPill (g, strong.translated (0.0f, 36.0f), 11.0f, vx::accentColour (i), false, bands[i],
                      vx::archivoFont (12.0f, true), 1.0f);
    }
    // Three wider pills in the second card; only the first one (i == 0) is strong.
    for (int i = 0; i < 3; ++i)
        vx::drawPill (g, { 536.0f + (float) i * 146.0f, 180.0f, 130.0f, 26.0f }, 6.0f, vx::colours::accent, i == 0,
                      i == 0 ? "STRONG" : (i == 1 ? "SOFT" : "SOFT 2"), vx::archivoFont (12.5f, true), 1.0f);

    // View panels at two units, with a faint scale line inside as a view would draw.
    auto panel = [&] (juce::Rectangle<float> r, float u)
    {
        // Insets, text placement and stroke width all scale with u, so the 0.6 panel shows how a
        // view looks at a smaller editor scale.
        vx::drawViewPanel (g, r, u);
        g.setColour (vx::colours::textMuted);
        g.setFont (vx::monoFont (11.0f));
        g.drawText ("view panel, u = " + juce::String (u, 2), r.reduced (14.0f * u, 10.0f * u).withHeight (14.0f),
                    juce::Justification::centredLeft, false);
        g.setColour (vx::colours::accentPale.withAlpha (0.6f));
        juce::Path wave;
        // 101 points from k = 0 to 100 span the panel's width less 32u. For the first panel, x
        // runs from 40 to 568, and y swings by 0.18 of the height around the centre, lowered by
        // 8u.
        for (int k = 0; k <= 100; ++k)
        {
            const auto x = r.getX() + 16.0f * u + (r.getWidth() - 32.0f * u) * (float) k / 100.0f;
            const auto y = r.getCentreY() + 8.0f * u + std::sin ((float) k * 0.19f) * r.getHeight() * 0.18f;
            if (k == 0) wave.startNewSubPath (x, y); else wave.lineTo (x, y);
        }
        g.strokePath (wave, juce::PathStrokeType (1.5f * u));
    };
    panel ({ 24.0f, 410.0f, 560.0f, 280.0f }, 1.0f);
    panel ({ 616.0f, 410.0f, 360.0f, 180.0f }, 0.6f);

    g.setColour (vx::colours::textDisabled);
    g.setFont (vx::archivoFont (12.0f));
    // Counted after this section's own backdrop request, so the number includes the size drawn
    // above.
    g.drawText ("backdrop: cover-fitted, " + juce::String (vx::backdropCacheEntries().size()) + " cached size(s)",
                juce::Rectangle<float> (616.0f, 610.0f, 360.0f, 16.0f), juce::Justification::centredLeft, false);
}

//==============================================================================
// The knob body pictures as the knob painter gets them (it draws its arcs and pointer over them),
// on a card at the sizes the knob classes use: each at its device-pixel diameter.
VORL_GALLERY_SECTION (theme_pictures, 640, 240)
{
    g.fillAll (vx::colours::background);
    // One card covers the section except a 16-pixel margin, ending at x 624.
    vx::drawCard (g, { 16.0f, 16.0f, 608.0f, 208.0f }, 1.0f, true);

    // Each image is made at device size and drawn into a logical square, so it is scaled down by
    // the display scale.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    float x = 40.0f;
    // x advances by d + 28, giving x = 40, 104, 184, 284 and 408. The 160-pixel body ends at 568,
    // inside the card's right edge at 624.
    for (float d : { 36.0f, 52.0f, 72.0f, 96.0f, 160.0f })
    {
        // Centred on y 120; the largest body spans y 40 to 200.
        const juce::Rectangle<float> square (x, 120.0f - d / 2.0f, d, d);
        // The body is requested at d × scale device pixels and stretched into d logical pixels. At
        // a scale of 2, for example, the 36-pixel square gets a 72-pixel image.
        g.drawImage (vx::knobBodyImage (juce::roundToInt (d * scale)), square, juce::RectanglePlacement::stretchToFit);
        g.setColour (vx::colours::textMuted);
        g.setFont (vx::monoFont (10.5f));
        // Labels sit at y 206, just below the largest body's bottom at 200.
        g.drawText (juce::String ((int) d) + " px", juce::Rectangle<float> (x, 206.0f, d, 14.0f), juce::Justification::centred, false);
        x += d + 28.0f;
    }
}
