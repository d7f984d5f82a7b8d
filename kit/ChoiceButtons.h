#pragma once

// A row of connected text buttons with two uses. As a choice row it shows the options of one
// choice parameter, exactly one button lit; a click selects that option and writes it to the
// parameter. As a toggle row its buttons are independent on/off switches, each bound to a bool
// parameter (a band's S, M, B row). Every button carries "vxCompactChoice" = true so the
// look-and-feel draws it as a row segment; the row keeps "vxChoiceValue" = the selected index.
//
// Message thread only. Parameter changes from other threads arrive through the links, on the
// editor's next frame (kit/ParameterLink.h).

#include "kit/ParameterLink.h"
#include "kit/layout/Layout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vx
{

class ChoiceButtons : public juce::Component,
                      public layout::ParameterView
{
public:
    ChoiceButtons (const juce::StringArray& names, bool independentToggles);
    ~ChoiceButtons() override;

    // Called after every click with the button's index and its toggle state now.
    std::function<void (int index, bool state)> onChange;

    // Lights button index and darkens the others, without writing the parameter or calling
    // onChange. An index outside the row leaves every button off.
    void select (int index);

    // Binds a choice row to a choice parameter: tags the row with the parameter's ID and cell,
    // and shows the parameter's current option at once. Calling it again replaces the link.
    void attach (juce::RangedAudioParameter& parameter, const juce::String& cell);

    // Binds button index of a toggle row to a bool parameter.
    void bindToggle (int index, juce::RangedAudioParameter& parameter);

    int getSelected() const noexcept { return selected; }
    bool isToggleRow() const noexcept { return independentToggles; }
    int getNumButtons() const noexcept { return (int) buttons.size(); }
    juce::TextButton* getButton (int index) const;

    void resized() override;

    // layout::ParameterView: a bound toggle's state as 0 or 1; the selected index of an attached
    // choice row; otherwise no value.
    std::optional<double> getParameterValue (const juce::String& parameterID) const override;

private:
    void handleClick (int index);

    // A toggle button bound to a bool parameter.
    struct ToggleBinding
    {
        int index;
        juce::String parameterID;
        std::unique_ptr<vx::ParameterLink> attachment;
    };

    bool independentToggles;
    int selected = 0;
    // The links are declared after the buttons, so they go first and none outlives the button or
    // row it writes to.
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::unique_ptr<vx::ParameterLink> attachment;
    std::vector<ToggleBinding> toggles;
    juce::String attachedParameterID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButtons)
};

} // namespace vx
