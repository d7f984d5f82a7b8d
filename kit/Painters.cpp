/*
 * Draws the brand mark and header, serves embedded resources, turns the embedded backdrop into
 * cached pictures of any size, and paints cards, pills and view panels. A backdrop request at a
 * new size decodes the source once and builds a chain of halvings once. It then picks the smallest
 * halving still wide enough for the centred crop and resamples that crop bilinearly into a picture
 * from makePicture, which joins a size-keyed cache that drops its oldest entries. All backdrop
 * state sits in one Backdrops reached through SharedCache, without locks. The painters share
 * clampedRect for sizes that may turn negative, and physicalScale for lines at least one device
 * pixel wide.
 */
#include "Painters.h"

#include "MappedPicture.h"
#include "SharedCache.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace vx
{

namespace
{
    // Keeps the origin and floors width and height at zero, so callers may subtract corner radii
    // or margins from small rectangles without producing a negative size.
    juce::Rectangle<float> clampedRect (float x, float y, float w, float h)
    {
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }

    const juce::String wordmarkText ("MARROWFEN AUDIO");
} // namespace

//==============================================================================
// Brand

void drawBrandMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    // The mark is at most 2.3 times as wide as it is tall, so a wider area leaves the rest empty
    // on the right; an empty or flat area draws nothing.
    const auto x = area.getX(), y = area.getY(), h = area.getHeight();
    const auto w = juce::jmin (area.getWidth(), 2.3f * h);
    if (w <= 0.0f || h <= 0.0f)
        return;

    // The stroke is 4.5% of the height but never thinner than 0.7 units, so a small mark stays
    // visible.
    const auto baseStroke = juce::jmax (0.045f * h, 0.7f);
    const auto light = colour.brighter (0.6f);

    juce::Path path;
    // Nine ribbons, i = 0..8: t runs from -0.5 to 0.5 in eighths and shifts each ribbon's control
    // points by up to 0.17 h up or down; fade is 1 in the middle and 0.3 at the outer two (1 - 0.5
    // x 1.4).
    for (int i = 0; i <= 8; ++i)
    {
        const auto t = (float) i * 0.125f - 0.5f;
        const auto u = t * 0.34f * h;
        const auto fade = 1.0f - std::abs (t) * 1.4f;

        // Each ribbon is a fresh path stroked on its own, so overlapping ribbons blend their
        // alphas instead of merging into one outline.
        path.clear();
        path.startNewSubPath (x, y + 0.7f * h + 0.2f * u);
        path.cubicTo (x + 0.10f * w, y + 0.42f * h + 0.8f * u,
                      x + 0.18f * w, y + 0.10f * h + u,
                      x + 0.30f * w, y + 0.14f * h + 0.6f * u);
        path.cubicTo (x + 0.42f * w, y + 0.18f * h - 0.4f * u,
                      x + 0.44f * w, y + 0.86f * h - u,
                      x + 0.56f * w, y + 0.80f * h - 0.6f * u);
        path.cubicTo (x + 0.66f * w, y + 0.76f * h + 0.4f * u,
                      x + 0.72f * w, y + 0.12f * h + u,
                      x + 0.84f * w, y + 0.20f * h + 0.6f * u);
        path.cubicTo (x + 0.92f * w, y + 0.26f * h,
                      x + 0.96f * w, y + 0.52f * h - 0.4f * u,
                      x + w,         y + 0.62f * h - 0.2f * u);

        // The middle ribbon has a1 = 0.65 at both ends and a2 = 1.0 in the lighter band from 25%
        // to 80% of the width; the outer ribbons have 0.3 and 0.545.
        const auto a1 = fade * 0.5f + 0.15f;
        const auto a2 = fade * 0.65f + 0.35f;
        juce::ColourGradient gradient (colour.withAlpha (a1), x, 0.0f, colour.withAlpha (a1), x + w, 0.0f, false);
        gradient.addColour (0.25, light.withAlpha (a2));
        gradient.addColour (0.8, light.withAlpha (a2));
        g.setGradientFill (gradient);

        // The width scales with fade, from 1.2 x baseStroke in the middle to 0.78 x at the outer
        // ribbons.
        g.strokePath (path, juce::PathStrokeType ((fade * 0.6f + 0.6f) * baseStroke,
                                                  juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

float brandWordmarkWidth (float height)
{
    // Equals the gap (0.7 h) plus the mark (2.3 h) plus the text, the same sum drawBrandHeader
    // clamps to its area, so an area this wide leaves the text box unshrunk.
    return wordmarkFont (height).getStringWidthFloat (wordmarkText) + 3.0f * height;
}

float drawBrandHeader (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour textColour,
                       juce::Justification justification)
{
    const auto h = area.getHeight();
    const auto font = wordmarkFont (h);
    const auto markWidth = 2.3f * h;
    const auto gap = 0.7f * h;
    const auto textWidth = font.getStringWidthFloat (wordmarkText);

    // Clamped to the area's width, and to zero for an area of negative width; for example, h = 20
    // gives a 46-wide mark and a 14 gap, so the text starts 60 in.
    const auto used = juce::jmax (0.0f, juce::jmin (gap + markWidth + textWidth, area.getWidth()));

    auto left = area.getX();
    // Only the right and horizontally centred flags move the start; anything else starts at the
    // area's left edge.
    if (justification.testFlags (juce::Justification::right))
        left = area.getRight() - used;
    else if (justification.testFlags (juce::Justification::horizontallyCentred))
        left = area.getCentreX() - used / 2.0f;

    // The mark is drawn 0.1 h above the area and 1.1 h tall, yet keeps the width 2.3 h, and always
    // in colours::brand rather than textColour.
    drawBrandMark (g, { left, area.getY() - 0.1f * h, markWidth, 1.1f * h }, colours::brand);

    g.setFont (font);
    g.setColour (textColour);
    // Only this text box absorbs a narrow area: its width used - 3 h falls to zero through
    // clampedRect while the mark keeps its size.
    g.drawText (wordmarkText, clampedRect (left + markWidth + gap, area.getY(), used - 3.0f * h, h),
                juce::Justification::centredLeft, false);
    return used;
}

//==============================================================================
// Images

namespace
{
    // Pairs a resource name with the function that yields its bytes, so embeddedResource calls
    // only the one that matches.
    struct NamedResource
    {
        const char* name;
        EmbeddedBytes (*bytes)();
    };

    // The one resource embeddedResource can find; any other name returns null.
    const NamedResource namedResources[] { { "backdrop_jpg", &assets::backdropJpg } };

    // The decoded backdrop and its scaled copies, kept until JUCE shuts down. Message thread only.
    struct Backdrops
    {
        // Set after the first decode attempt, so a source that fails to decode stays null and is
        // not decoded again.
        bool decoded = false;
        juce::Image source;
        // Built once, by halvings on the first valid request, and never rebuilt;
        // clearBackdropCache leaves it in place.
        std::vector<juce::Image> halvings; // the source first
        // Scaled pictures keyed by width and height, oldest first. A deque is used because pushing
        // at the back and popping at the front leave references to the other entries valid, and
        // backdropImage's returned reference relies on that.
        std::deque<BackdropCacheEntry> entries;
    };

    std::deque<BackdropCacheEntry>& scaledCache()
    {
        return SharedCache<Backdrops>::get().entries;
    }

    juce::Image decodePicture (const char* name)
    {
        int size = 0;
        const auto* data = embeddedResource (name, size);
        // A missing resource, or one under five bytes, yields a null image without calling the
        // decoder.
        if (data == nullptr || size < 5)
            return {};
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    // The picture at half its size, each pixel the mean of a 2 x 2 block (an odd last row or
    // column is left out), in the same format.
    juce::Image halved (const juce::Image& source)
    {
        // Integer halving drops an odd last row or column; for example, 101 x 57 gives 50 x 28.
        const int w = source.getWidth() / 2, h = source.getHeight() / 2;
        juce::Image result (source.getFormat(), juce::jmax (w, 1), juce::jmax (h, 1), false, juce::SoftwareImageType());
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (result, juce::Image::BitmapData::writeOnly);
        // Each byte of a pixel, alpha included, is averaged on its own, so the format's pixel
        // stride serves as the channel count.
        const int channels = from.pixelStride;
        for (int y = 0; y < h; ++y)
        {
            const auto* a = from.getLinePointer (2 * y);
            const auto* b = from.getLinePointer (2 * y + 1);
            auto* out = to.getLinePointer (y);
            for (int x = 0; x < w; ++x, a += 2 * channels, b += 2 * channels, out += channels)
                for (int c = 0; c < channels; ++c)
                    out[c] = (juce::uint8) ((a[c] + a[c + channels] + b[c] + b[c + channels] + 2) >> 2);
        }
        return result;
    }

    // The area of source (in its pixels) resampled to width x height, bilinearly (each output
    // pixel centre mapped into the area, edges clamped), in the source's format. Separable, with
    // the rows of the source interpolated across once each.
    juce::Image resampled (const juce::Image& source, juce::Rectangle<double> area, int width, int height)
    {
        // (A scaled backdrop of a large window is many megabytes, replaced as the size changes.)
        juce::Image result = makePicture (source.getFormat(), width, height, false);
        // makePicture is asked not to clear, because the loops below write all width x channels
        // bytes of every row.
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (result, juce::Image::BitmapData::writeOnly);
        const int channels = from.pixelStride;
        const int sw = source.getWidth(), sh = source.getHeight();

        // Source index and weight (of the next pixel, in 1/256) of each output column and row.
        const auto taps = [] (int n, double start, double length, int limit, std::vector<int>& index, std::vector<int>& weight)
        {
            index.resize ((size_t) n);
            weight.resize ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                // Output pixel i's centre, (i + 0.5) x length / n into the area, is shifted half a
                // pixel onto a source pixel index and clamped to the source. For example, 100
                // source columns to 50: i = 0 gives 0.5 (index 0, weight 128) and i = 1 gives 2.5
                // (index 2, weight 128).
                const double at = juce::jlimit (0.0, (double) (limit - 1), start + ((double) i + 0.5) * length / (double) n - 0.5);
                const int i0 = juce::jmin ((int) at, limit - 1);
                index[(size_t) i] = i0;
                // The last column or row gets weight 0, so it is never blended with a pixel past
                // the edge; a fraction of 0.999 rounds to 256, taking the next pixel whole.
                weight[(size_t) i] = i0 + 1 < limit ? juce::roundToInt ((at - (double) i0) * 256.0) : 0;
            }
        };
        // Horizontal taps go into xs and xw and vertical ones into ys and yw, computed once per
        // call rather than per pixel.
        std::vector<int> xs, xw, ys, yw;
        taps (width, area.getX(), area.getWidth(), sw, xs, xw);
        taps (height, area.getY(), area.getHeight(), sh, ys, yw);

        // Two source rows interpolated across (8 fractional bits), found by their source row.
        std::vector<int> rows[2] { std::vector<int> ((size_t) (width * channels)), std::vector<int> ((size_t) (width * channels)) };
        int rowOf[2] = { -1, -1 };
        const auto across = [&] (int sourceRow) -> const std::vector<int>&
        {
            for (int k = 0; k < 2; ++k)
                if (rowOf[k] == sourceRow)
                    return rows[k];
            // The row just below the one in slot 0 goes to slot 1, and any other row to slot 0. So
            // fetching y0 + 1 never overwrites the y0 the caller is holding, and stepping down a
            // row overwrites only the row above the pair.
            const int k = rowOf[0] == sourceRow - 1 ? 1 : 0; // keep the row just above
            const auto* line = from.getLinePointer (sourceRow);
            auto& row = rows[k];
            for (int x = 0; x < width; ++x)
            {
                const auto* p = line + xs[(size_t) x] * channels;
                const int f = xw[(size_t) x];
                // With weight 0 the neighbour offset is 0, so the last column reads no byte past
                // its row.
                const int next = f > 0 ? channels : 0;
                for (int c = 0; c < channels; ++c)
                    row[(size_t) (x * channels + c)] = (p[c] << 8) + (p[c + next] - p[c]) * f;
            }
            rowOf[k] = sourceRow;
            return row;
        };

        for (int y = 0; y < height; ++y)
        {
            const int y0 = ys[(size_t) y], f = yw[(size_t) y];
            const auto& top = across (y0);
            // A weight of 0 (the last row, or an exact hit on a row) reuses the top row instead of
            // fetching the row below.
            const auto& bottom = f > 0 ? across (y0 + 1) : top;
            auto* out = to.getLinePointer (y);
            for (int i = 0; i < width * channels; ++i)
            {
                const int t = top[(size_t) i];
                // Blends top and bottom with 16 fractional bits, adds a half (1 << 15) to round
                // and shifts back to a byte; for example, top 100 x 256, bottom 200 x 256 and f 64
                // give 125.
                out[i] = (juce::uint8) juce::jlimit (0, 255, ((t << 8) + (bottom[(size_t) i] - t) * f + (1 << 15)) >> 16);
            }
        }
        return result;
    }

    // The source and its halvings, each half the size of the one before, down to 32 pixels wide.
    const std::vector<juce::Image>& halvings (std::vector<juce::Image>& chain, const juce::Image& source)
    {
        // The chain is built only while it is empty and given a valid source; later calls return
        // it unchanged, whatever source they pass.
        if (chain.empty() && source.isValid())
        {
            chain.push_back (source);
            // Halves while the last picture is at least 64 wide and 2 tall, so the chain ends
            // below 64 wide; for example, 2048 wide gives 2048, 1024, 512, 256, 128, 64 and 32.
            while (chain.back().getWidth() >= 64 && chain.back().getHeight() >= 2)
                chain.push_back (halved (chain.back()));
        }
        return chain;
    }

    // The centre of the source cropped to the aspect of width x height and resampled to it: from
    // the smallest halving of the source that is still at least as wide as the crop needs, so that
    // no size resamples from a much larger picture.
    juce::Image coverFit (const std::vector<juce::Image>& chain, int width, int height)
    {
        const auto& source = chain.front();
        const auto sw = source.getWidth(), sh = source.getHeight();
        // The larger ratio makes the crop fill the whole output and cuts the other direction; for
        // example, a 2000 x 1000 source to 800 x 800 gives scale 0.8 and a 1000 x 1000 crop at x
        // 500, y 0.
        const auto scale = juce::jmax ((double) height / sh, (double) width / sw);
        const auto cropW = juce::jlimit (1, sw, juce::roundToInt (width / scale));
        const auto cropH = juce::jlimit (1, sh, juce::roundToInt (height / scale));
        juce::Rectangle<double> crop ((double) ((sw - cropW) / 2), (double) ((sh - cropH) / 2), (double) cropW, (double) cropH);

        size_t level = 0;
        // Steps down while the crop, halved once more, is still at least the output width and one
        // row tall; for 200 x 200 from that crop, 500 and 250 pass and 125 does not, so level 2 is
        // used.
        while (level + 1 < chain.size() && crop.getWidth() / (double) (1 << (level + 1)) >= (double) width
               && crop.getHeight() / (double) (1 << (level + 1)) >= 1.0)
            ++level;
        // k uses the level's actual width over the source's, not 1 / 2^level, so a width floored
        // by a halving still scales the crop consistently; for example, level 2 of a 2000-wide
        // source is 500 wide, giving k = 0.25.
        const double k = (double) chain[level].getWidth() / (double) sw;
        return resampled (chain[level], { crop.getX() * k, crop.getY() * k, crop.getWidth() * k, crop.getHeight() * k }, width, height);
    }
} // namespace

const char* embeddedResource (const char* name, int& size)
{
    // Zeroed first, so every path that returns null leaves size at 0.
    size = 0;
    if (name == nullptr)
        return nullptr;

    for (const auto& resource : namedResources)
    {
        // Names match exactly and case-sensitively, by strcmp over the table.
        if (std::strcmp (resource.name, name) == 0)
        {
            const auto bytes = resource.bytes();
            // A matching resource whose bytes are not valid also returns null, with size 0.
            if (! bytes.isValid())
                return nullptr;
            size = bytes.size;
            return static_cast<const char*> (bytes.data);
        }
    }
    return nullptr;
}

const juce::Image& backdropImage (int width, int height)
{
    // The name stored in each entry; the source is decoded from the same name.
    static const juce::String name ("backdrop_jpg");
    auto& cache = scaledCache();

    // A hit returns the stored picture, a null one included, and does not move the entry, so
    // eviction below drops entries in the order they were made, not in the order they were last
    // used.
    for (const auto& entry : cache)
        if (entry.width == width && entry.height == height)
            return entry.picture;


    auto& backdrops = SharedCache<Backdrops>::get();
    if (! backdrops.decoded)
    {
        backdrops.source = decodePicture (name.toRawUTF8());
        backdrops.decoded = true;
    }

    const auto& source = backdrops.source;
    juce::Image picture;
    // A null source, or a size of 0 or less, leaves picture null, and that null is still cached
    // for this size.
    if (source.isValid() && width > 0 && height > 0)
        picture = coverFit (halvings (backdrops.halvings, source), width, height);

    // Room for the new entry: at most 25 entries and backdropCacheBytes of pictures.
    const auto bytesOf = [] (const juce::Image& image)
    {
        // Counts four bytes per pixel whatever the format, and 0 for a null picture.
        return image.isValid() ? (size_t) image.getWidth() * (size_t) image.getHeight() * 4u : 0u;
    };
    size_t bytes = bytesOf (picture);
    for (const auto& entry : cache)
        bytes += bytesOf (entry.picture);
    // Drops the oldest entries until at most 24 remain besides the new one and the total fits. For
    // example, 1920 x 1080 counts 8,294,400 bytes: three fit under 25,165,824 and a fourth drops
    // the oldest. The new entry is never dropped, even alone over the limit.
    while (! cache.empty() && (cache.size() > 24 || bytes > backdropCacheBytes))
    {
        bytes -= bytesOf (cache.front().picture);
        cache.pop_front();
    }

    // Pushed after eviction, so the returned reference points into an entry that only later
    // requests can drop.
    cache.push_back ({ name, width, height, std::move (picture) });
    return cache.back().picture;
}

const std::deque<BackdropCacheEntry>& backdropCacheEntries()
{
    return scaledCache();
}

void clearBackdropCache()
{
    // The decoded source and its halvings stay, so the next request only crops and resamples.
    scaledCache().clear();
}

//==============================================================================
// Painters

float physicalScale (juce::Graphics& g)
{
    // Floored at 1, so 1 / physicalScale never exceeds one unit.
    return juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
}

void drawPictureUnderClip (juce::Graphics& g, const juce::Image& picture, float pixelsPerUnit)
{
    // The negated comparison also rejects a NaN scale.
    if (! picture.isValid() || ! (pixelsPerUnit > 0.0f))
        return;
    const float p = pixelsPerUnit;
    const auto clip = g.getClipBounds().toFloat();
    // The clip in picture pixels, widened to whole pixels plus one on each side and cut to the
    // picture; for example, p = 2 and clip (10, 10, 50, 50) give (19, 19, 102, 102).
    const auto part = juce::Rectangle<float> (clip.getX() * p, clip.getY() * p, clip.getWidth() * p, clip.getHeight() * p)
                          .getSmallestIntegerContainer().expanded (1).getIntersection (picture.getBounds());
    constexpr int tile = 96;
    // Image drawing takes its opacity from the current fill, so it is reset to full first.
    g.setOpacity (1.0f);
    for (int y = part.getY(); y < part.getBottom(); y += tile)
        for (int x = part.getX(); x < part.getRight(); x += tile)
        {
            const auto piece = juce::Rectangle<int> (x, y, tile, tile).getIntersection (part);
            const auto shown = juce::Rectangle<float> ((float) piece.getX() / p, (float) piece.getY() / p,
                                                       (float) piece.getWidth() / p, (float) piece.getHeight() / p);
            // Tiles whose extent in g's units misses every rectangle of the clip are skipped
            // without drawing.
            if (! g.clipRegionIntersects (shown.getSmallestIntegerContainer()))
                continue;
            // A tile covering the whole picture draws the picture itself; otherwise the clipped
            // part is placed at its pixel offset and scaled by 1 / p back into g's units.
            g.drawImageTransformed (piece == picture.getBounds() ? picture : picture.getClippedImage (piece),
                                    juce::AffineTransform::translation ((float) piece.getX(), (float) piece.getY()).scaled (1.0f / p));
        }
}

float hairlineWidth (juce::Graphics& g, float width)
{
    // For example, width 0.6 at physical scale 2 gives max (0, 0.5) = 0.5, and width 1.7 gives 1.
    return juce::jmax (std::floor (width), 1.0f / physicalScale (g));
}

void drawCard (juce::Graphics& g, juce::Rectangle<float> r, float s, bool withShadow)
{
    // Corner radius 9 x scale, shared by the shadow, body, sheen and border.
    const auto R = 9.0f * s;

    if (withShadow)
    {
        // Four layers drawn before the body, each grown by one more scale unit all round and
        // shifted down by (1.5 + 1.2 i) x scale. Their alphas are 0.3, 0.235, 0.17 and 0.105, and
        // each radius grows to match.
        for (int i = 0; i < 4; ++i)
        {
            const auto half = (float) (i + 1) * s;
            g.setColour (juce::Colours::black.withAlpha (0.3f - 0.065f * (float) i));
            g.fillRoundedRectangle (clampedRect (r.getX() - half, r.getY() - half + (1.5f + 1.2f * (float) i) * s,
                                                 r.getWidth() + 2.0f * half, r.getHeight() + 2.0f * half),
                                    R + half);
        }
    }

    // The body is a vertical gradient from cardTop at alpha 0xe0 to cardBottom at alpha 0xf0.
    g.setGradientFill (juce::ColourGradient (colours::cardTop.withAlpha ((juce::uint8) 0xe0), 0.0f, r.getY(),
                                             colours::cardBottom.withAlpha ((juce::uint8) 0xf0), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, R);

    {
        // The sheen is clipped to the rounded body so its square top corners do not show; the
        // saved state restores the clip afterwards.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, R);
        g.reduceClipRegion (clip);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0b), 0.0f, r.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), 0.0f, r.getY() + 26.0f * s, false));
        g.fillRect (clampedRect (r.getX(), r.getY(), r.getWidth(), 26.0f * s));
    }

    // At least one device pixel wide, through physicalScale, and inset by half a width so the
    // stroke lies inside r.
    const auto lw = juce::jmax (0.75f * s, 1.0f / physicalScale (g));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x11));
    g.drawRoundedRectangle (r.reduced (lw / 2.0f), R, lw);

    // A line along the top edge between the corners, transparent at both ends and strongest at 30%
    // of the way across.
    juce::ColourGradient edge (colours::accentBright.withAlpha (0.0f), r.getX() + R, 0.0f,
                               colours::accentBright.withAlpha (0.0f), r.getRight() - R, 0.0f, false);
    edge.addColour (0.3, colours::accentBright.withAlpha ((juce::uint8) 0x33));
    edge.addColour (0.7, colours::accentBright.withAlpha ((juce::uint8) 0x14));
    g.setGradientFill (edge);
    g.fillRect (clampedRect (r.getX() + R, r.getY(), r.getWidth() - 2.0f * R, lw));
}

