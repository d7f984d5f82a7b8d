// The framework's generic editor (one classic control per parameter) on the product's
// processor, at the gallery's scale as the window's own scale: its top rows, where the long
// modulator names and the choice boxes sit.

#include "Gallery.h"

#include "framework/editor/GenericEditor.h"
#include "product/processor/HalvaneProcessor.h"

VORL_GALLERY_SECTION (generic_editor, 1500, 560)
{
    halvane::HalvaneProcessor processor;
    tessary::GenericEditor editor (processor);
    const auto design = tessary::GenericEditor::designSizeFor (editor.getControls().size());
    editor.setSize (juce::roundToInt ((float) design.x * scale), juce::roundToInt ((float) design.y * scale));

    // The editor lays itself out at its own scale; drawn one device pixel to one of its pixels.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    vorlgallery::paintComponentAt (g, editor, {});
}
