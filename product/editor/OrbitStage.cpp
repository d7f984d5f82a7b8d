/*
 * Draws two editor views over cached backgrounds. The orbit stage draws one half-circle orbit per
 * band, and on each an arc whose centre follows the band's live position, whose span follows its
 * width and whose brightness follows its level, with a glowing dot at the arc's centre. The arcs
 * and dots are rasterised by hand into a copy of the cached picture in device pixels. Its frame
 * tick compares a weighted sum of the live values with the last one and repaints only each arc's
 * old and new areas. The output meter drains an analysis tap each frame, repaints only the rows
 * whose peak or correlation changed, and draws each peak fill as one gradient row of pixels
 * repeated down the bar.
 */
#include "product/editor/OrbitStage.h"
#include "product/editor/ViewPainting.h"

#include "kit/Painters.h"
#include "kit/Theme.h"

#include <cmath>
#include <cstring>

namespace halvane
{

namespace
{
// Angles here run clockwise from straight up, so -halfPi and halfPi are the left and right ends of
// the half-circle orbits.
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Blends the premultiplied pixel src over the premultiplied ARGB word p.
inline void blendOver (juce::uint32& p, juce::uint32 srcRB, juce::uint32 srcAG, juce::uint32 srcAlpha) noexcept
{
    // keep is the share of the destination left over. srcAlpha 256 gives keep 0 and replaces p
    // with src; srcAlpha 0 gives keep 256 and leaves p as it was. Red and blue, then alpha and
    // green, are each scaled as two 8-bit lanes of one 32-bit product, and the mask drops the bits
    // the shift moves into the gap between the lanes.
    const juce::uint32 keep = 256 - srcAlpha;
    const juce::uint32 rb = (srcRB + (((p & 0xff00ffu) * keep) >> 8)) & 0xff00ffu;
    const juce::uint32 ag = (srcAG + ((((p >> 8) & 0xff00ffu) * keep) >> 8)) & 0xff00ffu;
    // Green and alpha go back up into their bytes.
    p = rb | (ag << 8);
}

// The colour c scaled by a (0..256) as premultiplied halves: red and blue, alpha and green.
inline void premultiplied (juce::Colour c, juce::uint32 a, juce::uint32& rb, juce::uint32& ag, juce::uint32& alpha) noexcept
{
    const auto p = c.getPixelARGB(); // premultiplied
    const juce::uint32 word = p.getNativeARGB();
    // a runs 0..256, and 256 keeps the colour as it is.
    rb = (((word & 0xff00ffu) * a) >> 8) & 0xff00ffu;
    ag = ((((word >> 8) & 0xff00ffu) * a) >> 8) & 0xff00ffu;
    // The alpha byte sits in ag's upper lane. Adding its top bit maps 255 to 256, 0 to 0 and 128
    // to 129, so an opaque colour gives blendOver a keep of 0 and hides what is under it.
    alpha = (ag >> 16) + ((ag >> 16) >> 7); // 0..256
}
} // namespace

// Pixel (x, y) of area is written at row y - area.getY() and column x - area.getX() of out, so out
// must start at area's top-left. The in-arc test needs start <= end with at most half a turn
// between them; arcFor's clamp to ±halfPi keeps that.
void OrbitStage::drawArc (juce::Image::BitmapData& out, juce::Rectangle<int> area, const ArcShape& arc) const
{
    // Every pixel of the ring around the orbit inside area: its distance to the arc (to the
    // circle inside the arc's angles, else to the nearer end) gives the coverage of both
    // strokes with their rounded ends, anti-aliased over one pixel.
    const float outer = arc.r + arc.wide + 1.0f, inner = std::max (arc.r - arc.wide - 1.0f, 0.0f);
    // The end directions as (sin, cos) in a frame where up is positive. p0 and p1 are the ends on
    // the circle in screen coordinates, where y grows downward, hence the minus.
    const float s0x = std::sin (arc.start), s0y = std::cos (arc.start);
    const float s1x = std::sin (arc.end), s1y = std::cos (arc.end);
    const float p0x = arc.cx + s0x * arc.r, p0y = arc.cy - s0y * arc.r;
    const float p1x = arc.cx + s1x * arc.r, p1y = arc.cy - s1y * arc.r;

    // Both colours are taken at full strength once per arc, not once per pixel.
    juce::uint32 wideRB, wideAG, wideAlpha, coreRB, coreAG, coreAlpha;
    premultiplied (arc.wideColour, 256, wideRB, wideAG, wideAlpha);
    premultiplied (arc.coreColour, 256, coreRB, coreAG, coreAlpha);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Rows whose pixel centre is at outer or beyond cannot touch the ring.
        const float dy = (float) y + 0.5f - arc.cy;
        if (std::abs (dy) >= outer)
            continue;
        // The half-chords of the ring at this row. Rows past inner's reach have no hole: xInner is
        // 0 and both spans meet at cx. Example: with outer 10 and inner 6, dy 8 gives xOuter 6 and
        // no hole; dy 3 gives xOuter ≈ 9.54 and xInner ≈ 5.20.
        const float xOuter = std::sqrt (outer * outer - dy * dy);
        const float xInner = std::abs (dy) < inner ? std::sqrt (inner * inner - dy * dy) : 0.0f;
        auto* row = reinterpret_cast<juce::uint32*> (out.getLinePointer (y - area.getY()));

        // The left span, then the right span, each clipped to area's columns. Pixels in the hole
        // are never visited.
        for (int side = 0; side < 2; ++side)
        {
            const float from = side == 0 ? arc.cx - xOuter : arc.cx + xInner;
            const float to = side == 0 ? arc.cx - xInner : arc.cx + xOuter;
            const int x0 = std::max (area.getX(), (int) std::floor (from));
            const int x1 = std::min (area.getRight(), (int) std::ceil (to));
            for (int x = x0; x < x1; ++x)
            {
                const float px = (float) x + 0.5f, py = (float) y + 0.5f;
                // wx and wy put the pixel centre in the same up-positive frame as the end
                // directions.
                const float wx = px - arc.cx, wy = arc.cy - py; // clockwise angles from straight up
                float d;
                // The pixel is within the arc's angles when it lies clockwise of the start
                // direction and not past the end direction (both cross-product tests). Then d is
                // its radial distance to the circle; otherwise d is its distance to the nearer end
                // point, which rounds the caps.
                if (wx * s0y - wy * s0x >= 0.0f && s1x * wy - s1y * wx >= 0.0f)
                    d = std::abs (std::sqrt (wx * wx + wy * wy) - arc.r);
                else
                    d = std::sqrt (std::min ((px - p0x) * (px - p0x) + (py - p0y) * (py - p0y),
                                             (px - p1x) * (px - p1x) + (py - p1y) * (py - p1y)));

                // Coverage ramps over one pixel. With wide 5, any d of 4.5 or less is fully
                // covered, 5.2 gives 0.3 (a = 76), and 5.5 or more gives nothing. Pixels the wide
                // stroke misses are skipped, so the core must be no wider than the wide stroke to
                // be drawn whole.
                const float wideCover = arc.wide + 0.5f - d;
                if (wideCover <= 0.0f)
                    continue;
                auto& p = row[x - area.getX()];
                if (wideCover >= 1.0f)
                    blendOver (p, wideRB, wideAG, wideAlpha);
                else
                {
                    const auto a = (juce::uint32) (wideCover * 256.0f);
                    // A partial coverage scales every premultiplied channel, alpha included, by
                    // a/256.
                    blendOver (p, (((wideRB * a) >> 8) & 0xff00ffu), (((wideAG * a) >> 8) & 0xff00ffu), (wideAlpha * a) >> 8);
                }

                // The core goes over the wide stroke in the same pass, with the same one-pixel
                // ramp.
                const float coreCover = arc.core + 0.5f - d;
                if (coreCover >= 1.0f)
                    blendOver (p, coreRB, coreAG, coreAlpha);
                else if (coreCover > 0.0f)
                {
                    const auto a = (juce::uint32) (coreCover * 256.0f);
                    blendOver (p, (((coreRB * a) >> 8) & 0xff00ffu), (((coreAG * a) >> 8) & 0xff00ffu), (coreAlpha * a) >> 8);
                }
            }
        }
    }
}

