#pragma once

// The knob of one band target (a band's Position, Width or Volume): the base value, drawn with
// its modulator's depth as a ring and the live modulation, and a text chip under it. Dragging the
// knob edits the base value, dragging the ring the modulator's depth, Alt-dragging the knob the
// base parameter's Vary range. Any press selects the knob's modulator in the editor.
//
// Message thread only.

#include "kit/AnimatedComponent.h"
#include "kit/KnobPainter.h"
#include "kit/ParameterLink.h"
#include "kit/layout/Layout.h"
#include "product/processor/HalvaneProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvane
{

class ModKnob : public vx::AnimatedComponent,
                public vx::layout::ParameterView
{
public:
    using SelectCallback = std::function<void (int band, int target)>;

    // Hit zones and drag modes.
    static constexpr int zoneOutside = -1, zoneKnob = 0, zoneRing = 1, zoneChip = 2;
    static constexpr int dragNone = -1, dragBase = 0, dragDepth = 1, dragVary = 3;

    ModKnob (HalvaneProcessor& processor, int band, int target, SelectCallback onSelect);
    ~ModKnob() override;

    // Set by the editor.
    bool selected = false;
    float scale = 1.0f;

    // 2 in the chip (left and top edges inclusive), 0 within 0.8 R of the centre, 1 within
    // 1.08 R (the ring), else -1. Uses the geometry of the current size and scale.
    int hitZone (juce::Point<float> point) const;

    // The base parameter's plain value, whatever the ID.
    std::optional<double> getParameterValue (const juce::String& parameterID) const override;

    // The Vary slot of the base parameter, -1 when it has none.
    int varyIndex() const;

    // The state the knob is drawn from now (position, Vary, modulation ring).
    vx::KnobState makeState() const;

    // The chip's text now.
    juce::String chipText() const;

    int getBand() const noexcept { return band; }
    int getTarget() const noexcept { return target; }
    int getHoverZone() const noexcept { return hoverZone; }
    int getDragMode() const noexcept { return dragMode; }
    juce::RangedAudioParameter& getBaseParameter() const noexcept { return base; }
    juce::RangedAudioParameter& getDepthParameter() const noexcept { return depth; }

    // Geometry at the current size and scale, in the knob's coordinates.
    juce::Point<float> getCentre() const;
    float getRadius() const noexcept { return 23.0f * scale; }
    juce::Rectangle<float> getChipBounds() const;
    juce::Rectangle<float> getKnobSquare() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Repaints only when something the knob shows has changed since the last paint, and only the
    // live markers' old and new places when nothing else changed.
    void tick (double seconds) override;

private:
    void showMenu();
    void endDrag(); // closes the open drag's gesture or Vary edit
    void setBaseNormalised (float normalised);   // one complete gesture
    void setDepthNormalised (float normalised);  // one complete gesture
    float varyRangeNow() const;

    // What the last paint showed; the frame tick repaints when it differs.
    struct Shown
    {
        float position = -1.0f, depth = 0.0f, amount = 0.0f, live = 0.0f;
        float varyRange = 0.0f, varyLive = 0.0f;
        int shape = -1, hover = -2, drag = -2;
        bool selected = false, enabled = true;
        float width = -1.0f, scale = -1.0f;

        bool operator== (const Shown& o) const noexcept;
        // Whether the two differ in nothing but the live values the markers show.
        bool differsOnlyInMarkers (const Shown& o) const noexcept;
    };
    Shown currentShown() const;

    HalvaneProcessor& processor;
    const int band, target;
    SelectCallback onSelect;
    juce::RangedAudioParameter& base;
    juce::RangedAudioParameter& depth;
    juce::RangedAudioParameter& shape;
    vx::ParameterLink baseAttachment;
    vx::ParameterLink depthAttachment;

    float dragStart = 0.0f;
    int hoverZone = zoneOutside;
    int dragMode = dragNone;

    Shown shown;
    vx::KnobPicture picture { *this };
    std::array<juce::Rectangle<float>, 2> shownMarkers; // marker areas of the last paint
    juce::Font chipFont;
    float chipFontScale = -1.0f;
    const juce::String targetName;
    int varySlot = -1; // the engine's slots are fixed once the processor exists

    // The chip's text and its laid-out glyphs, rebuilt only when what they show changes.
    struct ChipKey
    {
        int kind = -1;        // 0 Vary, 1 depth, 2 base, 3 name
        float value = -1.0f;  // the range or normalised value shown
        juce::Rectangle<float> area;
        float scale = -1.0f;
        bool operator== (const ChipKey& o) const noexcept
        {
            return kind == o.kind && value == o.value && area == o.area && scale == o.scale;
        }
    };
    ChipKey chipKey() const;
    ChipKey laidOutKey;
    juce::GlyphArrangement chipGlyphs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModKnob)
};

} // namespace halvane
