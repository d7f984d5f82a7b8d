#include "kit/KnobPainter.h"

#include "kit/HelpBar.h"
#include "kit/KnobBody.h"
#include "kit/LiveResize.h"
#include "kit/Painters.h"
#include "kit/Theme.h"

#include <cmath>

namespace vx
{

namespace
{
// The point at angle a (clockwise from 12 o'clock) on radius r around c.
juce::Point<float> onCircle (juce::Point<float> c, float r, float a)
{
    // Angle 0 is 12 o'clock and positive angles turn clockwise (y grows downward), the same
    // convention Path::addCentredArc uses. The points therefore line up with the arcs drawn here.
    return { c.x + r * std::sin (a), c.y - r * std::cos (a) };
}

void fillCircle (juce::Graphics& g, juce::Point<float> c, float diameter)
{
    g.fillEllipse (c.x - 0.5f * diameter, c.y - 0.5f * diameter, diameter, diameter);
}

void strokeRadial (juce::Graphics& g, juce::Point<float> c, float angle, float r0, float r1,
                   const juce::PathStrokeType& stroke)
{
    juce::Path p;
    p.startNewSubPath (onCircle (c, r0, angle));
    p.lineTo (onCircle (c, r1, angle));
    g.strokePath (p, stroke);
}
} // namespace

//==============================================================================
KnobGeometry knobGeometry (int sizeClass)
{
    switch (sizeClass)
    {
        // Any size class other than knobMedium or knobSmall gets the last set; drawKnobParts also
        // treats those as large.
        case knobMedium: return { 46.0f, 84.0f, 90.0f, 4.0f, 53.0f, 14.0f, 70.0f, 17.0f };
        case knobSmall:  return { 34.0f, 64.0f, 76.0f, 3.0f, 40.0f, 14.0f, 58.0f, 16.0f };
        default:         return { 60.0f, 112.0f, 104.0f, 4.0f, 67.0f, 14.0f, 84.0f, 17.0f };
    }
}

//==============================================================================
KnobState makeKnobState (const juce::Slider& slider, float position, float startAngle, float endAngle)
{
    KnobState st;
    st.position = position;
    st.startAngle = startAngle;
    st.endAngle = endAngle;

    const auto min = slider.getMinimum();
    const auto max = slider.getMaximum();
    const auto interval = slider.getInterval();
    const auto value = slider.getValue();
    const auto dc = slider.getDoubleClickReturnValue();
    // valueToProportionOfLength is not const in JUCE's interface; it reads only.
    auto& mutableSlider = const_cast<juce::Slider&> (slider);
    auto proportion = [&mutableSlider] (double v) { return static_cast<float> (mutableSlider.valueToProportionOfLength (v)); };

    // Without the property, a range that spans zero counts as bipolar.
    const bool bipolar = propertyBool (slider, props::bipolar, min < 0.0 && max > 0.0);
    // The arc starts at 0 for a range spanning zero; at min for an all-positive range; at max for
    // an all-negative one. Example: range −12..12 on a linear slider gives origin 0.5; range
    // −10..−2 gives proportion(−2), which is 1.
    st.bipolarOrigin = bipolar ? proportion (min > 0.0 ? min : juce::jmin (max, 0.0)) : 0.0f;

    // The double-click value is clamped to the range first, so a default outside the range puts
    // the dot at an end.
    st.defaultPosition = proportion (juce::jlimit (min, max, dc));
    // The tolerance is 0.1 % of the range plus half a step. Example: range 0..100 with interval 1
    // gives 0.6, so value 50.5 with default 50 counts as at default.
    st.atDefault = (max - min) * 0.001 + interval * 0.5 > std::abs (value - dc);

    st.enabled = slider.isEnabled();
    const auto preview = knobPreviewState (slider);
    // Preview state 2 acts as pressed, 1 as hovered and 3 as focused. Press and hover count only
    // when enabled, but focus does not depend on enabled.
    st.dragging = st.enabled && (slider.isMouseButtonDown() || preview == 2);
    st.highlighted = st.enabled && (st.dragging || preview == 1 || slider.isMouseOver (true));
    st.focused = slider.hasKeyboardFocus (true) || preview == 3;

    // The modulation is set only when a depth property exists. The painters draw the modulation
    // ring only when it is present.
    if (hasProperty (slider, props::modDepth))
    {
        KnobModulation m;
        m.depth = static_cast<float> (propertyDouble (slider, props::modDepth, 0.0));
        m.value = static_cast<float> (propertyDouble (slider, props::modValue, 0.0));
        m.colour = propertyColour (slider, props::modColour, colours::sage);
        m.readable = propertyBool (slider, props::readableModulation, false);
        st.modulation = m;
    }

    st.varyRange = static_cast<float> (propertyDouble (slider, props::varyRange, 0.0));
    st.varyLive = static_cast<float> (propertyDouble (slider, props::varyLive, 0.0));

    if (hasProperty (slider, props::arcColour))
        st.arcColour = propertyColour (slider, props::arcColour, colours::valueArc);
    st.bypassed = propertyBool (slider, props::bypassed, false);

    return st;
}

//==============================================================================
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness,
                float fromAngle, float toAngle, juce::Colour colour)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void strokeValueArc (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness,
                     float a, float b, juce::Colour colour, float widthFactor)
{
    // Spans under 0.001 radians draw nothing, which skips zero-length arcs.
    if (std::abs (b - a) < 0.001f)
        return;
    // The angles are ordered first, so an arc that runs backward from its origin strokes the same
    // span.
    strokeArc (g, centre, radius, thickness * widthFactor, juce::jmin (a, b), juce::jmax (a, b), colour);
}

