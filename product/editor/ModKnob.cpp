/*
 * A knob for one band target's base parameter, with a modulation depth ring around it and a text
 * chip below. Mouse handling divides the component into zones: dragging the knob sets the base,
 * dragging the ring sets the depth, and Alt-dragging the knob sets the Vary range. Each drag is
 * opened in mouseDown and closed by endDrag on mouse-up or destruction. tick compares a Shown
 * snapshot of everything drawn with the one kept by paint, then repaints the whole knob, only the
 * moved live-marker areas, or nothing. Any press, and any arrow key it handles, calls onSelect so
 * the editor shows this knob's modulator.
 */
#include "product/editor/ModKnob.h"

#include "framework/editor/LookAndFeel.h"
#include "framework/editor/MenuPresses.h"

#include "kit/HelpBar.h"
#include "kit/Theme.h"
#include "kit/VarySlider.h"
#include "product/processor/ParameterLayout.h"

#include <cmath>

namespace halvane
{

namespace
{
    // Sweep limits given to the knob painter, symmetric about zero.
    constexpr float startAngle = -2.3561945f;
    constexpr float endAngle = 2.3561945f;
    // The Shape value meaning envelope mode, the same value the editor tests.
    constexpr int envelopeShape = 8;

    // Asserts in debug builds; the constructor needs the base, Depth and Shape parameters to
    // exist.
    juce::RangedAudioParameter& parameterFor (HalvaneProcessor& processor, const juce::String& id)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    float normalisedOf (const juce::RangedAudioParameter& parameter)
    {
        // Clamps the stored normalised value to 0..1 before any use.
        return juce::jlimit (0.0f, 1.0f, parameter.getValue());
    }