void drawPill (juce::Graphics& g, juce::Rectangle<float> r, float R, juce::Colour colour, bool strong,
               const juce::String& text, const juce::Font& font, float s)
{
    // Strong pills tint five times as strongly: a fill fading from alpha 0.3 to 0.12, against 0.06
    // to 0.024 for soft ones.
    const auto a = strong ? 0.3f : 0.06f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    // The shadow is the same shape one scale unit lower, drawn first so the fill covers all but
    // its lower edge.
    g.fillRoundedRectangle (r.translated (0.0f, s), R);

    g.setGradientFill (juce::ColourGradient (colour.withAlpha (a), 0.0f, r.getY(),
                                             colour.withAlpha (0.4f * a), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, R);

    g.setColour (colour.withAlpha (strong ? 0.8f : 0.24f));
    // The outline is inset half a unit on each side, with a width of at least 1.
    g.drawRoundedRectangle (clampedRect (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f),
                            R, juce::jmax (0.9f * s, 1.0f));

    if (strong)
    {
        g.setColour (colour.brighter (0.4f).withAlpha ((juce::uint8) 0xd9));
        // A highlight line along the top between the corners, at least one unit thick.
        g.fillRect (clampedRect (r.getX() + R, r.getY() + 0.5f, r.getWidth() - 2.0f * R, juce::jmax (s, 1.0f)));

        // A sheen over the top half, clipped to the rounded shape; the saved state ends with the
        // if block.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, R);
        g.reduceClipRegion (clip);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x1a), 0.0f, r.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), 0.0f, r.getCentreY(), false));
        g.fillRect (clampedRect (r.getX(), r.getY(), r.getWidth(), r.getHeight() / 2.0f));
    }

    // Strong text is drawn in a brighter version of the colour, soft text in textDisabled.
    g.setColour (strong ? colour.brighter (0.35f) : colours::textDisabled);
    g.setFont (font);
    g.drawText (text, r, juce::Justification::centred, false);
}

