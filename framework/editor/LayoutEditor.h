#pragma once

// The editor that builds its face from a layout description: it solves the description once,
// makes a control for every cell named by a parameter ID (toggle button, combo box, choice row
// or knob), tags and registers each under its cell name, places every registered component on
// its cell at the editor's scale and paints the layout's panels behind them. Subclasses add their
// own components to the registry, switch the base to layout mode and start the timer, which runs
// refresh(); what a refresh finds changed is repainted by the subclass. The timer stops while the
// window is hidden. Message thread only.

#include "framework/editor/EditorBase.h"
#include "kit/WindowShown.h"
#include "kit/layout/Layout.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace effect_layout
{

class Editor : public tessary::EditorBase,
               public vx::layout::Editor,
               public juce::Timer,
               public vx::PausesWhileHidden
{
public:
    // labels: parameter ID -> the label its control shows instead of the parameter's name.
    Editor (tessary::BaseProcessor& processor, vx::layout::Spec spec,
            const std::map<juce::String, juce::String>& labels);
    ~Editor() override;

    void layoutContent (juce::Rectangle<int> content) override;
    void paintContent (juce::Graphics& g, juce::Rectangle<int> content) override;

    const vx::layout::Result& getLayoutResult() const override { return result; }

    void timerCallback() override;

    // Called at every timer tick; nothing here. Repaints what it finds changed.
    virtual void refresh() {}

    // Stops the timer while the window is hidden; once shown it starts again and refreshes.
    void windowShownChanged (bool shown) override;

    // The registered component of a cell, or null.
    juce::Component* findCellComponent (const juce::String& cellName) const;
    const std::map<juce::String, juce::Component*>& getCellComponents() const noexcept { return cellComponents; }

protected:
    // Adds a component to the registry under a cell name (the first registration of a name
    // wins); the caller keeps ownership and adds it as a child.
    bool registerCellComponent (const juce::String& cellName, juce::Component& component);

    // The control for a parameter, tagged with the parameter and the cell and given the
    // parameter's help (a knob that can carry a Vary range adds the Vary ending): a toggle button
    // for a switch; for a choice a combo box when boxed or with more than five choices, else a row
    // of choice buttons; for anything else a knob of the size class knobRole (see
    // tessary::Knob::setRole) laid out for a cell cellWidth design units wide. label replaces the
    // parameter's name on a button or knob (empty: the name). Null for an unknown ID. The caller
    // owns it and adds it as a child.
    std::unique_ptr<juce::Component> makeParameterControl (const juce::String& parameterId, const juce::String& label,
                                                           const juce::String& cellName, bool boxed, int knobRole,
                                                           float cellWidth);

    vx::layout::Result result;

private:
    void createControls (const std::map<juce::String, juce::String>& labels);

    int pausedTimerInterval = 0; // the timer's interval while the window hides it
    juce::OwnedArray<juce::Component> components;
    // juce::String's ordering compares code points, which is the byte order of the UTF-8 names.
    std::map<juce::String, juce::Component*> cellComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace effect_layout