// Like drawArc, this writes each pixel of area at its offset from area's top-left in out. The dot
// is only drawn where the glow reaches, so dotRadius + 0.5 must stay within glowRadius for the
// disc to be whole.
void OrbitStage::drawDot (juce::Image::BitmapData& out, juce::Rectangle<int> area, float x, float y, float glowRadius,
                          juce::Colour glowColour, float dotRadius, juce::Colour dotColour) const
{
    // A glow fading from glowColour at the centre to nothing at glowRadius (a radial gradient's
    // ramp), and over it a disc of dotRadius, its edge anti-aliased over one pixel.
    juce::uint32 glowRB, glowAG, glowAlpha, dotRB, dotAG, dotAlpha;
    premultiplied (glowColour, 256, glowRB, glowAG, glowAlpha);
    premultiplied (dotColour, 256, dotRB, dotAG, dotAlpha);
    // The glow's square, grown to whole pixels and cut to area.
    const auto box = juce::Rectangle<float> (x - glowRadius, y - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius)
                         .getSmallestIntegerContainer()
                         .getIntersection (area);
    // This also stops zero, negative and NaN radii before the division by glowRadius below.
    if (! (glowRadius > 0.0f))
        return;

    for (int py = box.getY(); py < box.getBottom(); ++py)
    {
        auto* row = reinterpret_cast<juce::uint32*> (out.getLinePointer (py - area.getY()));
        const float dy = (float) py + 0.5f - y;
        for (int px = box.getX(); px < box.getRight(); ++px)
        {
            const float dx = (float) px + 0.5f - x;
            const float d = std::sqrt (dx * dx + dy * dy);
            if (d >= glowRadius)
                continue;
            auto& p = row[px - area.getX()];
            // Linear fall-off: a pixel centre at half the glow radius gets a = 128, and one at the
            // edge gets 0.
            const auto a = (juce::uint32) ((1.0f - d / glowRadius) * 256.0f);
            blendOver (p, ((glowRB * a) >> 8) & 0xff00ffu, ((glowAG * a) >> 8) & 0xff00ffu, (glowAlpha * a) >> 8);

            // The disc has the same one-pixel edge as drawArc's strokes.
            const float cover = dotRadius + 0.5f - d;
            if (cover >= 1.0f)
                blendOver (p, dotRB, dotAG, dotAlpha);
            else if (cover > 0.0f)
            {
                const auto c = (juce::uint32) (cover * 256.0f);
                blendOver (p, ((dotRB * c) >> 8) & 0xff00ffu, ((dotAG * c) >> 8) & 0xff00ffu, (dotAlpha * c) >> 8);
            }
        }
    }
}

