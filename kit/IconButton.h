#pragma once

// The kit's small square button that shows a vector glyph instead of text (undo/redo, preset
// navigation and save, dice, reset...). It draws, in a square centred in its bounds, an optional
// round pill and one of thirteen glyphs. On a dark ground (vx::isOnDark) it draws no pill and
// light glyphs; the property "vxIconPill" = false switches the pill off elsewhere too.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

class IconButton : public juce::Button
{
public:
    enum Kind
    {
        undo = 0,
        redo,
        chevronUp,
        chevronDown,
        chevronLeft,
        chevronRight,
        save,
        dice,
        info,
        power,
        folder,
        plus,
        cross
    };

    static constexpr int numKinds = 13;

    // Stores the kind only: owners set onClick, tooltips and help themselves.
    IconButton (const juce::String& name, int kind);
    ~IconButton() override;

    int getKind() const noexcept { return kind; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The glyph alone, in the colour and stroke the button would use, inside the glyph box
    // (gx, gy, S, S) of a button whose drawing square has this side. Any other kind draws nothing.
    static void drawGlyph (juce::Graphics&, int kind, juce::Rectangle<float> glyphBox, float side);

private:
    int kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

} // namespace vx
