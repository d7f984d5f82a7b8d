#pragma once

// The knob painter: every rotary knob of the kit is drawn from a plain snapshot, vx::KnobState,
// in a square whose side sets the drawing unit (side / 60), in one of three size classes.
//
// Angles are radians clockwise from 12 o'clock (JUCE's rotary convention): the point at angle a on
// radius r around (cx, cy) is (cx + r sin a, cy - r cos a). Positions are normalised 0..1 along
// the knob's travel.
//
// Message thread only (component painting). The painter is stateless; the body pictures and
// their cache live in kit/KnobBody.h.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <utility>

namespace vx
{

//==============================================================================
// The three knob size classes.
enum KnobSizeClass : int
{
    knobLarge = 0,
    knobMedium = 1,
    knobSmall = 2
};

// A size class's design geometry, in design units (pixels at scale 1).
struct KnobGeometry
{
    float knobSize = 0.0f;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    float knobTop = 0.0f;
    float labelTop = 0.0f;
    float labelHeight = 0.0f;
    float valueTop = 0.0f;
    float valueHeight = 0.0f;
};

// The table row of a size class; any class other than 1 and 2 gives the large row.
KnobGeometry knobGeometry (int sizeClass);

//==============================================================================
// An optional modulation ring.
struct KnobModulation
{
    float depth = 0.0f;                              // fraction of the sweep, signed
    float value = 0.0f;                              // current modulator output
    juce::Colour colour { 0xff8fb88d };              // vx::colours::sage
    std::optional<std::pair<float, float>> range;    // positions low and high
    std::optional<float> live;                       // position of the live marker
    bool readable = false;                           // thick ring, never shorter than 8 degrees
};

// The snapshot a knob is drawn from.
struct KnobState
{
    float position = 0.0f;                                      // 0..1
    float startAngle = juce::MathConstants<float>::pi * 1.25f;  // angle of position 0
    float endAngle = juce::MathConstants<float>::pi * 2.75f;    // angle of position 1
    float bipolarOrigin = 0.0f;                                 // where the value arc starts
    float defaultPosition = 0.0f;
    bool enabled = true;
    bool highlighted = false;                                   // hovered or dragged
    bool dragging = false;                                      // a mouse button is down on it
    bool focused = false;                                       // it or a child has keyboard focus
    bool atDefault = false;
    std::optional<KnobModulation> modulation;
    float varyRange = 0.0f;                                     // 0..0.5 of the travel
    float varyLive = 0.0f;                                      // -1..1, in units of the range
    std::optional<juce::Colour> arcColour;                      // overrides the value arc's colour
    bool bypassed = false;                                      // value arc disabled, no glow
};

// The state of a slider drawn as a knob: range, default, interaction and the knob properties
// ("bipolar", "modDepth", "modValue", "modColour", "vxReadableModulation", "vxVaryRange",
// "vxVaryLive", "arcColour", "vxBypassed", "vxKnobPreviewState").
KnobState makeKnobState (const juce::Slider& slider, float position, float startAngle, float endAngle);

// Draws the knob centred in the bounds, sized by the smaller side. Nothing for a side of 3 px or
// less.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, const KnobState& state, int sizeClass);

// The areas (in the bounds' coordinates) that the knob's two moving markers cover, each grown by
// a pixel: [0] the Vary range's live dot, [1] the modulation's live marker; empty when not drawn.
// A knob whose state changed only in those (varyLive, modulation value or live position) needs
// only these areas, before and after, repainted.
std::array<juce::Rectangle<float>, 2> knobMarkerAreas (juce::Rectangle<float> bounds, const KnobState& state);

// A knob that redraws often keeps its picture: everything but the moving markers and the focus
// ring, rendered once at the device pixel size for a state and redrawn only when something else
// than the markers changed. Each draw copies the picture and draws the markers over it (so a
// Vary dot lies above a modulation ring that crosses it). A disabled knob, and any knob at a
// fractional device scale (where a copy could land between pixels), is drawn directly.
//
// Given the knob component, the picture also follows a drag of its window's corner: while the
// window's size keeps changing (isResizeLive), a knob that only moved or changed size shows its
// last picture scaled to the new place, and the picture is drawn anew once the size has settled.
class KnobPicture
{
public:
    KnobPicture() = default;
    explicit KnobPicture (const juce::Component& knob) : owner (&knob) {}

    void draw (juce::Graphics& g, juce::Rectangle<float> bounds, const KnobState& state, int sizeClass);
    void reset() { image = {}; }
    const juce::Image& getImage() const noexcept { return image; }

private:
    struct Key
    {
        KnobState state;
        juce::Rectangle<float> bounds;
        int sizeClass = -1;
        float scale = 0.0f;
        bool operator== (const Key& o) const noexcept;
    };

    const juce::Component* owner = nullptr;
    juce::Image image;
    Key shownKey;
    int originX = 0, originY = 0; // the picture's top left, in device pixels
};

// Strokes the circular arc from one angle to the other (a new sub-path), curved joints, butt ends.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness,
                float fromAngle, float toAngle, juce::Colour colour);

// Nothing when |b - a| < 0.001; otherwise strokeArc from min (a, b) to max (a, b) with
// thickness x widthFactor.
void strokeValueArc (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness,
                     float a, float b, juce::Colour colour, float widthFactor);

} // namespace vx
