/*
 * Draws a square icon button whose glyph is picked by an integer kind given at construction.
 * paintButton centres a square in the bounds and may first paint a shaded round pill behind the
 * glyph, which shrinks the glyph box. It then picks a colour from the enabled, toggled or hovered
 * state and the dark-ground flag, and calls drawGlyph. drawGlyph works from its arguments alone,
 * strokes or fills a few paths per kind, and sizes its strokes from the full side rather than the
 * glyph box.
 */
#include "IconButton.h"

#include "HelpBar.h"
#include "Theme.h"

namespace vx
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Hover and toggle share one active colour. A disabled button ignores both and uses a faded
    // colour.
    juce::Colour glyphColour (const juce::Button& b, bool highlighted, bool onDark)
    {
        const bool enabled = b.isEnabled();
        const bool active = b.getToggleState() || highlighted;

        if (onDark)
        {
            if (! enabled)  return colours::textSoft.withAlpha ((juce::uint8) 102);
            return active ? colours::white : colours::textStrong;
        }

        if (! enabled)  return colours::textDisabled.withAlpha ((juce::uint8) 128);
        return active ? colours::text : colours::label;
    }
} // namespace

IconButton::IconButton (const juce::String& name, int k)
    : juce::Button (name), kind (k)
{
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // Example: 30×24 bounds give side 24, x0 3, y0 0, a glyph box at (8.28, 5.28) and S = 13.44.
    const float side = juce::jmin (w, h);
    const float x0 = (w - side) * 0.5f;
    const float y0 = (h - side) * 0.5f;

    float gx = x0 + 0.22f * side;
    float gy = y0 + 0.22f * side;
    float S = 0.56f * side;
    // Only the glyph drops by half a pixel when pressed; the pill shows the press through its
    // colours instead.
    if (down)
        gy += 0.5f;

    const bool onDark = isOnDark (this);
    // The pill appears only on a light ground, above about 20 px, and when "vxIconPill" is absent
    // or true.
    const bool pill = ! onDark && side > 20.5f && propertyBool (*this, props::iconPill, true);

    if (pill)
    {
        const float p = juce::jmax (side - 2.0f, 0.0f);
        const juce::Rectangle<float> pillSquare (x0 + 1.0f, y0 + 1.0f, p, p);

        // The shadow is the same ellipse shifted 1 px down and drawn first, so it shows only as a
        // lower rim.
        g.setColour (colours::shadow.withAlpha ((juce::uint8) 82));
        g.fillEllipse (pillSquare.translated (0.0f, 1.0f));

        g.setGradientFill (juce::ColourGradient (down ? colours::iconPillDownTop : colours::iconPillTop,
                                                 0.0f, pillSquare.getY(),
                                                 down ? colours::iconPillDownBottom : colours::iconPillBottom,
                                                 0.0f, pillSquare.getBottom(), false));
        g.fillEllipse (pillSquare);

        // The 1 px ring is offset by 1.5 and is 1 px smaller than the pill, so its stroke sits
        // just inside the pill's edge.
        const float ring = juce::jmax (p - 1.0f, 0.0f);
        g.setColour (highlighted ? colours::border : colours::hairline);
        g.drawEllipse (x0 + 1.5f, y0 + 1.5f, ring, ring, 1.0f);

        // Shifting by 0.05·side and shrinking by 0.1·side keeps the glyph centred. At side 24, S
        // goes from 13.44 to 11.04.
        gx += 0.05f * side;
        gy += 0.05f * side;
        S = juce::jmax (S - 0.1f * side, 0.0f);
    }

    g.setColour (glyphColour (*this, highlighted, onDark));
    drawGlyph (g, kind, { gx, gy, S, S }, side);
}