    float plainOf (const juce::RangedAudioParameter& parameter)
    {
        // The plain value of the clamped normalised value.
        return parameter.convertFrom0to1 (normalisedOf (parameter));
    }
} // namespace

bool ModKnob::Shown::operator== (const Shown& o) const noexcept
{
    // Every field takes part; a field added to Shown but left out here would never trigger a
    // repaint in tick.
    return position == o.position && depth == o.depth && amount == o.amount && live == o.live
        && varyRange == o.varyRange && varyLive == o.varyLive && shape == o.shape && hover == o.hover
        && drag == o.drag && selected == o.selected && enabled == o.enabled && width == o.width
        && scale == o.scale;
}

// The attachments only send gestures and values; their change callbacks do nothing, since tick
// polls for changes instead.
ModKnob::ModKnob (HalvaneProcessor& p, int bandIn, int targetIn, SelectCallback onSelectIn)
    : processor (p),
      band (bandIn),
      target (targetIn),
      onSelect (std::move (onSelectIn)),
      base (parameterFor (p, targetParameterId (bandIn, targetIn))),
      depth (parameterFor (p, targetParameterId (bandIn, targetIn) + "Depth")),
      shape (parameterFor (p, targetParameterId (bandIn, targetIn) + "Shape")),
      baseAttachment (base, [] (float) {}, nullptr),
      depthAttachment (depth, [] (float) {}, nullptr),
      targetName (targetNames[juce::jlimit (0, 2, targetIn)])
{
    // Takes focus for the arrow keys, but clicking does not grab it.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setRepaintsOnMouseActivity (true);

    vx::layout::bindParameter (*this, base.getParameterID(), "base_" + juce::String (3 * band + target));
    // Cached once; -1 when the base parameter has no Vary slot.
    varySlot = processor.vary.indexOf (base.getParameterID());
}

ModKnob::~ModKnob()
{
    // A knob closed in the middle of a drag (the host closes the window) still closes what the
    // drag opened: the host's gesture, or the Vary edit's undo step.
    endDrag();
}

int ModKnob::varyIndex() const
{
    return varySlot;
}

float ModKnob::varyRangeNow() const
{
    const int index = varyIndex();
    // 0 for a missing slot or an index at or beyond the engine's capacity.
    return index >= 0 && index < tessary::VaryEngine::capacity ? processor.vary.range (index) : 0.0f;
}

std::optional<double> ModKnob::getParameterValue (const juce::String&) const
{
    // Ignores the ID and always reports the base parameter's plain value, snapped to its range.
    return (double) base.getNormalisableRange().snapToLegalValue (plainOf (base));
}

juce::Point<float> ModKnob::getCentre() const
{
    // Geometry in units of scale: the knob centre sits at 27, its square spans 4..50, the
    // selection dot 51..54 and the chip 54..68.
    return { (float) getWidth() * 0.5f, 27.0f * scale };
}

juce::Rectangle<float> ModKnob::getChipBounds() const
{
    return { 0.0f, 54.0f * scale, (float) getWidth(), 14.0f * scale };
}

int ModKnob::hitZone (juce::Point<float> point) const
{
    // The chip is tested first, with half-open bounds, so its top edge belongs to it.
    const auto chipArea = getChipBounds();
    if (point.x >= chipArea.getX() && point.y >= chipArea.getY()
        && point.x < chipArea.getRight() && point.y < chipArea.getBottom())
        return zoneChip;

    // Distance from the centre picks the zone: with r = 20, 15 is knob (up to 16), 20 is ring (up
    // to 21.6), 22 is outside.
    const float r = getRadius();
    const float d = point.getDistanceFrom (getCentre());
    if (d <= 0.8f * r)
        return zoneKnob;
    if (d <= 1.08f * r)
        return zoneRing;
    return zoneOutside;
}

vx::KnobState ModKnob::makeState() const
{
    vx::KnobState state;
    const float v = normalisedOf (base);
    state.position = v;
    state.startAngle = startAngle;
    state.endAngle = endAngle;

    const auto& range = base.getNormalisableRange();
    // Only a range spanning zero gets a bipolar origin, at zero's normalised position; a linear
    // -100..100 gives 0.5.
    if (range.start < 0.0f && range.end > 0.0f)
        state.bipolarOrigin = range.convertTo0to1 (range.snapToLegalValue (0.0f));

    state.defaultPosition = base.getDefaultValue();
    state.atDefault = std::abs (v - state.defaultPosition) < 0.001f;
    state.enabled = isEnabled();
    state.highlighted = hoverZone == zoneKnob;
    state.dragging = dragMode == dragBase;
    state.focused = false;

    const int index = varyIndex();
    if (index >= 0 && index < tessary::VaryEngine::capacity)
    {
        state.varyRange = processor.vary.range (index);
        state.varyLive = processor.vary.liveOffset (index);
    }

    // Depth is stored in percent; 50 becomes 0.5.
    const float d = plainOf (depth) * 0.01f;
    const int shapeIndex = juce::roundToInt (plainOf (shape));

    if (std::abs (d) > 0.001f)
    {
        const int k = 3 * band + target;
        vx::KnobModulation modulation;
        modulation.depth = d;
        modulation.value = processor.liveState.modAmount[(size_t) k].load (std::memory_order_relaxed);
        modulation.colour = vx::colours::sage;
        modulation.readable = false;
        modulation.live = processor.liveState.live[(size_t) k].load (std::memory_order_relaxed);

        // Non-envelope shapes swing half the depth on both sides; the envelope swings the full
        // depth one way, toward the depth's sign. With v = 0.6 and d = 0.5: non-envelope
        // 0.35..0.85; envelope 0.6..1.1, clipped to 1.0; with d = -0.5, envelope 0.1..0.6.
        const float m = juce::jmin (std::abs (d), 1.0f) * (shapeIndex == envelopeShape ? 1.0f : 0.5f);
        float low = v - m, high = v + m;
        if (shapeIndex == envelopeShape)
        {
            low = d > 0.0f ? v : v - m;
            high = d > 0.0f ? v + m : v;
        }
        low = juce::jlimit (0.0f, 1.0f, low);
        // high is kept at or above low after clipping.
        high = juce::jlimit (low, 1.0f, high);
        modulation.range = std::make_pair (low, high);
        state.modulation = modulation;
    }

    return state;
}

juce::String ModKnob::chipText() const
{
    // Priority: a Vary drag, then ring hover or depth drag, then knob hover or base drag, else the
    // target name; a Vary range of 0.25 reads as 25 %.
    if (dragMode == dragVary)
        return juce::String::fromUTF8 ("Vary \xc2\xb1") + juce::String (juce::roundToInt (varyRangeNow() * 100.0f)) + " %";
    if (hoverZone == zoneRing || dragMode == dragDepth)
        return "D " + depth.getCurrentValueAsText();
    if (hoverZone == zoneKnob || dragMode == dragBase)
        return base.getCurrentValueAsText();
    return targetName;
}

ModKnob::ChipKey ModKnob::chipKey() const
{
    // Mirrors chipText's cases, keyed on the value shown, so the glyphs are laid out again only
    // when the case, value, area or font scale changes.
    ChipKey key;
    if (dragMode == dragVary)
        key = { 0, varyRangeNow() };
    else if (hoverZone == zoneRing || dragMode == dragDepth)
        key = { 1, depth.getValue() };
    else if (hoverZone == zoneKnob || dragMode == dragBase)
        key = { 2, base.getValue() };
    else
        key = { 3, 0.0f };
    key.area = getChipBounds();
    key.scale = chipFontScale;
    return key;
}

ModKnob::Shown ModKnob::currentShown() const
{
    Shown s;
    s.position = base.getValue();
    s.depth = depth.getValue();
    s.shape = juce::roundToInt (plainOf (shape));
    const int k = 3 * band + target;
    // The live values are read only when depth is non-zero, the same threshold as makeState, so an
    // unmodulated knob's snapshot does not follow the live state.
    if (std::abs (plainOf (depth)) * 0.01f > 0.001f)
    {
        s.amount = processor.liveState.modAmount[(size_t) k].load (std::memory_order_relaxed);
        s.live = processor.liveState.live[(size_t) k].load (std::memory_order_relaxed);
    }
    const int index = varyIndex();
    if (index >= 0 && index < tessary::VaryEngine::capacity)
    {
        s.varyRange = processor.vary.range (index);
        // The live offset counts only while a Vary range is set.
        s.varyLive = s.varyRange > 0.0f ? processor.vary.liveOffset (index) : 0.0f;
    }
    s.hover = hoverZone;
    s.drag = dragMode;
    s.selected = selected;
    s.enabled = isEnabled();
    s.width = (float) getWidth();
    s.scale = scale;
    return s;
}

bool ModKnob::Shown::differsOnlyInMarkers (const Shown& o) const noexcept
{
    // Zeroing the three marker fields leaves equality true only when nothing but the markers
    // differs.
    auto still = [] (Shown s)
    {
        s.amount = s.live = s.varyLive = 0.0f;
        return s;
    };
    return still (*this) == still (o);
}

juce::Rectangle<float> ModKnob::getKnobSquare() const
{
    const float s = scale;
    return { getCentre().x - 23.0f * s, 27.0f * s - 23.0f * s, 46.0f * s, 46.0f * s };
}

void ModKnob::tick (double)
{
    // shown holds what the last paint recorded; equal means nothing on screen changed.
    const auto now = currentShown();
    if (now == shown)
        return;

    if (! now.differsOnlyInMarkers (shown))
    {
        repaint();
        return;
    }

    // Only the live markers moved: each marker's old and new place; one rectangle when they
    // touch (a frame usually moves a marker by a pixel or two, and overlapping areas would be
    // cut into several), two when the marker jumped.
    const auto moved = vx::knobMarkerAreas (getKnobSquare(), makeState());
    // knobMarkerAreas returns the markers in the same order each call, so index i pairs a marker's
    // old and new area.
    for (size_t i = 0; i < moved.size(); ++i)
    {
        const auto& was = shownMarkers[i];
        const auto& now = moved[i];
        if (! was.isEmpty() && ! now.isEmpty() && was.intersects (now))
        {
            repaint (was.getUnion (now).getSmallestIntegerContainer());
            continue;
        }
        for (const auto& area : { was, now })
            if (! area.isEmpty())
                repaint (area.getSmallestIntegerContainer());
    }
}

void ModKnob::paint (juce::Graphics& g)
{
    const auto now = currentShown();
    // A repaint of the markers alone shows only their new places; what else changed since the
    // last whole paint stays to be painted, so the next tick still sees it.
    if (g.getClipBounds().contains (getLocalBounds()))
    {
        // A full paint records the whole snapshot.
        shown = now;
    }
    else
    {
        // A partial paint records only the marker fields, so other changes still differ at the
        // next tick.
        shown.amount = now.amount;
        shown.live = now.live;
        shown.varyLive = now.varyLive;
    }

    const float s = scale;
    const float centreX = getCentre().x;
    const auto chip = getChipBounds();
    const auto knobSquare = getKnobSquare();
    const auto state = makeState();
    // Recorded for the next tick's marker-only repaint.
    shownMarkers = vx::knobMarkerAreas (knobSquare, state);
    picture.draw (g, knobSquare, state, vx::knobMedium);

    // The font is rebuilt only when scale changes; chipFontScale also enters chipKey, so a new
    // scale relays the glyphs out.
    if (chipFontScale != s)
    {
        chipFont = vx::fontFromTypeface (vx::archivoRegularTypeface(), 11.0f * s);
        chipFontScale = s;
    }

    // Skipped when the chip is outside the clip, as in marker-only repaints.
    if (g.clipRegionIntersects (chip.getSmallestIntegerContainer()))
    {
        const auto key = chipKey();
        if (! (key == laidOutKey))
        {
            chipGlyphs.clear();
            // Cut to the chip's width with an ellipsis, then centred on the chip by the glyphs'
            // bounding box.
            chipGlyphs.addCurtailedLineOfText (chipFont, chipText(), 0.0f, 0.0f, chip.getWidth(), true);
            const auto bounds = chipGlyphs.getBoundingBox (0, -1, true);
            chipGlyphs.moveRangeOfGlyphs (0, -1, chip.getCentreX() - bounds.getCentreX(),
                                          chip.getCentreY() - bounds.getCentreY());
            laidOutKey = key;
        }

        g.setColour (selected ? vx::colours::sage : vx::colours::label);
        chipGlyphs.draw (g);
    }

    if (selected)
    {
        g.setColour (vx::colours::sage);
        // The selection dot sits in the gap between the knob square and the chip.
        g.fillEllipse (centreX - 1.5f * s, 51.0f * s, 3.0f * s, 3.0f * s);
    }
}

//==============================================================================
void ModKnob::mouseMove (const juce::MouseEvent& e)
{
    const int zone = hitZone (e.position);
    // Repaints only when the zone changes, which updates the chip text and knob highlight.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }

    setMouseCursor (zone == zoneChip ? juce::MouseCursor::PointingHandCursor
                    : zone == zoneKnob || zone == zoneRing ? juce::MouseCursor::UpDownResizeCursor
                                                           : juce::MouseCursor::NormalCursor);
}

void ModKnob::mouseExit (const juce::MouseEvent&)
{
    // Clearing the zone makes the chip return to the target name at the next paint.
    hoverZone = zoneOutside;
}

void ModKnob::mouseDown (const juce::MouseEvent& e)
{
    // Selection happens before anything else, popup clicks included.
    if (onSelect)
        onSelect (band, target);

    if (e.mods.isPopupMenu())
    {
        // A press that closed this knob's menu does not open it again.
        if (! tessary::menupresses::isPressForClosedMenu (*this))
            showMenu();
        return;
    }

    // dragMode holds the zone only until the branches below replace it with a drag mode.
    dragMode = hitZone (e.position);
    const int index = varyIndex();

    if (dragMode == zoneKnob && e.mods.isAltDown() && index != -1)
    {
        dragMode = dragVary;
        // The snapshot is pushed before the range changes; endDrag pushes a second one after it.
        dragStart = index < tessary::VaryEngine::capacity ? processor.vary.range (index) : 0.0f;
        processor.pushUndoSnapshot();
    }
    else if (dragMode == zoneKnob)
    {
        dragMode = dragBase;
        dragStart = normalisedOf (base);
        // Opens the host gesture that endDrag closes.
        baseAttachment.beginGesture();
    }
    else if (dragMode == zoneRing)
    {
        dragMode = dragDepth;
        dragStart = normalisedOf (depth);
        depthAttachment.beginGesture();
    }
    else
    {
        dragMode = dragNone;
    }
}

void ModKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == dragNone)
        return;

    // The offset is measured from the drag start, so each event recomputes from dragStart and no
    // rounding accumulates.
    const auto offset = e.getOffsetFromDragStart();
    const float dx = (float) offset.x, dy = (float) offset.y;

    if (dragMode == dragBase || dragMode == dragDepth)
    {
        // Right and up both increase. The full range takes 240 units, or 1200 with Shift; at scale
        // 2, dragging 48 px right from 0.5 gives 0.5 + 48 / 480 = 0.6.
        const float span = (e.mods.isShiftDown() ? 1200.0f : 240.0f) * juce::jmax (scale, 0.01f);
        const float value = juce::jlimit (0.0f, 1.0f, dragStart + (dx - dy) / span);
        auto& parameter = dragMode == dragBase ? base : depth;
        auto& attachment = dragMode == dragBase ? baseAttachment : depthAttachment;
        attachment.setValueAsPartOfGesture (parameter.convertFrom0to1 (value));
    }
    else if (dragMode == dragVary)
    {
        constexpr float travel = vx::VarySlider::pixelsPerUnitRange;
        const float span = e.mods.isShiftDown() ? travel / vx::VarySlider::fineFactor : travel;
        // Up widens the range; it is clamped to 0..maxRange.
        const float newRange = juce::jlimit (0.0f, tessary::VaryEngine::maxRange, dragStart - dy / span);
        processor.vary.setRange (varyIndex(), newRange);
        repaint();
    }
}

