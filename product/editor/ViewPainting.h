#pragma once

// Drawing the product's views share: the label font each view keeps (remade only when its
// drawing unit changes) and the dark well inside a view panel (the backdrop picture, faint,
// under a vignette).

#include "kit/Painters.h"
#include "kit/Theme.h"

namespace halvane
{

// Remakes font (Archivo at 10 units) when unit differs from fontUnit, the unit it was made for.
inline void refreshLabelFont (juce::Font& font, float& fontUnit, float unit)
{
    if (unit == fontUnit)
        return;
    fontUnit = unit;
    font = vx::fontFromTypeface (vx::archivoRegularTypeface(), 10.0f * unit);
}

// Fills inner (rounded by 5 units) with the backdrop at the opacity, darkened towards its sides.
// scale: device pixels per unit of g, for the backdrop's size.
inline void drawBackdropWell (juce::Graphics& g, juce::Rectangle<float> inner, float u, float scale, float opacity)
{
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (inner, 5.0f * u);
    g.reduceClipRegion (clip);

    const auto& backdrop = vx::backdropImage (juce::roundToInt (inner.getWidth() * scale),
                                              juce::roundToInt (inner.getHeight() * scale));
    if (backdrop.isValid())
    {
        g.setOpacity (opacity);
        g.drawImage (backdrop, inner, juce::RectanglePlacement::stretchToFit);
        g.setOpacity (1.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, inner.getCentre(),
                                             juce::Colours::black.withAlpha (0.6f),
                                             { inner.getX(), inner.getCentreY() }, true));
    g.fillRect (inner);
}

} // namespace halvane