void IconButton::drawGlyph (juce::Graphics& g, int glyphKind, juce::Rectangle<float> box, float side)
{
    const float gx = box.getX(), gy = box.getY(), S = box.getWidth();
    // Thickness comes from side, not S, so the pill's smaller box does not thin the strokes.
    const float t = juce::jmax (0.075f * side, 1.2f);
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const float cx = gx + S * 0.5f;
    const float cy = gy + S * 0.5f;
    const float r0 = S * 0.5f;

    juce::Path path;

    switch (glyphKind)
    {
        case undo:
        case redo:
        {
            // d mirrors the glyph: for undo the arrowhead sits at the arc's 9 o'clock end, and for
            // redo at 3 o'clock; both point down.
            const float d = glyphKind == undo ? 1.0f : -1.0f;
            const float acy = cy + 0.15f * r0;
            const float ra = 0.75f * r0;
            path.addCentredArc (cx, acy, ra, ra, 0.0f, -d * pi * 0.5f, d * 0.55f * pi, true);
            g.strokePath (path, stroke);

            const float sx = cx - d * ra, sy = acy;
            juce::Path head;
            head.addTriangle (sx - 0.32f * r0, sy - 0.05f * r0, sx + 0.32f * r0, sy - 0.05f * r0, sx, sy + 0.38f * r0);
            g.fillPath (head);
            break;
        }

        case chevronUp:
        case chevronDown:
        case chevronLeft:
        case chevronRight:
        {
            // Indexed by glyphKind - chevronUp, so up, down, left and right must be consecutive
            // enumerators in that order.
            static constexpr float dirs[4][2] = { { 0, -1 }, { 0, 1 }, { -1, 0 }, { 1, 0 } };
            const float dx = dirs[glyphKind - chevronUp][0], dy = dirs[glyphKind - chevronUp][1];
            const float a = 0.42f * r0, ax = a * dx, ay = a * dy;
            // For right (dx 1, dy 0) with a = 0.42·r0, the path runs from (cx - a/2, cy - a) to
            // the tip (cx + a/2, cy) and back to (cx - a/2, cy + a).
            path.startNewSubPath (cx - ax / 2 - ay, cy - ay / 2 - ax);
            path.lineTo (cx + ax / 2, cy + ay / 2);
            path.lineTo (cx - ax / 2 + ay, cy - ay / 2 + ax);
            g.strokePath (path, stroke);
            break;
        }

        case save:
        {
            const float bx = gx + 0.1f * r0, by = gy + 0.1f * r0, bs = S - 0.2f * r0;
            path.addRoundedRectangle (bx, by, bs, bs, 0.15f * r0);
            g.strokePath (path, stroke);
            g.fillRect (juce::Rectangle<float> (bx + 0.25f * bs, by, 0.5f * bs, 0.3f * bs));
            g.drawRect (juce::Rectangle<float> (bx + 0.22f * bs, by + 0.55f * bs, 0.56f * bs, 0.45f * bs), 0.8f * t);
            break;
        }

        case dice:
        {
            const auto r = box.reduced (0.08f * r0);
            path.addRoundedRectangle (r, 0.28f * r0);
            g.strokePath (path, stroke);
            // Three pips on the diagonal, each at least 2.2 px wide so they stay visible on small
            // buttons.
            const float pip = juce::jmax (0.3f * r0, 2.2f);
            for (const float k : { 0.0f, -0.42f, 0.42f })
                g.fillEllipse (cx + k * r0 - pip / 2, cy + k * r0 - pip / 2, pip, pip);
            break;
        }

        case info:
        {
            path.addEllipse (box.reduced (0.05f * r0));
            g.strokePath (path, stroke);
            g.fillRect (juce::Rectangle<float> (cx - t / 2, cy - 0.1f * r0, t, 0.6f * r0));
            const float dot = 1.4f * t;
            g.fillEllipse (cx - dot / 2, cy - 0.4f * r0 - dot / 2, dot, dot);
            break;
        }

        case power:
        {
            const float rr = 0.78f * r0;
            // The arc leaves a gap of about 40 degrees on each side of 12 o'clock, and the stem is
            // drawn through that gap.
            path.addCentredArc (cx, cy + 0.08f * r0, rr, rr, 0.0f, 0.22f * pi, 1.78f * pi, true);
            path.startNewSubPath (cx, cy - 0.95f * r0);
            path.lineTo (cx, cy - 0.1f * r0);
            g.strokePath (path, stroke);
            break;
        }

        case folder:
        {
            path.startNewSubPath (gx, gy + 0.3f * r0);
            path.lineTo (gx + 0.7f * r0, gy + 0.3f * r0);
            path.lineTo (gx + 0.9f * r0, gy + 0.55f * r0);
            path.lineTo (gx + S, gy + 0.55f * r0);
            path.lineTo (gx + S, gy + S - 0.2f * r0);
            path.lineTo (gx, gy + S - 0.2f * r0);
            path.closeSubPath();
            g.strokePath (path, stroke);
            break;
        }

        case plus:
        {
            path.startNewSubPath (cx - 0.7f * r0, cy);
            path.lineTo (cx + 0.7f * r0, cy);
            path.startNewSubPath (cx, cy - 0.7f * r0);
            path.lineTo (cx, cy + 0.7f * r0);
            g.strokePath (path, stroke);
            break;
        }

        case cross:
        {
            path.startNewSubPath (cx - 0.55f * r0, cy - 0.55f * r0);
            path.lineTo (cx + 0.55f * r0, cy + 0.55f * r0);
            path.startNewSubPath (cx + 0.55f * r0, cy - 0.55f * r0);
            path.lineTo (cx - 0.55f * r0, cy + 0.55f * r0);
            g.strokePath (path, stroke);
            break;
        }

        // An unknown kind draws no glyph, but the pill is still painted.
        default:
            break;
    }
}

} // namespace vx
