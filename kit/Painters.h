#pragma once

// The drawing half of the kit's theme: the maker's brand mark and wordmark header, the embedded
// resource lookup and the cached backdrop picture, and the shared card, pill and view-panel
// painters. Message thread only (the backdrop caches are not locked).

#include "LiveResize.h"
#include "Theme.h"

#include <deque>

namespace vx
{

//==============================================================================
// Brand

// The ribbon mark: nine cubic curves, widest in the middle, fading towards the outer ones. Its
// width is min (area width, 2.3 x area height).
void drawBrandMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

// The mark followed by "MARROWFEN AUDIO" in the wordmark font at the area's height, placed by the
// justification's horizontal flags (left, centred, right). A narrow area shrinks only the text
// box. Returns the width used (at most the area's width).
float drawBrandHeader (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour textColour,
                       juce::Justification justification);

// The width drawBrandHeader needs at this height: the wordmark's text width plus 3 x height.
float brandWordmarkWidth (float height);

//==============================================================================
// Images

// The embedded resource with this name ("backdrop_jpg"), or null; size is set to its byte count
// (0 when not found).
const char* embeddedResource (const char* name, int& size);

struct BackdropCacheEntry
{
    juce::String name;
    int width = 0, height = 0;
    juce::Image picture;
};

// The backdrop cover-fitted to exactly width x height. A null image when the picture cannot be
// decoded or a size is 0 or less. Each size is scaled once and kept; the cache holds up to 25
// sizes and at most backdropCacheBytes of pictures (the newest always stays), and drops the
// oldest first. The reference stays valid until its entry is dropped, so copy it (juce::Image is
// reference counted) when keeping it across other backdrop requests.
const juce::Image& backdropImage (int width, int height);

// What the scaled backdrops may hold together: two full windows at the largest editor size.
// (Those who ask keep their own drawing made from it; a window dragged through many sizes would
// otherwise keep a full-window picture for each of the last 25.)
constexpr size_t backdropCacheBytes = 24u * 1024u * 1024u;

// The scaled entries, oldest first (for tests and the benchmark).
const std::deque<BackdropCacheEntry>& backdropCacheEntries();
void clearBackdropCache(); // drops the scaled entries (the decoded source stays)

//==============================================================================
// Painters

// A layout section card: optional soft shadow, warm dark body, top sheen, faint border and a
// copper edge along the top. scale: editor scale (corner radius 9 x scale).
void drawCard (juce::Graphics& g, juce::Rectangle<float> r, float scale, bool withShadow);

// A lane badge: colour-tinted pill with a drop shadow; strong pills are brighter, with a top
// highlight, and draw their text in the colour; soft ones in textDisabled.
void drawPill (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius, juce::Colour colour,
               bool strong, const juce::String& text, const juce::Font& font, float scale);

// The dark panel behind a view (spectrum, stage, meter). unit: the view's unit (corner 8 x unit).
void drawViewPanel (juce::Graphics& g, juce::Rectangle<float> r, float unit);

// A view whose every paint first draws a view panel (drawViewPanel, opaque inside its rounded
// rectangle) at getCoveredPanel, in its own coordinates. The window behind it then leaves the
// panel's inside out of its own paint: those pixels would be drawn over at once.
class CoversPanel
{
public:
    virtual ~CoversPanel() = default;
    // The panel's rectangle; cornerRadius is set to its corner radius.
    virtual juce::Rectangle<float> getCoveredPanel (float& cornerRadius) const = 0;
};

// The two whole-pixel rectangles inside a panel of corner radius radius that the panel covers
// for certain (one the full width between the corners, one the full height), a pixel in from its
// anti-aliased edge. Either is empty when the panel is too small.
void coveredPanelInside (juce::Rectangle<float> panel, float radius, juce::Rectangle<int>& across,
                         juce::Rectangle<int>& down);

// The device pixels per logical pixel of g's context, at least 1.
float physicalScale (juce::Graphics& g);

// Draws picture, pixelsPerUnit of its pixels to one unit of g, with its top left at g's origin,
// as tiles, only those the clip touches: the software renderer's work for an image grows with
// the image's height times the clip's rectangles, not just with the pixels it copies, so a
// large picture under a clip of many small rectangles costs far more drawn at once.
void drawPictureUnderClip (juce::Graphics& g, const juce::Image& picture, float pixelsPerUnit);

// max (floor (width), 1 / max (physical pixel scale of g's context, 1)): a line width that is at
// least one device pixel.
float hairlineWidth (juce::Graphics& g, float width);

} // namespace vx
