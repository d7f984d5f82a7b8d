#pragma once

// The knob painter's companions: the knob body (drawn from the embedded knob pictures through a
// cache by pixel diameter, or procedurally when a picture cannot be decoded), the forced preview
// state of a knob, and the two text painters under a knob (the name/value line and the value
// chip).
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

// "vxKnobPreviewState" of the component as an int, 0 when absent: 1 hovered, 2 pressed,
// 3 focused.
int knobPreviewState (const juce::Component& component);

// The knob body around a centre, in the knob's drawing unit (a knob square's side / 60):
// picture, contact shadow, rims, lower shade, face and the hover veil.
void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float unit, bool hovered);

// The body picture at a pixel diameter (clamped to 8..1024), made on first request from the
// embedded pictures by repeated halving, or procedurally when they do not decode. The cache holds
// at most 49 diameters and is emptied when a new one arrives while it holds more than 48; a
// returned reference stays valid until then.
const juce::Image& knobBodyImage (int diameter);

// The number of diameters the body cache holds now.
int knobBodyCacheSize();

// The procedural body: an n x n ARGB picture of a round machined knob, transparent outside it.
juce::Image renderKnobBody (int diameter);

// A knob text split into its number and unit at the last space (a space at index 0 does not
// split). With roundWholeNumbers, a number made only of "-0123456789." becomes the nearest
// whole number.
struct KnobText
{
    juce::String number, unit;
};
KnobText splitKnobText (const juce::String& text, bool roundWholeNumbers);

// One text line under a knob: the name, or the value (number and unit on one baseline) while the
// mouse is over the slider or its preview state is hovered or pressed.
void drawKnobLabel (juce::Graphics& g, juce::Rectangle<float> area, float scale, const juce::Slider& slider,
                    const juce::String& text, bool roundWholeNumbers);

// The value chip under a knob: a pill with the value's number and unit.
void drawKnobReadout (juce::Graphics& g, juce::Rectangle<float> area, float scale, const juce::Slider& slider,
                      const juce::String& text, bool roundWholeNumbers);

} // namespace vx
