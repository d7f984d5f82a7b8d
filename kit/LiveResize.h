#pragma once

// A window being resized by a drag of its corner: while the size keeps changing, what a
// component keeps drawn for its last size (a view's still drawing, a knob's picture) is shown
// scaled to the new size instead of being drawn anew for every size the drag passes through.
// Once the size has settled the window repaints itself whole, and the pictures are drawn again
// at the size they show.

#include "MappedPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace vx
{

// Implemented by the window (the editor) that knows whether its size is still changing.
class LiveResizeSource
{
public:
    virtual ~LiveResizeSource() = default;
    // True while a resize came within the last moments; the window repaints whole once it turns
    // false.
    virtual bool isResizeLive() const noexcept = 0;
    // Whether component, whose kept picture (of pixels device pixels) was made for another size,
    // is to show it stretched for now instead of drawing it anew: while the resize is live, and
    // just after it, once the pictures drawn anew in this frame have used up what one frame may
    // spend on them (the window then repaints the component in a later frame).
    virtual bool keepsStandIn (const juce::Component& component, int pixels) = 0;
};

// Whether the window that holds component is being resized (false outside such a window).
inline bool isResizeLive (const juce::Component& component)
{
    const auto* source = component.findParentComponentOfClass<LiveResizeSource>();
    return source != nullptr && source->isResizeLive();
}

// LiveResizeSource::keepsStandIn of the window that holds component (false outside one).
inline bool keepsStandIn (const juce::Component& component, int pixels)
{
    auto* source = component.findParentComponentOfClass<LiveResizeSource>();
    return source != nullptr && source->keepsStandIn (component, pixels);
}

// A component's still drawing kept as an image of the device pixel size, and the component it
// belongs to (whose window says whether a resize is live).
struct KeptPicture
{
    explicit KeptPicture (const juce::Component& component) : owner (component) {}

    const juce::Component& owner;
    juce::Image image;
    float scale = 0.0f; // the device pixels per unit it was drawn at
    juce::Image standIn; // image stretched to the size shown while a resize is live
    bool standInShown = false; // the last paint drew standIn, not image

    // What the last paint drew: the picture for the size shown now.
    juce::Image& shownPicture() noexcept { return standInShown ? standIn : image; }

    JUCE_DECLARE_NON_COPYABLE (KeptPicture)
};

// The area of picture stretched to width x height with nearest-pixel resampling, in the
// picture's format: the stand-in for a picture that is to be drawn anew at a new size, made once
// per size (a copy of it is drawn at whole pixels, which costs far less than drawing the picture
// through a scaling transform at every paint). Null for an empty size or area. The copy takes
// over the memory of `reuse` (the stand-in of the size before) when that holds it
// (MappedPicture.h); reuse is let go in any case.
inline juce::Image stretchedCopy (const juce::Image& picture, juce::Rectangle<int> area, int width, int height,
                                  juce::Image& reuse)
{
    area = area.getIntersection (picture.getBounds());
    if (! picture.isValid() || area.isEmpty() || width <= 0 || height <= 0)
    {
        reuse = {};
        return {};
    }
    juce::Image result = remakePicture (reuse, picture.getFormat(), width, height, false, true);
    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (result, juce::Image::BitmapData::writeOnly);
    const int bytes = from.pixelStride;
    std::vector<int> columns ((size_t) width);
    for (int x = 0; x < width; ++x)
        columns[(size_t) x] = (area.getX() + juce::jmin (area.getWidth() - 1, (int) (((juce::int64) x * area.getWidth() + area.getWidth() / 2) / width))) * bytes;
    const auto copyRow = [&] (const juce::uint8* line, juce::uint8* out, auto pixelBytes)
    {
        constexpr int n = decltype (pixelBytes)::value;
        for (int x = 0; x < width; ++x, out += n)
        {
            const auto* p = line + columns[(size_t) x];
            for (int b = 0; b < n; ++b)
                out[b] = p[b];
        }
    };
    int lastRow = -1;
    for (int y = 0; y < height; ++y)
    {
        const int row = area.getY() + juce::jmin (area.getHeight() - 1, (int) (((juce::int64) y * area.getHeight() + area.getHeight() / 2) / height));
        auto* out = to.getLinePointer (y);
        if (row == lastRow)
        {
            // (An enlargement repeats rows: the one above is the same.)
            std::memcpy (out, to.getLinePointer (y - 1), (size_t) (width * bytes));
            continue;
        }
        lastRow = row;
        const auto* line = from.getLinePointer (row);
        if (bytes == 4)
            copyRow (line, out, std::integral_constant<int, 4>());
        else if (bytes == 3)
            copyRow (line, out, std::integral_constant<int, 3>());
        else
            copyRow (line, out, std::integral_constant<int, 1>());
    }
    return result;
}

inline juce::Image stretchedCopy (const juce::Image& picture, juce::Rectangle<int> area, int width, int height)
{
    juce::Image none;
    return stretchedCopy (picture, area, width, height, none);
}

// A component's stand-in while its window is being resized, for a control that draws itself
// directly (a knob, a button), set as its cached component image: at its first paint while the
// resize is live the component is drawn into a picture of its device pixel size and shown from
// it; at the later sizes of the drag the picture is shown stretched (one copy per size) instead
// of being drawn anew, up to half as large again as it was drawn. Otherwise the component paints itself directly, exactly as it would with
// no stand-in, and the picture is let go; so it does at a fractional device scale, where a copy
// could land between pixels.
class LiveResizeStandIn : public juce::CachedComponentImage
{
public:
    explicit LiveResizeStandIn (juce::Component& component) : owner (component) {}

    void paint (juce::Graphics& g) override
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int w = juce::roundToInt ((float) owner.getWidth() * scale);
        const int h = juce::roundToInt ((float) owner.getHeight() * scale);
        if (scale > 0.0f && scale == std::floor (scale) && w > 0 && h > 0)
        {
            // (An enlargement past half as large again would show coarse pixels: the picture is
            // drawn anew at that size, a few times in a drag from the smallest to the largest.)
            const bool stretchable = picture.isValid() && pictureScale == scale
                                  && 2 * w <= 3 * picture.getWidth() && 2 * h <= 3 * picture.getHeight();
            if (stretchable && keepsStandIn (owner, w * h))
            {
                if (picture.getWidth() == w && picture.getHeight() == h)
                {
                    show (g, picture, scale);
                    return;
                }
                if (standIn.getWidth() != w || standIn.getHeight() != h)
                    standIn = stretchedCopy (picture, picture.getBounds(), w, h, standIn);
                if (standIn.isValid())
                {
                    show (g, standIn, scale);
                    return;
                }
            }
            else if (! stretchable && isResizeLive (owner))
            {
                standIn = {};
                picture = remakePicture (picture, juce::Image::ARGB, w, h, true);
                pictureScale = scale;
                {
                    juce::Graphics pg (picture);
                    pg.addTransform (juce::AffineTransform::scale (scale));
                    owner.paintEntireComponent (pg, true);
                }
                show (g, picture, scale);
                return;
            }
        }
        releaseResources();
        owner.paintEntireComponent (g, false);
    }

    // A repaint outside a live resize means the component looks different now: its picture
    // would show a stale state at the next drag.
    bool invalidateAll() override
    {
        if (! isResizeLive (owner))
            releaseResources();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>&) override { return invalidateAll(); }

    void releaseResources() override
    {
        picture = {};
        standIn = {};
    }

    bool hasPicture() const noexcept { return picture.isValid(); }

private:
    void show (juce::Graphics& g, const juce::Image& image, float scale) const
    {
        g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale), false);
    }

    juce::Component& owner;
    juce::Image picture;  // the component at the first size of the drag, in device pixels
    float pictureScale = 0.0f;
    juce::Image standIn;  // picture stretched to the size shown now

    JUCE_DECLARE_NON_COPYABLE (LiveResizeStandIn)
};

} // namespace vx
