/*
 * Handles the slider's Alt gestures and otherwise passes mouse events to juce::Slider. An
 * Alt-press records the starting range and height, each drag turns upward travel into a new range
 * clamped to 0..maximumRange, and release ends the edit. Edits go through the bound setVaryRange
 * and are written into the component properties at once; timerCallback copies in changes made
 * elsewhere.
 */
#include "VarySlider.h"

#include "HelpBar.h"

#include <cmath>

namespace vx
{

namespace
{
    // NaN never compares equal, so a NaN on either side counts as a change.
    bool differs (float a, float b) { return ! (a == b); }
} // namespace

VarySlider::VarySlider() = default;

VarySlider::~VarySlider() = default;

juce::String VarySlider::varyText() const
{
    const float r = isVaryEditingAvailable() ? getVaryRange() : 0.0f;
    // The range is shown as a rounded percentage: 0.25 becomes 25, 0.004 becomes 0.
    return juce::String (juce::CharPointer_UTF8 ("Vary \xc2\xb1")) + juce::String (juce::roundToInt (r * 100.0f)) + " %";
}

void VarySlider::repaintWithParent()
{
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void VarySlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown() && isVaryEditingAvailable() && isEnabled())
    {
        varyDragging = true;
        // The drag is relative to these values, so the range does not jump on press.
        rangeAtMouseDown = getVaryRange();
        yAtMouseDown = e.position.y;
        if (onVaryDragStart)
            onVaryDragStart();
        repaint();
        return;
    }

    juce::Slider::mouseDown (e);
}

void VarySlider::mouseDrag (const juce::MouseEvent& e)
{
    if (varyDragging)
    {
        const float factor = e.mods.isShiftDown() ? fineFactor : 1.0f;
        // Example: start 0.1, pointer 40 px higher gives 0.1 + 40 / 400 = 0.2; with Shift, 0.1 +
        // 0.1 * 0.2 = 0.12.
        const float r = juce::jlimit (0.0f, maximumRange,
                                      rangeAtMouseDown + (yAtMouseDown - e.position.y) / pixelsPerUnitRange * factor);
        setVaryRange (r);
        // Written here so the painter shows the new range without waiting for the timer.
        getProperties().set (props::varyRange, (double) r);
        repaintWithParent();
        return;
    }

    juce::Slider::mouseDrag (e);
}

void VarySlider::mouseUp (const juce::MouseEvent& e)
{
    if (varyDragging)
    {
        varyDragging = false;
        if (onVaryDragEnd)
            onVaryDragEnd();
        repaintWithParent();
        return;
    }

    juce::Slider::mouseUp (e);
}

void VarySlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown() && isVaryEditingAvailable())
    {
        // The reset is wrapped in start and end callbacks so the owner sees one complete edit.
        if (onVaryDragStart)
            onVaryDragStart();
        setVaryRange (0.0f);
        getProperties().set (props::varyRange, 0.0);
        if (onVaryDragEnd)
            onVaryDragEnd();
        repaint();
        return;
    }

    juce::Slider::mouseDoubleClick (e);
}

void VarySlider::timerCallback()
{
    if (! isVaryEditingAvailable())
        return;

    const float r = getVaryRange();
    const float l = getVaryLive ? getVaryLive() : 0.0f;

    // An absent property reads as 0, so a zero range and offset need no first write.
    const bool changed = differs (r, (float) propertyDouble (*this, props::varyRange, 0.0))
                      || differs (l, (float) propertyDouble (*this, props::varyLive, 0.0));

    if (changed)
    {
        auto& properties = getProperties();
        properties.set (props::varyRange, (double) r);
        properties.set (props::varyLive, (double) l);
        repaint();
    }
}

} // namespace vx
