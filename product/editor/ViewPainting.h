#pragma once

// Drawing the product's views share: the label font each view keeps (remade only when its
// drawing unit changes), the dark well inside a view panel (the backdrop picture, faint, under a
// vignette) and the image cache of a view's static drawing.

#include "kit/LiveResize.h"
#include "kit/Painters.h"
#include "kit/Theme.h"

#include <algorithm>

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

// A rectangle whose negative width or height is clamped to 0.
inline juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, std::max (w, 0.0f), std::max (h, 0.0f) };
}

// Draws a view's static drawing (W x H at the origin) from cache; when the cache is empty or of
// another size it is made anew and drawn by draw, called with graphics in view coordinates.
// While the view's window is being resized (vx::keepsStandIn), a picture of another size drawn
// at the same pixel scale is shown stretched to the size instead (vx::stretchedCopy, once per
// size), and made anew once the size has settled (the window then repaints whole).
template <typename Draw>
void drawCached (juce::Graphics& g, vx::KeptPicture& cache, float W, float H, float scale, Draw&& draw)
{
    const int pixelWidth = std::max (juce::roundToInt (W * scale), 1);
    const int pixelHeight = std::max (juce::roundToInt (H * scale), 1);
    auto& image = cache.image;
    if (! image.isValid() || image.getWidth() != pixelWidth || image.getHeight() != pixelHeight
        || cache.scale != scale)
    {
        if (image.isValid() && cache.scale == scale && vx::keepsStandIn (cache.owner, pixelWidth * pixelHeight))
        {
            auto& standIn = cache.standIn;
            if (standIn.getWidth() != pixelWidth || standIn.getHeight() != pixelHeight)
                standIn = vx::stretchedCopy (image, image.getBounds(), pixelWidth, pixelHeight, standIn);
            cache.standInShown = true;
            vx::drawPictureUnderClip (g, standIn, scale);
            return;
        }
        // (The stand-in goes before the new picture is made, which takes over the old one's memory
        // when that holds it.)
        cache.standIn = {};
        image = vx::remakePicture (image, juce::Image::ARGB, pixelWidth, pixelHeight, true);
        cache.scale = scale;
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale ((float) pixelWidth / std::max (W, 1.0f),
                                                       (float) pixelHeight / std::max (H, 1.0f)));
        draw (ig);
    }
    cache.standInShown = false;
    vx::drawPictureUnderClip (g, image, scale);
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