void ModKnob::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

// Closes whatever mouseDown opened; with no drag active, it only resets dragMode.
void ModKnob::endDrag()
{
    if (dragMode == dragBase)
        baseAttachment.endGesture();
    else if (dragMode == dragDepth)
        depthAttachment.endGesture();
    else if (dragMode == dragVary)
    {
        // The snapshot after the edit completes the pair begun in mouseDown; then the state is
        // marked edited and listeners are notified.
        processor.pushUndoSnapshot();
        processor.stateEdited();
        processor.sendChangeMessage();
    }

    dragMode = dragNone;
}

void ModKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int zone = hitZone (e.position);
    const int index = varyIndex();

    if (zone == zoneRing)
    {
        // Clears the depth to plain 0 as one complete gesture.
        depthAttachment.setValueAsCompleteGesture (0.0f);
    }
    else if (zone == zoneKnob && e.mods.isAltDown() && index != -1)
    {
        // Snapshots before and after clearing the Vary range.
        processor.pushUndoSnapshot();
        processor.vary.setRange (index, 0.0f);
        processor.pushUndoSnapshot();
        processor.stateEdited();
        repaint();
    }
    else if (zone == zoneKnob)
    {
        // Restores the default: normalised default to plain, snapped to the range.
        baseAttachment.setValueAsCompleteGesture (base.getNormalisableRange().snapToLegalValue (base.convertFrom0to1 (base.getDefaultValue())));
    }
}

