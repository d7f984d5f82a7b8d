#pragma once

// The spectrum's moving drawing composed in one pass of our own: the view's kept background under
// the plot, the band columns lit by their level, the band letters, the filled areas under the
// curve and the curve's glowing line, into an opaque picture of the plot's device pixels that the
// view copies with one blit. JUCE's renderer would build and rasterise an edge table for each
// area and two for each band's line (a wide translucent stroke and its core) every frame; here
// each device pixel column of the curve is a vertical span, its ends anti-aliased.
//
// All coordinates are device pixels relative to the layer's top-left corner. Nothing is
// allocated per frame: the per-column buffers and the picture grow only when the layer's size
// changes.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace halvane
{

class SpectrumLayer
{
public:
    static constexpr int maxPoints = 520;
    static constexpr int none = 3; // band index of "no band" (outside the columns or the curve)

    struct Frame
    {
        float plotLeft = 0, plotTop = 0, plotRight = 0, plotBottom = 0;
        float edges[4] {}; // column edges: plot left, low split, high split, plot right

        std::array<juce::Colour, 3> colours;    // each band's colour
        std::array<float, 3> columnAlpha {};    // a column's alpha at the plot's bottom (0 at its top)
        float areaTopAlpha = 0.3f, areaBottomAlpha = 0.02f;

        // The curve: points with growing x, each with its band; a segment takes its end's band.
        int numPoints = 0;
        std::array<float, maxPoints> x {}, y {};
        std::array<juce::uint8, maxPoints> band {};

        // The line's glow: a wide translucent stroke and a narrow bright core (half widths).
        float glowHalfWidth = 0, coreHalfWidth = 0;
        float glowAlpha = 0.18f;
        std::array<juce::Colour, 3> glowColours, coreColours;

        // Letters drawn over the columns, under the curve's areas and line: an alpha mask each,
        // at a whole-pixel top-left position, in colour.
        struct Letter
        {
            const juce::Image* mask = nullptr;
            juce::Point<int> at;
            juce::Colour colour;
        };
        std::array<Letter, 3> letters;
    };

    // The picture of area (device pixels in the background's pixel space) composed over
    // background (the view's kept picture; ARGB, opaque under the area).
    const juce::Image& render (const juce::Image& background, juce::Rectangle<int> area, const Frame& frame);

    const juce::Image& getPicture() const noexcept { return picture; }

private:
    struct Tint
    {
        // out = (in * m + k) >> 8 per channel; rb holds red's k in its upper and blue's in its
        // lower half.
        juce::uint32 m = 256, rb = 0, g = 0;
    };

    juce::Image picture;
    std::vector<Tint> tints;          // per combination of column band and area band, per row
    std::vector<juce::uint8> aboveCombo, belowCombo;
    std::vector<int> areaRow;         // first row of a column under the curve
    std::vector<int> runEnd;          // per first column of a run of columns with the same bands
    std::vector<float> spanLow, spanHigh; // the line's y range inside each column
    std::vector<juce::uint8> lineBand;
    // Per column: where the line enters and leaves it, and its highest and lowest points in it.
    std::vector<std::array<float, 4>> edgeX, edgeY;

    void ensureSize (int width, int height);
    void fillTints (const Frame& frame, int rows);
    void traceCurve (const Frame& frame, int columns, int rows);
    void drawLetters (const Frame& frame, const juce::Image::BitmapData& under, juce::Image::BitmapData& out);
    void drawLine (const Frame& frame, juce::Image::BitmapData& out);
};

} // namespace halvane