//==============================================================================
OrbitStage::OrbitStage (HalvaneProcessor& processorIn) : processor (processorIn) {}
OrbitStage::~OrbitStage() = default;

// Maps position 0, 0.5 and 1 to -halfPi (left), 0 (up) and halfPi (right); width 1 spreads the arc
// by halfPi to either side before the ends are cut at the half-circle. Example: position 0.75 and
// width 0.2 give centre ≈ 0.785, start ≈ 0.471 and end ≈ 1.10.
OrbitStage::Arc OrbitStage::arcFor (float position, float width, float level) noexcept
{
    const float p = juce::jlimit (0.0f, 1.0f, position);
    const float w = juce::jlimit (0.0f, 1.0f, width);
    const float theta = (2.0f * p - 1.0f) * halfPi;
    // At least 0.03 rad to either side, so a zero width still shows a short arc and start stays
    // below end.
    const float half = std::max (w * halfPi, 0.03f);

    Arc arc;
    arc.centre = theta;
    arc.start = std::max (theta - half, -halfPi);
    arc.end = std::min (theta + half, halfPi);
    // Brightness is 0.35 at a meter position of 0 and rises with the level.
    arc.brightness = 0.35f + 0.65f * gainToMeterPosition (level);
    return arc;
}

// Reads each band's live[3i] and live[3i + 1] (the values arcFor takes as position and width) and
// its bandLevel as a meter position, all relaxed. Each quantity and band gets its own weight in
// the sum.
float OrbitStage::computeSignature() const noexcept
{
    const auto& live = processor.liveState;
    float signature = 0.0f;
    for (int i = 0; i < 3; ++i)
        signature += live.live[(size_t) (3 * i)].load (std::memory_order_relaxed) * 1.3f
                   + live.live[(size_t) (3 * i + 1)].load (std::memory_order_relaxed) * 2.1f
                   + (float) (i + 3) * gainToMeterPosition (live.bandLevel[(size_t) i].load (std::memory_order_relaxed));
    return signature;
}

void OrbitStage::tick (double)
{
    const float signature = computeSignature();
    // lastSignature only moves when a repaint is asked for, so slow drifts add up against it until
    // they pass the threshold.
    if (std::abs (signature - lastSignature) > 0.00001f)
    {
        lastSignature = signature;
        // Each band's arc where it was painted last and where it is now.
        for (int i = 0; i < 3; ++i)
        {
            // The union covers erasing the old arc and drawing the new one. An empty painted area,
            // before the first paint, repaints only the new one.
            const auto now = bandArea (i);
            const auto was = paintedAreas[(size_t) i];
            repaint (was.isEmpty() ? now : now.getUnion (was));
        }
    }
}