//==============================================================================
namespace
{
// The knob's drawing unit and centre in the bounds; unit 0 when too small to draw.
float knobUnit (juce::Rectangle<float> bounds)
{
    const auto u = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 60.0f;
    // Units of 0.05 or less (a square up to 3 pixels) count as too small. drawKnobParts uses the
    // same threshold.
    return u <= 0.05f ? 0.0f : u;
}

// Centre of the Vary range's live dot.
juce::Point<float> varyDotCentre (juce::Point<float> c, float u, const KnobState& st)
{
    const auto sweep = st.endAngle - st.startAngle;
    // The live offset is scaled by the range and clamped to the track. Example: position 0.5,
    // range 0.2, live 0.5 gives q = 0.6.
    const auto q = juce::jlimit (0.0f, 1.0f, st.position + st.varyLive * st.varyRange);
    return onCircle (c, 29.2f * u, st.startAngle + q * sweep);
}

// Centre of the modulation's live marker (st.modulation must be set).
juce::Point<float> modulationMarkerCentre (juce::Point<float> c, float u, float side, const KnobState& st)
{
    const auto& m = *st.modulation;
    const auto start = st.startAngle, sweep = st.endAngle - st.startAngle;
    const auto lowAngle = juce::jmin (st.startAngle, st.endAngle), highAngle = juce::jmax (st.startAngle, st.endAngle);
    const auto Av = start + st.position * sweep;
    // This radius must match the one drawKnobParts strokes the ring at, so the live marker sits on
    // the ring baked into the cached picture.
    const auto R = m.readable ? juce::jmin (0.5f * side - 0.5f * juce::jmax (2.6f * u, 2.0f), 29.0f * u) : 29.2f * u;
    // A live position overrides the depth-based end. Without one, the marker sits at value × depth
    // past the pointer, clamped to the track.
    const auto angle = m.live ? start + juce::jlimit (0.0f, 1.0f, *m.live) * sweep
                              : juce::jlimit (lowAngle, highAngle, Av + m.value * m.depth * sweep);
    return onCircle (c, R, angle);
}

void drawFocusRing (juce::Graphics& g, juce::Point<float> c, float u, float hair)
{
    const auto l = juce::jmax (u, hair);
    // The stroke's outer edge lands at 30 u, half the knob square. Example: u = 1 and l = 1 give r
    // = 29.5, so the ring covers 29..30.
    const auto r = 29.5f * u - 0.5f * l + 0.5f * u;
    g.setColour (colours::accent.withAlpha (0.85f));
    g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, l);
}

// What drawKnobParts draws: the knob without its two moving markers, the markers (the Vary
// range's live dot, the modulation's marker), and the focus ring.
enum KnobParts : int
{
    knobStill = 1,
    knobMarkers = 2,
    knobFocus = 4,
    knobAll = knobStill | knobMarkers | knobFocus
};