void coveredPanelInside (juce::Rectangle<float> panel, float radius, juce::Rectangle<int>& across,
                         juce::Rectangle<int>& down)
{
    const auto inside = [] (juce::Rectangle<float> r) -> juce::Rectangle<int>
    {
        // Whole pixels entirely inside r: edges are rounded inward, and an empty rectangle comes
        // back when none remain.
        const int x0 = (int) std::ceil (r.getX()), y0 = (int) std::ceil (r.getY());
        const int x1 = (int) std::floor (r.getRight()), y1 = (int) std::floor (r.getBottom());
        return x1 > x0 && y1 > y0 ? juce::Rectangle<int> (x0, y0, x1 - x0, y1 - y0) : juce::Rectangle<int>();
    };
    // One unit in from the panel's edge to clear its anti-aliased border; a negative radius counts
    // as 0.
    const auto r = panel.reduced (1.0f);
    const auto R = juce::jmax (radius, 0.0f);
    // For example, panel (10.5, 20, 100, 60) with radius 8 gives across (12, 29, 97, 42) and down
    // (20, 21, 81, 58).
    across = r.getWidth() > 0.0f && r.getHeight() > 2.0f * R ? inside (r.reduced (0.0f, R)) : juce::Rectangle<int>();
    down = r.getHeight() > 0.0f && r.getWidth() > 2.0f * R ? inside (r.reduced (R, 0.0f)) : juce::Rectangle<int>();
}