// The area a band's arc and dot cover now, in component pixels, from the same geometry paint uses:
// orbit radii of 0.42, 0.71 and 1.0 times R. Example: W 300, H 140 and unit 1 give centre (150,
// 134), R = min(128, 140) = 128 and radii ≈ 53.8, 90.9 and 128. The method is not const because it
// reuses the areaPath member.
juce::Rectangle<int> OrbitStage::bandArea (int i)
{
    const float u = unit();
    const float W = (float) getWidth(), H = (float) getHeight();
    const float cx = W / 2.0f, cy = H - 6.0f * u;
    const float R = std::max (std::min (H - 12.0f * u, W / 2.0f - 10.0f * u), 0.0f);
    const float r = (0.42f + 0.29f * (float) i) * R;
    const auto& live = processor.liveState;
    const auto arc = arcFor (live.live[(size_t) (3 * i)].load (std::memory_order_relaxed),
                             live.live[(size_t) (3 * i + 1)].load (std::memory_order_relaxed),
                             live.bandLevel[(size_t) i].load (std::memory_order_relaxed));

    // The arc's stroke (2.5 units either side) and its dot's glow (6 units around its centre).
    areaPath.clear();
    // JUCE's Path arcs take angles clockwise from 12 o'clock, the same convention arcFor uses.
    areaPath.addCentredArc (cx, cy, r, r, 0.0f, arc.start, arc.end, true);
    const juce::Point<float> dot (cx + std::sin (arc.centre) * r, cy - std::cos (arc.centre) * r);
    // The stroke's 2.5-unit half-width plus one pixel of anti-aliasing, joined with a 12-unit
    // square (plus 2 px) for the glow of radius 6 units, then cut to the component.
    return areaPath.getBounds().expanded (2.5f * u + 1.0f)
        .getUnion (juce::Rectangle<float> (12.0f * u + 2.0f, 12.0f * u + 2.0f).withCentre (dot))
        .getSmallestIntegerContainer()
        .getIntersection (getLocalBounds());
}

void OrbitStage::resized()
{
    // The label font follows the unit.
    refreshLabelFont (labelFont, fontUnit, unit());
}

// Everything that does not move: the panel, the inset backdrop well, one faint orbit per band in
// its accent, the centre line, the baseline and the L and R labels. bandArea and paint recompute
// the same centre and radii, so the three must stay in step.
void OrbitStage::drawBackground (juce::Graphics& g, float scale)
{
    const float u = unit();
    const float W = (float) getWidth(), H = (float) getHeight();
    const float cx = W / 2.0f, cy = H - 6.0f * u;
    const float R = std::max (std::min (H - 12.0f * u, W / 2.0f - 10.0f * u), 0.0f);

    vx::drawViewPanel (g, { 0.0f, 0.0f, W, H }, u);

    drawBackdropWell (g, nonNegative (2.0f * u, 2.0f * u, W - 4.0f * u, H - 4.0f * u), u, scale, 0.14f);

    for (int i = 0; i < 3; ++i)
    {
        const float r = (0.42f + 0.29f * (float) i) * R;
        orbitPath.clear();
        // The whole half-circle, from the left end over the top to the right end.
        orbitPath.addCentredArc (cx, cy, r, r, 0.0f, -halfPi, halfPi, true);
        g.setColour (vx::accentColour (i).withAlpha ((juce::uint8) 41));
        // The stroke is at least 1 px wide at small units.
        g.strokePath (orbitPath, juce::PathStrokeType (std::max (0.9f * u, 1.0f), juce::PathStrokeType::mitered,
                                                       juce::PathStrokeType::butt));
    }

    g.setColour (vx::colours::text.withAlpha ((juce::uint8) 31));
    // A vertical line from 4 units above the outer orbit down to the centre, and a baseline
    // reaching 6 units past the outer orbit on each side.
    g.fillRect (juce::Rectangle<float> (cx - 0.25f * u, cy - R - 4.0f * u, std::max (0.5f * u, 1.0f), R + 4.0f * u));
    g.fillRect (juce::Rectangle<float> (cx - R - 6.0f * u, cy, 2.0f * R + 12.0f * u, std::max (0.75f * u, 1.0f)));

    g.setColour (vx::colours::textMuted);
    refreshLabelFont (labelFont, fontUnit, u);
    g.setFont (labelFont);
    g.drawText ("L", juce::Rectangle<float> (5.0f * u, cy - 12.0f * u, 10.0f * u, 11.0f * u), juce::Justification::centredLeft, false);
    g.drawText ("R", juce::Rectangle<float> (W - 15.0f * u, cy - 12.0f * u, 10.0f * u, 11.0f * u), juce::Justification::centredRight, false);
}

juce::Rectangle<float> OrbitStage::getCoveredPanel (float& cornerRadius) const
{
    // The whole component is reported as one panel with 8-unit corners.
    cornerRadius = 8.0f * unit();
    return getLocalBounds().toFloat();
}

