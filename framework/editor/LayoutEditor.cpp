/*
 * Builds the layout editor's face in three steps: the constructor solves the spec into result,
 * then createControls walks result.cells and makes one control for each cell whose name is a
 * parameter ID. Each control is owned by components and also listed by raw pointer in
 * cellComponents under its cell name. layoutContent and paintContent read that registry and result
 * at the current scale, so they also place components that a subclass registers later. The timer
 * only forwards to refresh, and windowShownChanged keeps the timer's interval while the window is
 * hidden and restarts it on show.
 */
#include "framework/editor/LayoutEditor.h"

#include "framework/editor/HelpTexts.h"
#include "framework/editor/ParameterControls.h"
#include "kit/ChoiceButtons.h"
#include "kit/HelpBar.h"

namespace effect_layout
{

Editor::Editor (tessary::BaseProcessor& p, vx::layout::Spec spec, const std::map<juce::String, juce::String>& labels)
    : tessary::EditorBase (p),
      result (vx::layout::solve (std::move (spec)))
{
    // This runs in the body, after result has been solved in the initialiser list, because it
    // reads result.cells.
    createControls (labels);
}

Editor::~Editor()
{
    // The timer stops first so that no refresh runs during teardown, and the map of raw pointers
    // is emptied before the owned array deletes the controls it points to.
    stopTimer();
    cellComponents.clear();
    components.clear();
}

void Editor::createControls (const std::map<juce::String, juce::String>& labels)
{
    auto& processor = getProcessor();

    for (const auto& cell : result.cells)
    {
        const auto& id = cell.name;
        auto* parameter = processor.valueTreeState.getParameter (id);
        // Cells with no parameter of that name are skipped. So is a name met a second time, so
        // only the first cell of a name gets a control.
        if (parameter == nullptr || cellComponents.count (id) != 0)
            continue;

        const auto labelIt = labels.find (id);
        const auto label = labelIt != labels.end() ? labelIt->second : parameter->getName (32);
        // The row kind picks the knob size class: a large row gives 0, a small row gives 2, and
        // any other row gives 1.
        const int role = cell.rowKind == vx::layout::rowKinds::large ? 0
                       : cell.rowKind == vx::layout::rowKinds::small ? 2 : 1;

        // The cell name is the parameter ID here, so the control is tagged with the same string
        // twice.
        auto* control = components.add (makeParameterControl (id, label, id, cell.role == vx::layout::roles::boxed,
                                                              role, cell.width));
        cellComponents[id] = control;
        addAndMakeVisible (control);
    }
}

std::unique_ptr<juce::Component> Editor::makeParameterControl (const juce::String& id, const juce::String& label,
                                                               const juce::String& cellName, bool boxed,
                                                               int knobRole, float cellWidth)
{
    auto& processor = getProcessor();
    auto* parameter = processor.valueTreeState.getParameter (id);
    if (parameter == nullptr)
        return nullptr;

    std::unique_ptr<juce::Component> control;
    bool isVaryKnob = false;

    // Switches are tested first and choices next, so every other parameter type falls through to a
    // knob.
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        control = std::make_unique<tessary::ParamButton> (processor, id, label);
    }
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // A choice with six entries always gets a combo box, while one with three gets a row of
        // buttons unless its cell is boxed.
        if (choice->choices.size() > 5 || boxed)
        {
            control = std::make_unique<tessary::ParamBox> (processor, id, label);
        }
        else
        {
            auto row = std::make_unique<vx::ChoiceButtons> (choice->choices, false);
            row->attach (*choice, cellName);
            control = std::move (row);
        }
    }
    else
    {
        auto knob = std::make_unique<tessary::Knob> (processor, id, label);
        knob->setRole (knobRole);
        knob->geometry.cellWidth = cellWidth;
        // setRole already laid the knob out, but that was before cellWidth was written, so it is
        // laid out and repainted again with the cell's width.
        knob->resized();
        knob->repaint();
        // getVaryIndex is negative when the parameter has no Vary slot, and only then is the Vary
        // ending left off the help.
        isVaryKnob = knob->getVaryIndex() >= 0;
        control = std::move (knob);
    }

    vx::layout::bindParameter (*control, id, cellName);
    vx::setHelp (*control, parameter->getName (64),
                 tessary::getHelpText (tessary::helpProductKey, id)
                     + (isVaryKnob ? juce::String (tessary::varyHelpSuffix) : juce::String()));
    return control;
}

bool Editor::registerCellComponent (const juce::String& cellName, juce::Component& component)
{
    // emplace leaves an existing entry untouched, so the result is false for a name already taken,
    // including names taken by createControls.
    return cellComponents.emplace (cellName, &component).second;
}

juce::Component* Editor::findCellComponent (const juce::String& cellName) const
{
    const auto it = cellComponents.find (cellName);
    return it != cellComponents.end() ? it->second : nullptr;
}

void Editor::layoutContent (juce::Rectangle<int>)
{
    const float s = getScale();
    // Every registered component gets its cell's bounds at scale s, whether it was built here or
    // by a subclass. result.place does the scaling.
    for (const auto& [cell, component] : cellComponents)
        result.place (*component, cell, s);
}

void Editor::paintContent (juce::Graphics& g, juce::Rectangle<int>)
{
    result.paint (g, getScale());
}

void Editor::timerCallback()
{
    refresh();
}

void Editor::windowShownChanged (bool shown)
{
    if (! shown)
    {
        // Only a running timer's interval is kept, so a timer that was never started stays stopped
        // when the window comes back.
        if (isTimerRunning())
            pausedTimerInterval = getTimerInterval();
        stopTimer();
        return;
    }
    if (pausedTimerInterval > 0)
    {
        // The interval is non-zero only if the timer ran when the window was hidden. exchange
        // resets it, so a second show event does not start the timer again.
        startTimer (std::exchange (pausedTimerInterval, 0));
        // refresh runs at once, so anything that changed while the window was hidden shows without
        // waiting for the first tick.
        refresh();
    }
}

} // namespace effect_layout
