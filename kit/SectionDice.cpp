/*
 * Gives each panel of a laid-out editor a dice button. attach keeps the editor, the layout result,
 * the filter and the randomise callback, then makes a button for each panel that has a dice cell
 * and either an override or at least one accepted parameter. collect walks the editor's component
 * tree recursively, reading each component's parameter ID tags and its layout cell. The default
 * click runs collect again over visible components only and passes the IDs on, so what a click
 * randomises follows what is shown at that moment.
 */
#include "SectionDice.h"

#include "HelpBar.h"
#include "IconButton.h"

namespace vx
{

SectionDice::SectionDice() = default;

SectionDice::~SectionDice() = default;

void SectionDice::attach (juce::Component& editorIn, const layout::Result& resultIn, Filter canRandomiseIn,
                          Randomise randomiseIn, Overrides overrides, juce::String defaultHelp)
{
    editor = &editorIn;
    result = &resultIn;
    canRandomise = std::move (canRandomiseIn);
    randomise = std::move (randomiseIn);

    // Destroys the buttons of an earlier attach before new ones are made.
    buttons.clear();

    for (auto& panel : result->panels)
    {
        if (panel.diceCell.isEmpty())
            continue;

        const auto found = overrides.find (panel.id);
        const bool overridden = found != overrides.end();

        // Hidden components count here, so a panel whose controls are hidden for now still gets
        // its button.
        if (! overridden && collect (panel.id, false).isEmpty())
            continue;

        auto button = std::make_unique<IconButton> (panel.diceCell, (int) IconButton::dice);
        vx::setHelp (*button, "Random " + panel.title, overridden ? found->second.help : defaultHelp);

        if (overridden)
        {
            button->onClick = found->second.action;
        }
        else
        {
            const auto panelID = panel.id;
            // The ID is captured by value; this is safe to capture only because the dice own the
            // buttons that hold the lambda.
            button->onClick = [this, panelID] { defaultClick (panelID); };
        }

        editor->addAndMakeVisible (*button);
        buttons.emplace_back (panel.diceCell, std::move (button));
    }
}

void SectionDice::defaultClick (const juce::String& panelID)
{
    // With no randomise callback, a default click does nothing.
    if (! randomise)
        return;

    // Only visible components count at click time, so hidden controls are left as they are.
    const auto ids = collect (panelID, true);
    if (! ids.isEmpty())
        randomise (panelID, ids);
}

juce::StringArray SectionDice::collect (const juce::String& panelID, bool visibleOnly) const
{
    juce::StringArray ids;

    if (editor == nullptr || result == nullptr)
        return ids;

    // Of several panels with one ID, the last one counts.
    const layout::Panel* panel = nullptr;
    for (auto& candidate : result->panels)
        if (candidate.id == panelID)
            panel = &candidate;
    if (panel == nullptr)
        return ids;

    const auto& cells = panel->cells;

    const std::function<void (const juce::Component&)> visit = [&] (const juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (visibleOnly && ! child->isVisible())
                continue;

            const auto& properties = child->getProperties();
            juce::StringArray own;

            if (const auto* single = properties.getVarPointer (props::parameterID))
                own.add (single->toString());

            if (const auto* list = properties.getVarPointer (props::parameterIDs))
                if (const auto* array = list->getArray())
                    for (auto& id : *array)
                        own.add (id.toString());

            if (! own.isEmpty())
            {
                // Every ID a component carries is judged by the one cell read from that component.
                const auto cell = propertyString (*child, props::layoutCell, own[0]);

                if (cells.contains (cell))
                    for (auto& id : own)
                        if ((! canRandomise || canRandomise (id)) && ! ids.contains (id))
                            ids.add (id);
            }

            // Tagged components are searched too. A hidden component is skipped together with
            // everything inside it, because the continue comes before this call.
            visit (*child);
        }
    };

    visit (*editor);
    return ids;
}

IconButton* SectionDice::findButton (const juce::String& diceCell) const
{
    for (auto& [cell, button] : buttons)
        if (cell == diceCell)
            return button.get();

    return nullptr;
}

} // namespace vx