void OrbitStage::paint (juce::Graphics& g)
{
    const float u = unit();
    const float W = (float) getWidth(), H = (float) getHeight();
    const float scale = vx::physicalScale (g);

    {
        // The kept picture, made anew when its size changed; it is copied below with the arcs.
        juce::Graphics::ScopedSaveState saved (g);
        // The empty clip lets nothing of drawCached's drawing show here; the picture reaches the
        // screen only through the copy below.
        g.reduceClipRegion (juce::Rectangle<int>());
        drawCached (g, backgroundCache, W, H, scale, [&] (juce::Graphics& ig) { drawBackground (ig, scale); });
    }

    const float cx = W / 2.0f, cy = H - 6.0f * u;
    const float R = std::max (std::min (H - 12.0f * u, W / 2.0f - 10.0f * u), 0.0f);
    const auto& live = processor.liveState;

    // The arcs are drawn over a copy of the kept picture, in device pixels, where the clip lets
    // anything show: two strokes an arc would cost JUCE an outline and an edge table each.
    auto& kept = backgroundCache.shownPicture();
    // clip is in component units. device is the same area in device pixels, grown to whole pixels
    // and cut to the kept picture. Example: clip (10, 0, 20, 30) at scale 1.5 gives device (15, 0,
    // 30, 45).
    const auto clip = g.getClipBounds();
    const auto device = juce::Rectangle<float> ((float) clip.getX() * scale, (float) clip.getY() * scale,
                                                (float) clip.getWidth() * scale, (float) clip.getHeight() * scale)
                            .getSmallestIntegerContainer()
                            .getIntersection (kept.getBounds());
    // With nothing to draw, paintedAreas and the centre dot are left as they were.
    if (device.isEmpty())
        return;
    // stagePicture has the kept picture's size, so device addresses the same pixels in both. It is
    // reallocated only when that size changes.
    if (stagePicture.getWidth() != kept.getWidth() || stagePicture.getHeight() != kept.getHeight())
        stagePicture = juce::Image (juce::Image::ARGB, kept.getWidth(), kept.getHeight(), false,
                                    juce::SoftwareImageType());
    {
        // Both BitmapData views start at device's top-left, so the arcs below are drawn in
        // coordinates relative to device's origin.
        const juce::Image::BitmapData from (kept, device.getX(), device.getY(), device.getWidth(), device.getHeight(),
                                            juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (stagePicture, device.getX(), device.getY(), device.getWidth(), device.getHeight(),
                                    juce::Image::BitmapData::writeOnly);
        // Each ARGB pixel is 4 bytes; only the device region is copied.
        for (int y = 0; y < device.getHeight(); ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) device.getWidth() * 4);

        for (int i = 0; i < 3; ++i)
        {
            const auto c = vx::accentColour (i);
            const auto arc = arcFor (live.live[(size_t) (3 * i)].load (std::memory_order_relaxed),
                                     live.live[(size_t) (3 * i + 1)].load (std::memory_order_relaxed),
                                     live.bandLevel[(size_t) i].load (std::memory_order_relaxed));
            // The brightness scales the alpha of both strokes, the glow and the dot.
            const float k = arc.brightness;
            ArcShape shape;
            // The centre and radius in device pixels, relative to device's origin, to match the
            // rows of to.
            shape.cx = cx * scale - (float) device.getX();
            shape.cy = cy * scale - (float) device.getY();
            shape.r = (0.42f + 0.29f * (float) i) * R * scale;
            shape.start = arc.start;
            shape.end = arc.end;
            shape.wide = 2.5f * u * scale; // the strokes are 5 and 1.6 units thick
            shape.core = 0.8f * u * scale;
            shape.wideColour = c.withAlpha (0.16f * k);
            shape.coreColour = c.brighter (0.15f).withAlpha (k);
            const juce::Rectangle<int> all (0, 0, device.getWidth(), device.getHeight());
            // all covers exactly the BitmapData, so drawArc's area-relative rows line up with
            // those of to.
            drawArc (to, all, shape);

            // The dot at the arc's centre.
            const float r = (0.42f + 0.29f * (float) i) * R;
            // The glow has a radius of 6 units and the dot 2 units, both in device pixels.
            drawDot (to, all, (cx + std::sin (arc.centre) * r) * scale - (float) device.getX(),
                     (cy - std::cos (arc.centre) * r) * scale - (float) device.getY(), 6.0f * u * scale,
                     c.withAlpha (0.5f * k), 2.0f * u * scale, c.brighter (0.6f).withAlpha (k));
        }
    }
    // Shows the composited copy, background and arcs together, at the device scale.
    vx::drawPictureUnderClip (g, stagePicture, scale);

    for (int i = 0; i < 3; ++i)
    {
        // What a partial repaint shows of band i is its arc now; a repaint that did not reach
        // all of it keeps the area it had painted before too.
        const auto area = bandArea (i);
        // tick unions paintedAreas with the new arcs. When clip held all of the old area, the old
        // area was fully redrawn and only the new area remains to be erased later.
        paintedAreas[(size_t) i] = clip.contains (paintedAreas[(size_t) i]) ? area : area.getUnion (paintedAreas[(size_t) i]);
    }

    // The centre pivot is drawn after the picture, so no arc covers it.
    g.setColour (vx::colours::text.withAlpha ((juce::uint8) 178));
    g.fillEllipse (cx - 1.5f * u, cy - 1.5f * u, 3.0f * u, 3.0f * u);
}

