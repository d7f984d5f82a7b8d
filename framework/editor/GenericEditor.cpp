/*
 * Builds a default editor: the constructor makes one control per ranged parameter and fixes
 * columns, rows, design size and a fixed-aspect resize range from their count. layoutContent then
 * places the controls row by row in 104 by 122 cells scaled by getScale, with the grid centred
 * across the area.
 */
#include "framework/editor/GenericEditor.h"

#include "framework/editor/ParameterControls.h"

namespace tessary
{

int GenericEditor::columnsFor (int n) noexcept
{
    // Up to 36 controls this gives 1 column for zero or one control, n columns up to four, then 4,
    // 5 or 6; for example, 9 controls give 5 columns and 2 rows.
    if (n <= 36)
        return n <= 1 ? 1 : n <= 4 ? n : n <= 8 ? 4 : n <= 10 ? 5 : 6;

    // Beyond six full rows of six, six columns would make a window taller than any screen (94
    // parameters: 900 x 2054). Widen the grid instead, so that it keeps about the 3:2 shape of
    // a screen: the smallest column count whose grid is at least 1.5 times as wide as high.
    int c = 6;
    while (c < n && (double) (c * 104 + 44) < 1.5 * (double) (((n + c - 1) / c) * 122 + 102))
        ++c;
    return c;
}

juce::Point<int> GenericEditor::designSizeFor (int n) noexcept
{
    const int c = columnsFor (n);
    const int r = (n + c - 1) / c;
    // The width is never below 900, so small grids stay wide: 4 controls give 4 x 1 cells and a
    // design size of 900 x 224.
    return { juce::jmax (c * 104 + 44, 900), r * 122 + 102 };
}

GenericEditor::GenericEditor (BaseProcessor& p) : EditorBase (p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        juce::Component* control = nullptr;
        // Choice parameters get a choice box, bool parameters a toggle button, and every other
        // ranged parameter a knob.
        if (dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr)
            control = controls.add (std::make_unique<ParamChoice> (p, id, juce::String()));
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
            control = controls.add (std::make_unique<ParamButton> (p, id, juce::String()));
        else
            control = controls.add (std::make_unique<Knob> (p, id, juce::String()));
        addAndMakeVisible (control);
    }

    const int n = controls.size();
    columns = columnsFor (n);
    rows = (n + columns - 1) / columns;

    const auto design = designSizeFor (n);
    const int W = design.x, H = design.y;
    setDesignSize (W, H);
    // The host may resize between 0.6 and 2.5 times the design size; 900 x 224 allows 540 x 134 up
    // to 2250 x 560.
    setResizableAtDesignAspect ((int) (0.6 * W), (int) (0.6 * H), (int) (2.5 * W), (int) (2.5 * H));
}

GenericEditor::~GenericEditor()
{
    controls.clear();
}

void GenericEditor::layoutContent (juce::Rectangle<int> area)
{
    if (controls.isEmpty())
        return;

    const float s = getScale();
    const float cw = 104.0f * s;
    const float ch = 122.0f * s;
    // When the area is narrower than the grid, gx falls left of it and the grid overflows both
    // sides equally.
    const float gx = (float) area.getX() + ((float) area.getWidth() - (float) columns * cw) / 2.0f;
    const float gy = (float) area.getY() + 16.0f * s;
    const int m = (int) (5.0f * s);

    const int w = juce::jmax ((int) cw - 2 * m, 0);
    const int h = juce::jmax ((int) ch - 2 * m, 0);

    for (int i = 0; i < controls.size(); ++i)
    {
        auto* control = controls.getUnchecked (i);
        const int column = i % columns;
        const int row = i / columns;
        const int x = (int) (gx + (float) column * cw) + m;
        int y = (int) (gy + (float) row * ch) + m;

        int height = h;
        // Buttons and choice boxes are shorter than the cell and are centred in it vertically; at
        // scale 1, h is 112, so a 30-high button moves down 41.
        if (dynamic_cast<ParamButton*> (control) != nullptr)
            height = (int) (30.0f * s);
        else if (dynamic_cast<ParamChoice*> (control) != nullptr)
            height = (int) (74.0f * s); // room for a two-line name over the box
        if (height != h)
            y += (h - height) / 2;

        control->setBounds (x, y, w, height);
    }
}

} // namespace tessary