void ModKnob::setBaseNormalised (float normalised)
{
    // Clamped to 0..1 first, then sent as one complete gesture.
    baseAttachment.setValueAsCompleteGesture (base.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

void ModKnob::setDepthNormalised (float normalised)
{
    depthAttachment.setValueAsCompleteGesture (depth.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

void ModKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // 0.05 per unit of deltaY, 0.01 with Shift; deltaY 0.5 moves 0.025. Over the ring it sets
    // depth, anywhere else the base.
    const float step = (e.mods.isShiftDown() ? 0.01f : 0.05f) * wheel.deltaY;
    if (hitZone (e.position) == zoneRing)
        setDepthNormalised (normalisedOf (depth) + step);
    else
        setBaseNormalised (normalisedOf (base) + step);
}

bool ModKnob::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Any modifier declines the key, returning false so it passes on to other handlers.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const int code = key.getKeyCode();
    float step = 0.0f;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        step = 0.01f;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        step = -0.01f;
    else
        return false;

    // An arrow key selects this knob's modulator, as a click does.
    if (onSelect)
        onSelect (band, target);

    setBaseNormalised (normalisedOf (base) + step);
    repaint();
    return true;
}

void ModKnob::showMenu()
{
    // Item 1 needs no action in the callback: mouseDown already called onSelect before opening the
    // menu.
    juce::PopupMenu menu;
    menu.addItem (1, "Edit modulator");
    menu.addItem (2, "Reset value");
    menu.addItem (3, "Clear modulation (depth 0)");

    // The menu result arrives later, so the callback checks that the knob still exists.
    juce::Component::SafePointer<ModKnob> safe (this);
    tessary::showPopupMenu (std::move (menu), *this,
                        [safe] (int result)
                        {
                            auto* knob = safe.getComponent();
                            if (knob == nullptr)
                                return;

                            if (result == 2)
                                knob->baseAttachment.setValueAsCompleteGesture (
                                    knob->base.getNormalisableRange().snapToLegalValue (knob->base.convertFrom0to1 (knob->base.getDefaultValue())));
                            else if (result == 3)
                                knob->depthAttachment.setValueAsCompleteGesture (0.0f);
                        });
}

} // namespace halvane
