#pragma once

// The framework's default editor: the editor base with one standard control per ranged
// parameter (a knob, a toggle button or a choice box) in a centred grid of fixed-size cells,
// resizable by the host from 0.6 to 2.5 times its design size at a fixed aspect ratio.

#include "framework/editor/EditorBase.h"

#include <memory>

namespace tessary
{

class GenericEditor : public EditorBase
{
public:
    explicit GenericEditor (BaseProcessor& processor);
    ~GenericEditor() override;

    void layoutContent (juce::Rectangle<int> area) override;

    int getNumColumns() const noexcept { return columns; }
    int getNumRows() const noexcept { return rows; }
    const juce::OwnedArray<juce::Component>& getControls() const noexcept { return controls; }

    // Grid shape for n controls, and the design size it gives: up to 36 controls 1, n (up to 4),
    // 4, 5 or 6 columns; more controls widen the grid to about 3:2 (94 controls: 14 x 7, 1500 x 956).
    static int columnsFor (int numControls) noexcept;
    static juce::Point<int> designSizeFor (int numControls) noexcept;

private:
    juce::OwnedArray<juce::Component> controls;
    int columns = 1;
    int rows = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericEditor)
};

} // namespace tessary
