#include "product/editor/SpectrumLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvane
{

namespace
{
constexpr int combos = 4 + 4 * 4; // above the curve: column band; under it: column band x area band
constexpr float noSpan = std::numeric_limits<float>::max();
constexpr int maxReach = 64;

inline int aboveIndex (int columnBand) { return columnBand; }
inline int belowIndex (int columnBand, int areaBand) { return 4 + columnBand * 4 + areaBand; }

// Blends the opaque colour c (0xffrrggbb) at alpha a (0..256) over the opaque pixel p.
inline void blend (juce::uint32& p, juce::uint32 c, juce::uint32 a) noexcept
{
    const juce::uint32 keep = 256 - a;
    const juce::uint32 rb = (((p & 0xff00ffu) * keep + (c & 0xff00ffu) * a) >> 8) & 0xff00ffu;
    const juce::uint32 g = (((p & 0xff00u) * keep + (c & 0xff00u) * a) >> 8) & 0xff00u;
    p = 0xff000000u | rb | g;
}

// A pixel of the picture (opaque ARGB) as its 0xffrrggbb word.
inline juce::uint32& pixelAt (juce::Image::BitmapData& data, int x, int y) noexcept
{
    return reinterpret_cast<juce::uint32*> (data.getLinePointer (y))[x];
}

// One row of the background under the tints: a above the curve, b from row firstUnder[x] down.
void tintRow (const juce::uint32* __restrict in, juce::uint32* __restrict out, const int* __restrict firstUnder,
              int y, int from, int to, juce::uint32 am, juce::uint32 arb, juce::uint32 ag,
              juce::uint32 bm, juce::uint32 brb, juce::uint32 bg) noexcept
{
    for (int x = from; x < to; ++x)
    {
        const juce::uint32 p = in[x];
        const bool under = y >= firstUnder[x];
        const juce::uint32 m = under ? bm : am, rb = under ? brb : arb, g = under ? bg : ag;
        out[x] = 0xff000000u | ((((p & 0xff00ffu) * m + rb) >> 8) & 0xff00ffu) | ((((p >> 8) & 0xffu) * m + g) & 0xff00u);
    }
}

inline juce::uint32 opaque (juce::Colour c) noexcept
{
    return 0xff000000u | ((juce::uint32) c.getRed() << 16) | ((juce::uint32) c.getGreen() << 8) | c.getBlue();
}

// y of the polyline at x, on the segment that ends at point k (x[k - 1] <= x <= x[k]).
inline float yOnSegment (const SpectrumLayer::Frame& f, int k, float x) noexcept
{
    const float x0 = f.x[(size_t) k - 1], x1 = f.x[(size_t) k];
    const float y0 = f.y[(size_t) k - 1], y1 = f.y[(size_t) k];
    return x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y1;
}
} // namespace

void SpectrumLayer::ensureSize (int width, int height)
{
    if (picture.isValid() && picture.getWidth() == width && picture.getHeight() == height)
        return;
    picture = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    tints.assign ((size_t) (combos * height), {});
    aboveCombo.assign ((size_t) width, 0);
    belowCombo.assign ((size_t) width, 0);
    areaRow.assign ((size_t) width, 0);
    spanLow.assign ((size_t) width, noSpan);
    spanHigh.assign ((size_t) width, -noSpan);
    lineBand.assign ((size_t) width, 0);
    edgeX.assign ((size_t) width, {});
    edgeY.assign ((size_t) width, {});
    runEnd.assign ((size_t) width, width);
}

void SpectrumLayer::fillTints (const Frame& f, int rows)
{
    const float plotHeight = f.plotBottom - f.plotTop;
    for (int row = 0; row < rows; ++row)
    {
        const float centre = (float) row + 0.5f;
        const bool inPlot = plotHeight > 0.0f && centre >= f.plotTop && centre < f.plotBottom;
        const float t = inPlot ? (centre - f.plotTop) / plotHeight : 0.0f; // 0 at the top, 1 at the bottom

        for (int columnBand = 0; columnBand < 4; ++columnBand)
        {
            const bool lit = inPlot && columnBand != none;
            const float a1 = lit ? juce::jlimit (0.0f, 1.0f, f.columnAlpha[(size_t) columnBand] * t) : 0.0f;
            const auto c1 = lit ? f.colours[(size_t) columnBand] : juce::Colours::black;

            for (int areaBand = -1; areaBand < 4; ++areaBand)
            {
                // areaBand -1 is the part above the curve.
                const bool filled = inPlot && areaBand >= 0 && areaBand != none;
                const float a2 = filled ? f.areaTopAlpha + (f.areaBottomAlpha - f.areaTopAlpha) * t : 0.0f;
                const auto c2 = filled ? f.colours[(size_t) areaBand] : juce::Colours::black;
                const float m = (1.0f - a1) * (1.0f - a2);
                const float w1 = a1 * (1.0f - a2);

                Tint tint;
                // Rounded, and kept so that in * m + k stays below 65536 for any channel value in:
                // red and blue share a word without a carry between them.
                const auto r = (juce::uint32) juce::roundToInt ((c1.getRed() * w1 + c2.getRed() * a2) * 256.0f);
                const auto gr = (juce::uint32) juce::roundToInt ((c1.getGreen() * w1 + c2.getGreen() * a2) * 256.0f);
                const auto b = (juce::uint32) juce::roundToInt ((c1.getBlue() * w1 + c2.getBlue() * a2) * 256.0f);
                tint.m = (juce::uint32) juce::roundToInt (m * 256.0f);
                const juce::uint32 limit = 65535u - 255u * tint.m;
                tint.rb = (std::min (r + 128u, limit) << 16) | std::min (b + 128u, limit);
                tint.g = std::min (gr + 128u, limit);

                const int combo = areaBand < 0 ? aboveIndex (columnBand) : belowIndex (columnBand, areaBand);
                tints[(size_t) (combo * rows + row)] = tint;
            }
        }
    }
}

void SpectrumLayer::traceCurve (const Frame& f, int columns, int rows)
{
    const int n = f.numPoints;
    const float first = n > 1 ? f.x[0] : 0.0f, last = n > 1 ? f.x[(size_t) n - 1] : -1.0f;
    int k = 1; // the segment under the column's centre ends at point k
    int s = 1; // the first segment reaching into the column

    for (int i = 0; i < columns; ++i)
    {
        const float centre = (float) i + 0.5f;
        const int columnBand = (centre < f.edges[0] || centre >= f.edges[3]) ? none
                             : centre < f.edges[1] ? 0 : (centre < f.edges[2] ? 1 : 2);
        aboveCombo[(size_t) i] = (juce::uint8) aboveIndex (columnBand);
        belowCombo[(size_t) i] = (juce::uint8) aboveIndex (columnBand);
        areaRow[(size_t) i] = rows;
        spanLow[(size_t) i] = noSpan;
        spanHigh[(size_t) i] = -noSpan;

        if (n < 2)
            continue;

        // The area: rows whose centres lie under the curve at the column's centre.
        if (centre >= first && centre <= last)
        {
            while (k < n - 1 && f.x[(size_t) k] < centre)
                ++k;
            const float y = yOnSegment (f, k, centre);
            belowCombo[(size_t) i] = (juce::uint8) belowIndex (columnBand, f.band[(size_t) k]);
            areaRow[(size_t) i] = juce::jlimit (0, rows, (int) std::ceil (y - 0.5f));
            lineBand[(size_t) i] = f.band[(size_t) k];
        }

        // The line's y range over the column's width.
        const float from = std::max ((float) i, first), to = std::min ((float) i + 1.0f, last);
        if (from > to)
            continue;
        while (s < n - 1 && f.x[(size_t) s] < from)
            ++s;
        const float yFrom = yOnSegment (f, s, from);
        float low = yFrom, high = yFrom, lowX = from, highX = from;
        int e = s;
        for (; e < n && f.x[(size_t) e] < to; ++e)
        {
            const float y = f.y[(size_t) e];
            if (y < low) { low = y; lowX = f.x[(size_t) e]; }
            if (y > high) { high = y; highX = f.x[(size_t) e]; }
        }
        const float yEnd = yOnSegment (f, std::min (std::max (e, 1), n - 1), to);
        if (yEnd < low) { low = yEnd; lowX = to; }
        if (yEnd > high) { high = yEnd; highX = to; }
        spanLow[(size_t) i] = low;
        spanHigh[(size_t) i] = high;
        // Where the line enters and leaves the column, and its highest and lowest points in it.
        edgeX[(size_t) i] = { from, to, lowX, highX };
        edgeY[(size_t) i] = { yFrom, yEnd, low, high };
        if (! (centre >= first && centre <= last))
            lineBand[(size_t) i] = f.band[(size_t) std::min (std::max (e, 1), n - 1)];
    }
}

void SpectrumLayer::drawLetters (const Frame& f, const juce::Image::BitmapData& under, juce::Image::BitmapData& out)
{
    const int rows = out.height;
    auto tinted = [] (juce::uint32 p, const Tint& t) noexcept
    {
        return 0xff000000u | ((((p & 0xff00ffu) * t.m + t.rb) >> 8) & 0xff00ffu) | ((((p >> 8) & 0xffu) * t.m + t.g) & 0xff00u);
    };

    for (const auto& letter : f.letters)
    {
        if (letter.mask == nullptr || ! letter.mask->isValid())
            continue;
        const juce::Image::BitmapData mask (const_cast<juce::Image&> (*letter.mask), juce::Image::BitmapData::readOnly);
        const auto colour = opaque (letter.colour);
        const int alpha = juce::roundToInt (letter.colour.getFloatAlpha() * 256.0f);

        for (int my = 0; my < mask.height; ++my)
        {
            const int y = letter.at.y + my;
            if (y < 0 || y >= rows)
                continue;
            const auto* in = reinterpret_cast<const juce::uint32*> (under.getLinePointer (y));
            auto* row = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
            const Tint* rowTints = tints.data() + y;
            const auto* m = mask.getLinePointer (my);
            for (int mx = 0; mx < mask.width; ++mx)
            {
                const int x = letter.at.x + mx;
                const int coverage = m[mx * mask.pixelStride];
                if (coverage == 0 || x < 0 || x >= out.width)
                    continue;

                // The letter lies on its column, under the curve's area: the background tinted by
                // the column alone, the letter, then the area's tint where the area reaches.
                juce::uint32 p = tinted (in[x], rowTints[aboveCombo[(size_t) x] * rows]);
                blend (p, colour, (juce::uint32) (alpha * (coverage + (coverage >> 7))) >> 8);
                const int below = belowCombo[(size_t) x];
                if (y >= areaRow[(size_t) x] && below >= 4)
                    p = tinted (p, rowTints[belowIndex (none, (below - 4) % 4) * rows]);
                row[x] = p;
            }
        }
    }
}

void SpectrumLayer::drawLine (const Frame& f, juce::Image::BitmapData& out)
{
    if (f.numPoints < 2)
        return;

    const int columns = out.width, rows = out.height;
    const float wide = std::max (f.glowHalfWidth, 0.0f), core = std::max (f.coreHalfWidth, 0.0f);
    const int reach = std::min ((int) std::floor (wide), maxReach);
    std::array<float, maxReach + 1> wideAt {};
    for (int d = 0; d <= reach; ++d)
        wideAt[(size_t) d] = std::sqrt (wide * wide - (float) (d * d));
    // A point of column j lies at least |j - i| - 0.5 away from column i's centre.
    const int coreReach = std::min ((int) std::floor (core + 0.5f), maxReach);
    std::array<float, maxReach + 1> coreAt {};
    for (int d = 0; d <= coreReach; ++d)
        coreAt[(size_t) d] = (float) d < core ? std::sqrt (core * core - (float) (d * d)) : 0.0f;

    std::array<juce::uint32, 3> glow, bright;
    std::array<int, 3> glowAlpha {}, brightAlpha {};
    for (size_t b = 0; b < 3; ++b)
    {
        glow[b] = opaque (f.glowColours[b]);
        bright[b] = opaque (f.coreColours[b]);
        glowAlpha[b] = juce::roundToInt (f.glowColours[b].getFloatAlpha() * f.glowAlpha * 256.0f);
        brightAlpha[b] = juce::roundToInt (f.coreColours[b].getFloatAlpha() * 256.0f);
    }

    auto hasLine = [this] (int j) { return spanLow[(size_t) j] != noSpan; };

    // Each column's part of the round-capped strokes: the union of discs swept along the line,
    // taken as one span from the highest to the lowest point that the discs of the nearby
    // columns reach. A column without the line has an empty range (the largest float as its
    // top, the lowest as its bottom), which leaves the span as it is.
    for (int i = 0; i < columns; ++i)
    {
        const float centre = (float) i + 0.5f;
        float wideTop = noSpan, wideBottom = -noSpan;
        const int first = std::max (0, i - reach), last = std::min (columns - 1, i + reach);
        for (int j = first; j <= last; ++j)
        {
            const float extent = wideAt[(size_t) std::abs (j - i)];
            wideTop = std::min (wideTop, spanLow[(size_t) j] - extent);
            wideBottom = std::max (wideBottom, spanHigh[(size_t) j] + extent);
        }
        if (! (wideTop < wideBottom) || wideTop > 1.0e30f)
            continue;

        // The colour of the nearest column with the line.
        int band = -1;
        for (int d = 0; d <= reach && band < 0; ++d)
        {
            if (i - d >= 0 && hasLine (i - d))
                band = lineBand[(size_t) (i - d)];
            else if (i + d < columns && hasLine (i + d))
                band = lineBand[(size_t) (i + d)];
        }
        if (band < 0)
            continue;

        // The narrow core follows every turn of the line: a nearby column adds its range as the
        // glow's does (the line passes through every height of it inside that column, so a dip
        // narrower than a column still shows as wide as the core), and the discs around its
        // turning points and where the line leaves it, which lie nearer than its centre.
        float coreTop = noSpan, coreBottom = -noSpan;
        if (hasLine (i))
        {
            coreTop = spanLow[(size_t) i] - core;
            coreBottom = spanHigh[(size_t) i] + core;
        }
        for (int d = 1; d <= coreReach; ++d)
            for (const int j : { i - d, i + d })
            {
                if (j < 0 || j >= columns || ! hasLine (j))
                    continue;
                if (coreAt[(size_t) d] > 0.0f)
                {
                    coreTop = std::min (coreTop, spanLow[(size_t) j] - coreAt[(size_t) d]);
                    coreBottom = std::max (coreBottom, spanHigh[(size_t) j] + coreAt[(size_t) d]);
                }
                for (size_t side = 0; side < 4; ++side)
                {
                    const float dx = edgeX[(size_t) j][side] - centre;
                    const float reach2 = core * core - dx * dx, y = edgeY[(size_t) j][side];
                    if (reach2 <= 0.0f || (y - core >= coreTop && y + core <= coreBottom))
                        continue; // no disc there, or one inside the span already
                    const float extent = std::sqrt (reach2);
                    coreTop = std::min (coreTop, y - extent);
                    coreBottom = std::max (coreBottom, y + extent);
                }
            }

        const int fromRow = std::max (0, (int) std::floor (wideTop));
        const int toRow = std::min (rows, (int) std::ceil (wideBottom));
        const auto glowColour = glow[(size_t) band], coreColour = bright[(size_t) band];
        const auto fullGlow = (juce::uint32) glowAlpha[(size_t) band];
        const auto fullCore = (juce::uint32) brightAlpha[(size_t) band];
        const juce::uint32 glowKeep = 256 - fullGlow, glowRB = (glowColour & 0xff00ffu) * fullGlow,
                           glowG = (glowColour & 0xff00u) * fullGlow;
        // Rows wholly inside the glow or the core take their colour at once; only the few rows
        // at the ends of either span are covered in part.
        const int coreFrom = (int) std::ceil (coreTop), coreTo = (int) std::floor (coreBottom);
        const int glowFrom = (int) std::ceil (wideTop), glowTo = (int) std::floor (wideBottom);
        const std::size_t stride = (std::size_t) out.lineStride;
        auto* column = reinterpret_cast<juce::uint8*> (&pixelAt (out, i, 0));
        for (int y = fromRow; y < toRow; ++y)
        {
            auto& word = *reinterpret_cast<juce::uint32*> (column + stride * (std::size_t) y);
            const bool inCore = y >= coreFrom && y < coreTo;
            if (inCore && fullCore >= 256)
            {
                word = coreColour; // inside the opaque core
                continue;
            }
            if (y >= glowFrom && y < glowTo)
            {
                const juce::uint32 rb = (((word & 0xff00ffu) * glowKeep + glowRB) >> 8) & 0xff00ffu;
                const juce::uint32 g = (((word & 0xff00u) * glowKeep + glowG) >> 8) & 0xff00u;
                word = 0xff000000u | rb | g;
            }
            else
            {
                const float top = (float) y;
                const float w = std::min (top + 1.0f, wideBottom) - std::max (top, wideTop);
                if (w > 0.0f)
                    blend (word, glowColour, (juce::uint32) juce::roundToInt (std::min (w, 1.0f) * (float) fullGlow));
            }
            if (inCore)
            {
                blend (word, coreColour, fullCore);
            }
            else if (coreTop < coreBottom && (y == coreFrom - 1 || y == coreTo))
            {
                const float top = (float) y;
                const float c = std::min (top + 1.0f, coreBottom) - std::max (top, coreTop);
                if (c > 0.0f)
                    blend (word, coreColour, (juce::uint32) juce::roundToInt (std::min (c, 1.0f) * (float) fullCore));
            }
        }
    }
}

const juce::Image& SpectrumLayer::render (const juce::Image& background, juce::Rectangle<int> area, const Frame& f)
{
    area = area.getIntersection (background.getBounds());
    if (area.isEmpty())
    {
        picture = {};
        return picture;
    }

    const int columns = area.getWidth(), rows = area.getHeight();
    ensureSize (columns, rows);
    fillTints (f, rows);
    traceCurve (f, columns, rows);

    // Runs of columns with the same bands: runEnd of a run's first column is the column after it.
    for (int x = 0; x < columns;)
    {
        int end = x + 1;
        while (end < columns && aboveCombo[(size_t) end] == aboveCombo[(size_t) x] && belowCombo[(size_t) end] == belowCombo[(size_t) x])
            ++end;
        runEnd[(size_t) x] = end;
        x = end;
    }

    const juce::Image::BitmapData under (const_cast<juce::Image&> (background), area.getX(), area.getY(), columns, rows,
                                         juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);

    // The background, the columns and the areas: one multiply and add per channel and pixel, the
    // tint of each row taken above or under the curve.
    for (int y = 0; y < rows; ++y)
    {
        const auto* in = reinterpret_cast<const juce::uint32*> (under.getLinePointer (y));
        auto* row = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
        const Tint* rowTints = tints.data() + y;
        for (int x = 0; x < columns; x = runEnd[(size_t) x])
        {
            const Tint& a = rowTints[aboveCombo[(size_t) x] * rows];
            const Tint& b = rowTints[belowCombo[(size_t) x] * rows];
            tintRow (in, row, areaRow.data(), y, x, runEnd[(size_t) x], a.m, a.rb, a.g, b.m, b.rb, b.g);
        }
    }

    drawLetters (f, under, out);
    drawLine (f, out);
    return picture;
}

} // namespace halvane