//==============================================================================
OutputMeter::OutputMeter (AnalysisTap& tapIn) : tap (tapIn) {}
OutputMeter::~OutputMeter() = default;

// The tap is drained each frame before its peaks and fill count are read. If nothing changed since
// the last repaint request, no repaint is asked for.
void OutputMeter::tick (double)
{
    tap.drain();

    const float left = tap.getPeakLeft(), right = tap.getPeakRight();
    const float correlation = tap.getProcessor().liveState.correlation.load (std::memory_order_relaxed);
    // Until the tap holds any samples, the peak bars show empty and no correlation bar is drawn.
    const bool data = tap.getFillCount() > 0;

    if (valid && left == lastPeakLeft && right == lastPeakRight && correlation == lastCorrelation && data == dataArrived)
        return;

    // Each row whose bar shows something else.
    const bool all = ! valid || data != dataArrived;
    const bool rows[3] = { all || left != lastPeakLeft, all || right != lastPeakRight, all || correlation != lastCorrelation };
    lastPeakLeft = left;
    lastPeakRight = right;
    lastCorrelation = correlation;
    dataArrived = data;
    valid = true;
    // Each changed row repaints only its own bar area.
    for (int row = 0; row < 3; ++row)
        if (rows[row])
            repaint (getBarArea (row));
}

// Example: unit 2 gives the correlation row 7 px above and below its bar and the peak rows 1 px,
// with 3 px on either side of every bar.
juce::Rectangle<int> OutputMeter::getBarArea (int row) const
{
    // A bar with what reaches beyond it: a peak tip (2.5 px left of the bar's start), the
    // correlation marker and ticks (a unit above and below) and its centre notch (3 units).
    const float u = unit();
    const auto bar = getBarBounds (row);
    const float above = row == 2 ? 3.0f * u + 1.0f : 1.0f;
    return juce::Rectangle<float> (bar.getX() - 3.0f, bar.getY() - above, bar.getWidth() + 6.0f, bar.getHeight() + 2.0f * above)
        .getSmallestIntegerContainer()
        .getIntersection (getLocalBounds());
}

void OutputMeter::resized()
{
    // The label font follows the unit.
    refreshLabelFont (labelFont, fontUnit, unit());
}

// Splits the content (inset 7 units at the sides and 6 at top and bottom) into three equal rows.
// Each bar starts after a label column of at most 27 units and is 5 units high, at least 3 px,
// centred in its row. Example: height 60 at unit 1 gives content 48 high and rows of 16, and row 1
// starts at y 22 with its bar from y 27.5 to 32.5.
juce::Rectangle<float> OutputMeter::getBarBounds (int row) const
{
    const float u = unit();
    const auto content = nonNegative (7.0f * u, 6.0f * u, (float) getWidth() - 14.0f * u, (float) getHeight() - 12.0f * u);
    const float rowHeight = content.getHeight() / 3.0f;
    const float rowY = content.getY() + rowHeight * (float) row;
    // The row is cut at content's bottom and is never negative.
    const float rowH = std::max (std::min (content.getBottom() - rowY, rowHeight), 0.0f);
    const float labelWidth = std::min (content.getWidth(), 27.0f * u);
    const float barHeight = std::max (5.0f * u, 3.0f);
    return { content.getX() + labelWidth, rowY + (rowH - barHeight) / 2.0f, content.getWidth() - labelWidth, barHeight };
}