void drawKnobParts (juce::Graphics& g, juce::Rectangle<float> bounds, const KnobState& st, int sizeClass, int parts)
{
    // The unit comes from the shorter side, so the knob stays round and centred in a non-square
    // bounds.
    const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto k = knobGeometry (sizeClass).knobSize;
    const auto u = side / 60.0f;
    if (u <= 0.05f)
        return;

    const bool large = sizeClass != knobMedium && sizeClass != knobSmall;
    const auto c = bounds.getCentre();
    const auto start = st.startAngle;
    const auto end = st.endAngle;
    const auto sweep = end - start;
    const auto lowAngle = juce::jmin (start, end);
    const auto highAngle = juce::jmax (start, end);
    const auto Av = start + st.position * sweep;
    const auto Ad = start + st.defaultPosition * sweep;
    const auto A0 = start + st.bipolarOrigin * sweep;
    // The reference scale is the square's side over the geometry's knob size, so the hairline
    // follows this size class.
    const auto hair = hairlineWidth (g, side / k);
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;

    juce::Graphics::ScopedSaveState saved (g);
    // The whole knob is composited at 45 % in one layer. Every return after this point must end
    // the layer.
    if (! st.enabled)
        g.beginTransparencyLayer (0.45f);

    const bool still = (parts & knobStill) != 0;
    const bool markers = (parts & knobMarkers) != 0;

    if (still)
    {
        // 1. End ticks (not where the default dot sits).
        {
            g.setColour (st.highlighted ? colours::textMuted : colours::textDisabled.withAlpha (0.7f));
            const juce::PathStrokeType stroke (juce::jmax (u, hair), juce::PathStrokeType::curved, juce::PathStrokeType::butt);
            // An end tick is skipped when the default dot is within 0.05 radians of it, so the two
            // never overlap.
            for (auto a : { start, end })
                if (std::abs (a - Ad) >= 0.05f)
                    strokeRadial (g, c, a, 27.0f * u, 28.0f * u, stroke);
        }

        // 2. Default dot.
        {
            g.setColour (st.atDefault ? colours::accentBright.interpolatedWith (colours::text, 0.5f)
                                      : colours::accentBright.withAlpha (0.45f));
            const auto ds = juce::jmax (2.3f * u, 1.8f);
            // The dot is pushed outward by half its size, so its inner edge sits at 26.4 u, just
            // outside the track.
            fillCircle (g, onCircle (c, 26.4f * u + 0.5f * ds, Ad), ds);
        }

        // 3. Well.
        {
            const auto w = 23.4f * u;
            g.setGradientFill (juce::ColourGradient (black.withAlpha (0.2f), c.x, c.y - w,
                                                     black.withAlpha (0.55f), c.x, c.y + w, false));
            fillCircle (g, c, 2.0f * w);
        }

        // 4. Drop shadow.
        {
            const juce::Point<float> sc (c.x + 0.9f * u, c.y + 2.2f * u);
            const auto r = 1.12f * 22.5f * u;
            juce::ColourGradient grad (black.withAlpha (0.85f), sc.x, sc.y, black.withAlpha (0.0f), sc.x + r, sc.y, true);
            grad.addColour (0.8, black.withAlpha (0.6f));
            g.setGradientFill (grad);
            fillCircle (g, sc, 2.0f * r);
        }

        // 5. Well highlight.
        {
            juce::Path p;
            p.addCentredArc (c.x, c.y, 23.4f * u, 23.4f * u, 0.0f, -2.2f, 0.6f, true);
            g.setColour (white.withAlpha (0.05f));
            g.strokePath (p, juce::PathStrokeType (juce::jmax (0.7f * u, 0.6f), juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
        }

        // 6. Track.
        strokeArc (g, c, 25.2f * u, 3.48f * u, start, end, black.withAlpha (0.55f));
        // The track is built from four concentric strokes: a dark base, a faint outer light, the
        // track colour, and an inner edge line.
        strokeArc (g, c, 27.072f * u, juce::jmax (0.6f * u, 0.6f), start, end, white.withAlpha (0.06f));
        strokeArc (g, c, 25.2f * u, 2.4f * u, start, end, colours::knobTrack);
        strokeArc (g, c, 24.48f * u, 0.96f * u, start, end, colours::trackEdge.withAlpha (0.16f));

        // 7. Value arc.
        if (std::abs (st.position - st.bipolarOrigin) > 0.002f)
        {
            juce::Colour K = st.bypassed          ? colours::textDisabled
                           : st.arcColour         ? *st.arcColour
                           : large                ? colours::valueArc
                                                  : juce::Colour (0xffc6a57a).withAlpha (0.85f);
            // Dragging wins over hover in brightening the arc colour.
            if (st.dragging)
                K = K.brighter (0.15f);
            else if (st.highlighted)
                K = K.brighter (0.08f);

            const auto r = 25.2f * u;
            const auto t = 2.4f * u;

            // Five wide, faint passes (1.2 to 2.2 times the width) build a glow behind the arc. A
            // bypassed knob gets no glow.
            if (! st.bypassed)
                for (int i = 0; i < 5; ++i)
                    strokeValueArc (g, c, r, t, A0, Av, K.withAlpha (large ? 0.06f : 0.03f), 1.2f + 0.25f * (float) i);

            strokeValueArc (g, c, r, t, A0, Av, K, 0.85f);
            // The last 35 % of the span toward the pointer is overdrawn lighter, so the arc
            // brightens at its tip.
            strokeValueArc (g, c, r, t, Av - (Av - A0) * 0.35f, Av, K.interpolatedWith (colours::text, 0.25f).withAlpha (0.6f), 0.85f);

            g.setColour (K.interpolatedWith (colours::text, 0.6f));
            fillCircle (g, onCircle (c, r, Av), 2.4f * u);
        }
    }

    // 8. Vary ring.
    if (st.varyRange > 0.0005f)
    {
        const auto R = 29.2f * u;
        const auto t = juce::jmax (1.6f * u, 1.2f);
        if (still)
        {
            strokeArc (g, c, R, t, start, end, white.withAlpha (0.07f));

            // The range is clamped to the track. Example: position 0.9 and range 0.2 give
            // 0.7..1.0.
            const auto lo = juce::jlimit (0.0f, 1.0f, st.position - st.varyRange);
            const auto hi = juce::jlimit (0.0f, 1.0f, st.position + st.varyRange);
            const auto aLo = start + lo * sweep;
            const auto aHi = start + hi * sweep;
            strokeValueArc (g, c, R, t, aLo, aHi, colours::sage.withAlpha (0.18f), 2.2f);
            strokeValueArc (g, c, R, t, aLo, aHi, colours::sage.withAlpha (st.enabled ? 1.0f : 0.5f), 1.0f);
        }

        // Only the live dot is a marker. The ring itself is baked into the still picture.
        if (markers)
        {
            g.setColour (colours::sage.brighter (0.6f));
            fillCircle (g, varyDotCentre (c, u, st), 3.0f * u);
        }
    }

    // 9. Modulation ring.
    if (st.modulation)
    {
        const auto& m = *st.modulation;
        float from, to;
        // An explicit range overrides depth. Each end is clamped to the track.
        if (m.range)
        {
            from = start + juce::jlimit (0.0f, 1.0f, m.range->first) * sweep;
            to = start + juce::jlimit (0.0f, 1.0f, m.range->second) * sweep;
        }
        else
        {
            from = Av;
            to = juce::jlimit (lowAngle, highAngle, Av + m.depth * sweep);
        }

        float t, R;
        if (m.readable)
        {
            t = juce::jmax (2.6f * u, 2.0f);
            // The readable ring's outer edge stays within half the knob square. With t = 2.6 u, R
            // is 28.7 u rather than 29 u.
            R = juce::jmin (0.5f * side - 0.5f * t, 29.0f * u);
            // A readable arc shorter than minSpan radians (but not empty) is widened to minSpan
            // around its middle, then pushed back inside the track at either end. A sweep shorter
            // than minSpan caps it at the sweep.
            const auto L = std::abs (to - from);
            const auto minSpan = juce::jmin (0.1396263f, sweep);
            if (L > 1.0e-5f && L < minSpan)
            {
                const auto M = 0.5f * (from + to);
                from = M - 0.5f * minSpan;
                if (from < start)
                {
                    from = start;
                    to = start + minSpan;
                }
                else
                {
                    from = juce::jmin (end - minSpan, M - 0.5f * minSpan);
                    to = from + minSpan;
                }
            }
        }
        else
        {
            t = 1.6f * u;
            R = 29.2f * u;
        }

        if (still)
            strokeValueArc (g, c, R, t, from, to, m.colour, 1.0f);

        if (markers)
        {
            g.setColour (colours::text);
            fillCircle (g, modulationMarkerCentre (c, u, side, st), 2.4f * u);
        }
    }

    // The markers-and-focus pass stops here, without the body and pointer. The transparency layer
    // is ended on this path too.
    if (! still)
    {
        if (st.focused && (parts & knobFocus) != 0)
            drawFocusRing (g, c, u, hair);
        if (! st.enabled)
            g.endTransparencyLayer();
        return;
    }

    // 10. Body.
    drawKnobBody (g, c, u, st.highlighted && st.enabled);

    // 11. Pointer.
    {
        // The pointer runs from 8 u to 17.6 u along the value angle, inside the face radius.
        const auto p0 = onCircle (c, 8.0f * u, Av);
        const auto p1 = onCircle (c, 17.6f * u, Av);
        // The shadow copy is offset slightly downward and drawn wider before the line itself.
        const auto down = juce::Point<float> (0.0f, 0.7f * u);

        juce::Path shadow;
        shadow.startNewSubPath (p0 + down);
        shadow.lineTo (p1 + down);
        g.setColour (black.withAlpha (0.7f));
        g.strokePath (shadow, juce::PathStrokeType (juce::jmax (3.0f * u, 1.6f), juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));

        juce::Path line;
        line.startNewSubPath (p0);
        line.lineTo (p1);
        g.setColour (st.enabled ? colours::accentPale : colours::textDisabled);
        g.strokePath (line, juce::PathStrokeType (juce::jmax (2.0f * u, 1.2f), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }

    // 12. Focus ring.
    if (st.focused && (parts & knobFocus) != 0)
        drawFocusRing (g, c, u, hair);

    if (! st.enabled)
        g.endTransparencyLayer();
}
} // namespace

//==============================================================================
void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, const KnobState& state, int sizeClass)
{
    drawKnobParts (g, bounds, state, sizeClass, knobAll);
}

std::array<juce::Rectangle<float>, 2> knobMarkerAreas (juce::Rectangle<float> bounds, const KnobState& st)
{
    std::array<juce::Rectangle<float>, 2> areas;
    const auto u = knobUnit (bounds);
    if (u <= 0.0f)
        return areas;

    const auto c = bounds.getCentre();
    const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    // One pixel of room on every side for the edge's antialiasing.
    auto around = [] (juce::Point<float> centre, float diameter)
    {
        return juce::Rectangle<float> (diameter + 2.0f, diameter + 2.0f).withCentre (centre);
    };

    if (st.varyRange > 0.0005f)
        areas[0] = around (varyDotCentre (c, u, st), 3.0f * u);
    if (st.modulation)
        areas[1] = around (modulationMarkerCentre (c, u, side, st), 2.4f * u);
    return areas;
}

//==============================================================================
bool KnobPicture::Key::operator== (const Key& o) const noexcept
{
    // Covers every field the still part reads. focused is cleared before comparison. The
    // modulation value and the Vary live position move only the markers, which are drawn live, so
    // they are left out.
    const auto& a = state;
    const auto& b = o.state;
    const bool sameModulation = a.modulation.has_value() == b.modulation.has_value()
        && (! a.modulation
            || (a.modulation->depth == b.modulation->depth && a.modulation->colour == b.modulation->colour
                && a.modulation->range == b.modulation->range && a.modulation->readable == b.modulation->readable
                // where the marker sits does not matter, only whether it follows a live position
                && a.modulation->live.has_value() == b.modulation->live.has_value()));

    return sizeClass == o.sizeClass && bounds == o.bounds && scale == o.scale
        && a.position == b.position && a.startAngle == b.startAngle && a.endAngle == b.endAngle
        && a.bipolarOrigin == b.bipolarOrigin && a.defaultPosition == b.defaultPosition
        && a.enabled == b.enabled && a.highlighted == b.highlighted && a.dragging == b.dragging
        && a.atDefault == b.atDefault && a.varyRange == b.varyRange && a.arcColour == b.arcColour
        && a.bypassed == b.bypassed && sameModulation;
}

void KnobPicture::draw (juce::Graphics& g, juce::Rectangle<float> bounds, const KnobState& state, int sizeClass)
{
    const auto u = knobUnit (bounds);
    if (u <= 0.0f)
        return;

    // A disabled knob is drawn through a transparency layer as a whole; it does not move. At a
    // fractional device scale the component's origin can fall between device pixels, where a
    // copied picture would be resampled and blur: the knob is drawn directly there.
    const float scale = physicalScale (g);
    // Comparing with floor sends a fractional scale such as 1.25 to direct drawing, while 1 or 2
    // use the cached picture.
    if (! state.enabled || scale != std::floor (scale))
    {
        drawKnob (g, bounds, state, sizeClass);
        return;
    }

    Key key { state, bounds, sizeClass, scale };
    // Focus is drawn live every paint, so it must not invalidate the picture.
    key.state.focused = false;

    if (image.isValid() && ! (key == shownKey) && owner != nullptr)
    {
        // Only the place changed, while the window is being resized: the last picture, scaled
        // about the knob's centre to the new size, stands in.
        auto moved = shownKey;
        moved.bounds = key.bounds;
        const auto before = shownKey.bounds, now = key.bounds;
        const auto sideBefore = juce::jmin (before.getWidth(), before.getHeight());
        if (moved == key && sideBefore > 0.0f && keepsStandIn (*owner, image.getWidth() * image.getHeight()))
        {
            // Scales by the ratio of the new side to the old one, about the old centre, then moves
            // to the new centre.
            const auto k = juce::jmin (now.getWidth(), now.getHeight()) / sideBefore;
            const auto from = before.getCentre(), to = now.getCentre();
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                // The image's pixels go back to device space at its origin, to logical units by
                // 1/scale, then about the old centre, scaled by k, to the new centre.
                g.drawImageTransformed (image, juce::AffineTransform::translation ((float) originX, (float) originY)
                                                   .scaled (1.0f / scale)
                                                   .translated (-from.x, -from.y)
                                                   .scaled (k)
                                                   .translated (to.x, to.y));
            }
            drawKnobParts (g, bounds, state, sizeClass, knobMarkers | knobFocus);
            return;
        }
    }

    if (! image.isValid() || ! (key == shownKey))
    {
        // The picture covers what the knob draws in device pixels (the Vary ring's glow reaches
        // about 31 units from the centre, a unit beyond the square) and keeps the bounds'
        // position within a pixel, so that it lands on the pixels the knob would.
        const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight());
        // The square is grown by 1.5 u each side, then converted to device pixels. Example: bounds
        // 0,0,60,60 at scale 1 give −1.5..61.5, so originX = −3 and w = 66.
        const auto device = (juce::Rectangle<float> (side, side).withCentre (bounds.getCentre()).expanded (1.5f * u)) * scale;
        // Flooring the origin and padding one pixel keeps the picture on whole device pixels with
        // room for antialiasing.
        originX = (int) std::floor (device.getX()) - 1;
        originY = (int) std::floor (device.getY()) - 1;
        const int w = (int) std::ceil (device.getRight()) + 1 - originX;
        const int h = (int) std::ceil (device.getBottom()) + 1 - originY;

        // An image of the same size is cleared and reused instead of being reallocated.
        if (! image.isValid() || image.getWidth() != w || image.getHeight() != h)
            image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        else
            image.clear (image.getBounds());

        juce::Graphics ig (image);
        // Draws in logical coordinates, scaled and shifted so that the bounds land on the same
        // device pixels as a direct draw.
        ig.addTransform (juce::AffineTransform::scale (scale).translated ((float) -originX, (float) -originY));
        // Drawn from key.state, whose focused is false, so no focus ring is baked in.
        drawKnobParts (ig, bounds, key.state, sizeClass, knobStill);
        shownKey = key;
    }

    // The scale is whole and the origin is a device pixel, so the blit is pixel-aligned and does
    // not blur.
    g.drawImageTransformed (image, juce::AffineTransform::translation ((float) originX, (float) originY).scaled (1.0f / scale));
    drawKnobParts (g, bounds, state, sizeClass, knobMarkers | knobFocus);
}

} // namespace vx