void drawViewPanel (juce::Graphics& g, juce::Rectangle<float> r, float u)
{
    // Corner radius 8 x unit; the clip path below is built once and used by both clipped scopes.
    const auto R = 8.0f * u;

    // The body is a vertical gradient from colours::panel to a fixed colour over the whole rounded
    // rectangle, the fill that coveredPanelInside's rectangles count on.
    g.setGradientFill (juce::ColourGradient (colours::panel, 0.0f, r.getY(),
                                             juce::Colour (0xff101215), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, R);

    juce::Path clip;
    clip.addRoundedRectangle (r, R);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (clip);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0xa6), 0.0f, r.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, r.getY() + 10.0f * u, false));
        g.fillRect (clampedRect (r.getX(), r.getY(), r.getWidth(), 10.0f * u));
        g.setColour (colours::accentBright.withAlpha ((juce::uint8) 0x21));
        g.fillRect (clampedRect (r.getX() + R, r.getY() + 3.0f * u, r.getWidth() - 2.0f * R, juce::jmax (0.75f * u, 1.0f)));
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (clip);
        // The side shades are m wide, at most 18 units and a fifth of the width, so the two never
        // meet; then comes a faint sheen over the top 34% of the height.
        const auto m = juce::jmin (0.2f * r.getWidth(), 18.0f * u);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x73), r.getX(), 0.0f,
                                                 juce::Colours::transparentBlack, r.getX() + m, 0.0f, false));
        g.fillRect (clampedRect (r.getX(), r.getY(), m, r.getHeight()));
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x73), r.getRight(), 0.0f,
                                                 juce::Colours::transparentBlack, r.getRight() - m, 0.0f, false));
        g.fillRect (clampedRect (r.getRight() - m, r.getY(), m, r.getHeight()));
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x09), 0.0f, r.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), 0.0f, r.getY() + 0.34f * r.getHeight(), false));
        g.fillRect (clampedRect (r.getX(), r.getY(), r.getWidth(), 0.34f * r.getHeight()));
    }

    // At least one device pixel wide, as in drawCard.
    const auto lw = juce::jmax (0.75f * u, 1.0f / physicalScale (g));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    // The dark rim is drawn around the outside of r, 1.5 line widths wide, and the lip below sits
    // 1.5 widths under the bottom, so both reach beyond the rectangle.
    g.drawRoundedRectangle (r.expanded (lw / 2.0f), R + lw / 2.0f, 1.5f * lw);

    g.setColour (colours::accentBright.withAlpha ((juce::uint8) 0x1f));
    g.drawRoundedRectangle (r.reduced (lw / 2.0f), R, lw);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    const auto lipY = r.getBottom() + 1.5f * lw;
    g.drawLine (r.getX() + R, lipY, r.getRight() - R, lipY, lw);
}

} // namespace vx