void OutputMeter::drawFill (juce::Graphics& g, juce::Rectangle<float> bar, float f, float scale)
{
    // A peak bar's fill over its first f pixels: a horizontal ramp from 0xff477b69 at the bar's
    // start to 0xff64ad94 at the fill's end, made as one row of device pixels (its ends covered
    // in part, the rest of the bar clear) that every row repeats, the top and bottom rows at
    // their coverage, and drawn as one picture of the bar's size.
    const auto device = juce::Rectangle<float> (bar.getX() * scale, bar.getY() * scale, f * scale, bar.getHeight() * scale);
    // device is the fill span in device pixels, and pixels is the whole bar. The picture covers
    // the whole bar, so columns past the fill are written clear.
    const auto pixels = (bar * scale).getSmallestIntegerContainer();
    // Nothing is drawn for an empty bar or for a zero, negative or NaN fill.
    if (pixels.isEmpty() || ! (f > 0.0f))
        return;
    // The picture is reallocated only when the bar's pixel size changes.
    if (fillPicture.getWidth() != pixels.getWidth() || fillPicture.getHeight() != pixels.getHeight())
        fillPicture = juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), false, juce::SoftwareImageType());

    const juce::Colour from (0xff477b69), to (0xff64ad94);
    juce::Image::BitmapData out (fillPicture, juce::Image::BitmapData::writeOnly);
    auto* first = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (0));
    for (int x = 0; x < out.width; ++x)
    {
        const float left = (float) (pixels.getX() + x), right = left + 1.0f;
        // The overlap of this column with the fill span.
        const float cover = std::min (right, device.getRight()) - std::max (left, device.getX());
        if (cover <= 0.0f)
        {
            first[x].setARGB (0, 0, 0, 0);
            continue;
        }
        // t is the column centre's place along the fill. Example: a fill from 20.4 over 10 px
        // gives column 20 cover 0.6 and t 0.01; column 30 gets cover 0.4 (alpha 102) and t clamped
        // to 1. The 1e-6 floor avoids a division by zero.
        const float t = juce::jlimit (0.0f, 1.0f, (left + 0.5f - device.getX()) / std::max (device.getWidth(), 1.0e-6f));
        auto c = from.interpolatedWith (to, t).getPixelARGB();
        // multiplyAlpha on a premultiplied pixel scales every channel.
        c.multiplyAlpha (juce::jlimit (0, 255, juce::roundToInt (std::min (cover, 1.0f) * 255.0f)));
        first[x] = c;
    }
    // Every row starts as a copy of the first.
    for (int y = 1; y < out.height; ++y)
        std::memcpy (out.getLinePointer (y), first, (size_t) out.width * sizeof (juce::PixelARGB));
    // The top and bottom rows, cut by the bar's fractional edges, are faded by their coverage;
    // full rows are skipped.
    for (int y = 0; y < out.height; ++y)
    {
        const float top = (float) (pixels.getY() + y);
        const float cover = std::min (top + 1.0f, device.getBottom()) - std::max (top, device.getY());
        if (cover >= 1.0f)
            continue;
        auto* row = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
        const int alpha = juce::jlimit (0, 255, juce::roundToInt (std::max (cover, 0.0f) * 255.0f));
        for (int x = 0; x < out.width; ++x)
            row[x].multiplyAlpha (alpha);
    }

    // The picture is in device pixels: it is moved to its device place, then scaled by 1/scale
    // back to component units.
    g.drawImageTransformed (fillPicture, juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                             .scaled (1.0f / scale));
}

juce::Rectangle<float> OutputMeter::getCoveredPanel (float& cornerRadius) const
{
    // The whole component is reported as one panel with 8-unit corners.
    cornerRadius = 8.0f * unit();
    return getLocalBounds().toFloat();
}

