// The product editor's skeleton: its solved layout with panels, titles, lane pills, captions and
// dice buttons painted, the view strips on their dark panels, and every cell outlined and named.

#include "Gallery.h"

#include "kit/IconButton.h"
#include "kit/Painters.h"
#include "kit/Theme.h"
#include "kit/layout/Layout.h"
#include "product/editor/EditorLayout.h"

const vx::layout::Result& vorlgallery::productLayout()
{
    static const auto result = vx::layout::solve (halvane::makeEditorLayout());
    return result;
}

namespace
{

bool isIconCell (const juce::String& name)
{
    return name.endsWith ("$dice") || name.endsWith ("-dice") || name.endsWith ("-reset");
}

// An icon button painted on its cell, at the editor's scale.
void paintIcon (juce::Graphics& g, const vx::layout::Result& r, const juce::String& cell, int kind, float s)
{
    vx::IconButton button (cell, kind);
    const auto bounds = r.cellBounds (cell, s);
    button.setBounds (bounds);
    vorlgallery::paintComponentAt (g, button, bounds.getPosition());
}

void paintSkeleton (juce::Graphics& g, const vx::layout::Result& r, float s)
{
    // The editor's header band (drawn by the editor itself; only hinted at here).
    g.setColour (vx::colours::helpBar);
    g.fillRect (juce::Rectangle<float> (0, 0, (float) r.width * s, 36.0f * s));
    g.setColour (vx::colours::textDisabled);
    g.setFont (vx::monoFont (10.0f * s));
    g.drawText ("header (editor base) " + juce::String (r.width) + " x " + juce::String (r.height),
                juce::Rectangle<float> (12 * s, 0, 400 * s, 36 * s), juce::Justification::centredLeft, false);

    r.paint (g, s);

    // View strips on the dark panel the views draw.
    for (auto& cell : r.cells)
        if (cell.role == vx::layout::roles::area)
            vx::drawViewPanel (g, r.cellBounds (cell.name, s).toFloat(), s);

    // Dice on every panel, dice and reset on every lane.
    for (auto& panel : r.panels)
        if (panel.diceCell.isNotEmpty())
            paintIcon (g, r, panel.diceCell, vx::IconButton::dice, s);

    for (auto& cell : r.cells)
    {
        if (cell.name.endsWith ("-dice"))
            paintIcon (g, r, cell.name, vx::IconButton::dice, s);
        else if (cell.name.endsWith ("-reset"))
            paintIcon (g, r, cell.name, vx::IconButton::undo, s);
    }

    // Every cell outlined, in its lane's colour when it has one, and named where the name fits.
    // Lane badges are outlined by their pills, icon cells faintly around their glyphs.
    const auto nameFont = vx::monoFont (9.0f * s);
    const float line = std::max (1.0f, s);

    for (auto& cell : r.cells)
    {
        if (cell.role == vx::layout::roles::laneBadge)
            continue;

        const auto bounds = r.cellBounds (cell.name, s).toFloat();
        const auto colour = cell.colour >= 0 ? vx::accentColour (cell.colour) : vx::colours::accentBright;

        g.setColour (colour.withAlpha (isIconCell (cell.name) ? 0.35f : 0.6f));
        g.drawRect (bounds.reduced (line / 2.0f), line);

        if (isIconCell (cell.name))
            continue;

        const auto text = cell.name + "  " + juce::String (juce::roundToInt (cell.width)) + "x"
                        + juce::String (juce::roundToInt (cell.height));
        auto area = bounds.reduced (4.0f * s, 2.0f * s);
        const auto font = nameFont.getStringWidthFloat (text) <= area.getWidth() ? nameFont : vx::monoFont (7.5f * s);
        g.setFont (font);
        g.setColour (vx::colours::label.withAlpha (0.9f));

        const auto textArea = area.removeFromTop (font.getHeight() + 1.0f * s);
        if (font.getStringWidthFloat (text) <= textArea.getWidth())
            g.drawText (text, textArea, juce::Justification::topLeft, false);
        else if (font.getStringWidthFloat (cell.name) <= textArea.getWidth())
            g.drawText (cell.name, textArea, juce::Justification::topLeft, false);
    }
}

} // namespace

VORL_GALLERY_SECTION (layout, 840, 560)
{
    // The layout paints in device pixels at the editor's scale, as the editor does.
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    paintSkeleton (g, vorlgallery::productLayout(), scale);
}

// The band lanes' header row and separators at three times the editor's scale, to check the
// pills, the lane buttons and the double separator line closely.
VORL_GALLERY_SECTION (layout_lanes, 600, 330)
{
    const float s = 3.0f * scale;
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    g.setOrigin (juce::roundToInt (-130.0f * s), juce::roundToInt (-112.0f * s));
    paintSkeleton (g, vorlgallery::productLayout(), s);
}
