/*
 * Builds a row of connected toggling TextButtons. A choice row sends clicks to one choice
 * parameter, and a toggle row sends them to a bool parameter per button. ParameterLink callbacks
 * carry parameter changes back to the buttons without firing clicks. The selected index lives in
 * selected and is mirrored in a component property, and getParameterValue reports button state
 * back to the layout by parameter ID.
 */
#include "ChoiceButtons.h"

#include "HelpBar.h"

namespace vx
{

ChoiceButtons::ChoiceButtons (const juce::StringArray& names, bool toggles)
    : independentToggles (toggles)
{
    const int n = names.size();
    buttons.reserve ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (names[i]);
        button->setClickingTogglesState (true);
        button->getProperties().set (props::compactChoice, true);

        // The first button connects only on the right, the last only on the left and middle ones
        // on both sides; a one-button row connects on neither.
        int edges = 0;
        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;
        if (i + 1 < n)
            edges |= juce::Button::ConnectedOnRight;
        button->setConnectedEdges (edges);

        // The index is captured by value, so each button reports its own position.
        button->onClick = [this, i] { handleClick (i); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    // A choice row starts with option 0 lit until attach shows the parameter's option.
    if (! independentToggles && n > 0)
        select (0);
}

ChoiceButtons::~ChoiceButtons() = default;

juce::TextButton* ChoiceButtons::getButton (int index) const
{
    return juce::isPositiveAndBelow (index, (int) buttons.size()) ? buttons[(size_t) index].get() : nullptr;
}

void ChoiceButtons::select (int index)
{
    selected = index;
    getProperties().set (props::choiceValue, index);

    // An index such as -1 lights no button.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState ((int) i == index, juce::dontSendNotification);
}

void ChoiceButtons::attach (juce::RangedAudioParameter& parameter, const juce::String& cell)
{
    layout::bindParameter (*this, parameter.getParameterID(), cell);
    attachedParameterID = parameter.getParameterID();

    attachment = std::make_unique<ParameterLink> (
        parameter, [this] (float plainValue) { select (juce::roundToInt (plainValue)); }, nullptr);
    attachment->sendInitialUpdate();
}

void ChoiceButtons::bindToggle (int index, juce::RangedAudioParameter& parameter)
{
    auto* button = getButton (index);
    if (button == nullptr)
    {
        jassertfalse; // no such button in this row
        return;
    }

    // The parameter's changes set the button's state without a click notification, so they never
    // reach onChange; the button's clicks write the parameter (see handleClick).
    auto link = std::make_unique<ParameterLink> (
        parameter, [button] (float value) { button->setToggleState (value >= 0.5f, juce::dontSendNotification); }, nullptr);
    link->sendInitialUpdate();
    // Several bindings on one index are all kept, and handleClick writes each of them.
    toggles.push_back ({ index, parameter.getParameterID(), std::move (link) });
}

void ChoiceButtons::handleClick (int index)
{
    if (! independentToggles)
    {
        // The click has already flipped the button. Selecting again keeps a lit button lit when it
        // is clicked a second time, rather than turning it off.
        select (index);
        if (attachment != nullptr)
            attachment->setValueAsCompleteGesture ((float) index);
    }
    else
    {
        // This is the state after the click's flip, written as 1 or 0 to each bool bound to this
        // button.
        const bool state = buttons[(size_t) index]->getToggleState();
        for (auto& toggle : toggles)
            if (toggle.index == index)
                toggle.attachment->setValueAsCompleteGesture (state ? 1.0f : 0.0f);
    }

    if (onChange)
        onChange (index, buttons[(size_t) index]->getToggleState());
}

void ChoiceButtons::resized()
{
    const int n = (int) buttons.size();
    const int w = getWidth();
    const int h = getHeight();

    for (int i = 0; i < n; ++i)
    {
        // Edges are rounded from cumulative positions, so widths differ by at most one and add up
        // to the row width: w 100 and n 3 give edges 0, 33, 67, 100.
        const int x0 = juce::roundToInt ((double) i * w / n);
        const int x1 = juce::roundToInt ((double) (i + 1) * w / n);
        buttons[(size_t) i]->setBounds (x0, 0, x1 - x0, h);
    }
}

std::optional<double> ChoiceButtons::getParameterValue (const juce::String& parameterID) const
{
    // The latest binding of a parameter counts.
    for (auto it = toggles.rbegin(); it != toggles.rend(); ++it)
        if (it->parameterID == parameterID)
            return buttons[(size_t) it->index]->getToggleState() ? 1.0 : 0.0;

    // The choice attachment is consulted only after no toggle binding matched.
    if (attachment != nullptr && parameterID == attachedParameterID)
        return (double) selected;

    return std::nullopt;
}

} // namespace vx