void OutputMeter::paint (juce::Graphics& g)
{
    const float u = unit();
    const float W = (float) getWidth(), H = (float) getHeight();
    const float scale = vx::physicalScale (g);

    // The panel, the row labels and the bars' tracks from the cache.
    drawCached (g, backgroundCache, W, H, scale, [&] (juce::Graphics& ig)
    {
        vx::drawViewPanel (ig, { 0.0f, 0.0f, W, H }, u);

        for (int row = 0; row < 3; ++row)
        {
            const auto bar = getBarBounds (row);
            // The peak tracks are dark with 1.5 px corners and the correlation track lighter with
            // 1.5-unit corners, each with a dark line along its top.
            ig.setColour (row < 2 ? juce::Colour (0xff191b1c) : vx::colours::panel.brighter (0.08f));
            ig.fillRoundedRectangle (bar, row < 2 ? 1.5f : 1.5f * u);
            ig.setColour (juce::Colours::black.withAlpha (0.6f));
            ig.fillRect (juce::Rectangle<float> (bar.getX(), bar.getY(), bar.getWidth(), row < 2 ? 1.0f : std::max (0.75f * u, 1.0f)));
        }

        // The labels repeat getBarBounds's row geometry, so both must change together.
        const auto content = nonNegative (7.0f * u, 6.0f * u, W - 14.0f * u, H - 12.0f * u);
        const float rowHeight = content.getHeight() / 3.0f;
        const float labelWidth = std::min (content.getWidth(), 27.0f * u);
        static const juce::String rowLabels[3] = { "L", "R", "Corr" };
        ig.setFont (labelFont);
        ig.setColour (vx::colours::textMuted);
        for (int row = 0; row < 3; ++row)
        {
            const float rowY = content.getY() + rowHeight * (float) row;
            ig.drawText (rowLabels[row], juce::Rectangle<float> (7.0f * u, rowY, labelWidth, rowHeight),
                         juce::Justification::centredLeft, false);
        }
    });

    // Peak bars.
    for (int row = 0; row < 2; ++row)
    {
        const auto bar = getBarBounds (row);
        // p is the level's meter position, and 0 until the tap has data.
        const float p = dataArrived ? gainToMeterPosition (row == 0 ? lastPeakLeft : lastPeakRight) : 0.0f;

        const float f = std::max (p * bar.getWidth(), 0.0f);
        if (f > 0.0f)
            drawFill (g, bar, f, scale);

        if (p > 0.01f)
        {
            // e is the fill's last pixel. It gets a 1 px bright line and a 4 px faint halo
            // starting 1.5 px before it, which is why getBarArea reaches 3 px beyond the bar.
            const float e = bar.getX() + f - 1.0f;
            g.setColour (juce::Colour (0xffe9f3ec).withAlpha (0.25f));
            g.fillRect (juce::Rectangle<float> (e - 1.5f, bar.getY(), 4.0f, bar.getHeight()));
            g.setColour (juce::Colour (0xffe9f3ec));
            g.fillRect (juce::Rectangle<float> (e, bar.getY(), 1.0f, bar.getHeight()));
        }

        // The last 4 % of the track marks the top of the range. It is lit fully once p passes
        // 0.98.
        g.setColour (p > 0.98f ? vx::colours::accent : vx::colours::accent.withAlpha (0.25f));
        g.fillRect (juce::Rectangle<float> (bar.getX() + 0.96f * bar.getWidth(), bar.getY(), 0.04f * bar.getWidth(), bar.getHeight()));
    }

    // Correlation bar, zero in the middle.
    {
        const auto bar = getBarBounds (2);
        // The correlation is clamped to -1..1 and is 0 before the first tick.
        const float c = valid ? juce::jlimit (-1.0f, 1.0f, lastCorrelation) : 0.0f;
        const float x0 = bar.getX() + bar.getWidth() / 2.0f;

        if (dataArrived && valid)
        {
            // Example: c = -0.5 on a 200 px bar puts x 50 px left of centre, filled in rose; c >=
            // 0 fills to the right in sage.
            const float x = x0 + c * bar.getWidth() / 2.0f;
            const auto hue = c < 0.0f ? vx::colours::rose : vx::colours::sage;
            g.setColour (hue.withAlpha (0.85f));
            g.fillRect (juce::Rectangle<float> (std::min (x, x0), bar.getY(), std::abs (x - x0), bar.getHeight()));
            g.setColour (hue.brighter (0.5f));
            // The marker is one unit wide and reaches a unit above and below the bar.
            g.fillRect (juce::Rectangle<float> (x - 0.5f * u, bar.getY() - u, std::max (u, 1.0f), bar.getHeight() + 2.0f * u));
        }

        g.setColour (vx::colours::text.withAlpha (0.22f));
        const float tickWidth = std::max (0.75f * u, 1.0f);
        // Ticks at both ends of the track.
        g.fillRect (juce::Rectangle<float> (bar.getX(), bar.getY() - u, tickWidth, bar.getHeight() + 2.0f * u));
        g.fillRect (juce::Rectangle<float> (bar.getRight() - u, bar.getY() - u, tickWidth, bar.getHeight() + 2.0f * u));

        g.setColour (juce::Colours::black.withAlpha (0.8f));
        // The centre notch is black, 3 units wide with a pale 1-unit core, and reaches 3 units
        // beyond the bar, the reach getBarArea allows for row 2.
        g.fillRect (juce::Rectangle<float> (x0 - 1.5f * u, bar.getY() - 3.0f * u, 3.0f * u, bar.getHeight() + 6.0f * u));
        g.setColour (vx::colours::accentPale);
        g.fillRect (juce::Rectangle<float> (x0 - 0.5f * u, bar.getY() - 3.0f * u, std::max (u, 1.0f), bar.getHeight() + 6.0f * u));
    }
}

} // namespace halvane
