#pragma once

// The slider inside every framework knob. It is a plain juce::Slider except for one gesture:
// dragging with Alt held edits the control's Vary range (0..0.5 of its normalised travel) instead
// of its value, and Alt+double-click clears the range. The slider does not know the Vary engine;
// it reaches it through the function objects its owner binds, and it mirrors the range and the
// live offset into the component properties "vxVaryRange" and "vxVaryLive" for the knob painter.
//
// Vary editing is available when both getVaryRange and setVaryRange are set; without them the
// slider behaves exactly like juce::Slider. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx
{

class VarySlider : public juce::Slider
{
public:
    VarySlider();
    ~VarySlider() override;

    std::function<float()> getVaryRange;        // the current range, 0..0.5
    std::function<void (float)> setVaryRange;   // stores a new range
    std::function<void()> onVaryDragStart;      // a Vary edit begins
    std::function<void()> onVaryDragEnd;        // a Vary edit ends
    std::function<float()> getVaryLive;         // the current live offset, -1..1

    bool isVaryEditingAvailable() const { return getVaryRange != nullptr && setVaryRange != nullptr; }

    // True while an Alt-drag edits the range.
    bool isVaryDragging() const noexcept { return varyDragging; }

    // "Vary ±25 %" for a range of 0.25; "Vary ±0 %" when no range is bound.
    juce::String varyText() const;

    // The property mirror: copies the range and live offset into "vxVaryRange" / "vxVaryLive" and
    // repaints when either changed. The owning knob calls it from its own timer.
    void timerCallback();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Upward travel, in pixels, that takes the range from 0 to its maximum without Shift.
    static constexpr float pixelsPerUnitRange = 400.0f;
    static constexpr float maximumRange = 0.5f;
    static constexpr float fineFactor = 0.2f;

private:
    void repaintWithParent();

    bool varyDragging = false;
    float rangeAtMouseDown = 0.0f;
    float yAtMouseDown = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarySlider)
};

} // namespace vx
