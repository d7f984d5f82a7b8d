#include "framework/editor/LayoutEditor.h"

#include "framework/editor/HelpTexts.h"
#include "framework/editor/ParameterControls.h"
#include "kit/ChoiceButtons.h"
#include "kit/HelpBar.h"
#include "kit/KnobPainter.h"

namespace effect_layout
{

Editor::Editor (tessary::BaseProcessor& p, vx::layout::Spec spec, const std::map<juce::String, juce::String>& labels)
    : tessary::EditorBase (p),
      result (vx::layout::solve (std::move (spec)))
{
    createControls (labels);
}

Editor::~Editor()
{
    stopTimer();
    // Attachments go before the boxes they observe.
    comboAttachments.clear();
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
        if (parameter == nullptr || cellComponents.count (id) != 0)
            continue;

        const auto labelIt = labels.find (id);
        const auto label = labelIt != labels.end() ? labelIt->second : parameter->getName (32);

        juce::Component* control = nullptr;
        bool isVaryKnob = false;

        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            control = components.add (std::make_unique<tessary::ParamButton> (processor, id, label));
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            if (choice->choices.size() > 5 || cell.role == vx::layout::roles::boxed)
            {
                auto box = std::make_unique<juce::ComboBox> (juce::String());
                for (int i = 0; i < choice->choices.size(); ++i)
                    box->addItem (choice->choices[i], i + 1);
                box->getProperties().set (vx::props::boxed, true);
                box->setJustificationType (juce::Justification::centred);
                comboAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
                    processor.valueTreeState, id, *box));
                control = components.add (std::move (box));
            }
            else
            {
                auto row = std::make_unique<vx::ChoiceButtons> (choice->choices, false);
                vx::layout::bindParameter (*row, id, id);
                row->attach (*choice, id);
                control = components.add (std::move (row));
            }
        }
        else
        {
            auto knob = std::make_unique<tessary::Knob> (processor, id, label);
            const int role = cell.rowKind == vx::layout::rowKinds::large ? 0
                           : cell.rowKind == vx::layout::rowKinds::small ? 2 : 1;
            knob->setRole (role);
            knob->geometry = vx::knobGeometry (role);
            knob->geometry.cellWidth = cell.width;
            knob->resized();
            knob->repaint();
            isVaryKnob = knob->getVaryIndex() >= 0;
            control = components.add (std::move (knob));
        }

        vx::layout::bindParameter (*control, id, {});
        vx::setHelp (*control, parameter->getName (64),
                     tessary::getHelpText (tessary::helpProductKey, id)
                         + (isVaryKnob ? juce::String (tessary::varyHelpSuffix) : juce::String()));

        cellComponents[id] = control;
        addAndMakeVisible (control);
    }
}

bool Editor::registerCellComponent (const juce::String& cellName, juce::Component& component)
{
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

} // namespace effect_layout
