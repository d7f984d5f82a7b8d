#pragma once

// A dice button in the header of every panel of a laid-out editor that randomises the parameters
// the panel shows. The kit does not randomise: the owner hands over a filter (which parameter IDs
// may be randomised) and a callback (randomise these IDs of this panel); per panel the owner may
// replace the click action and the help text.
//
// A panel's parameters are found through the tags that layout::bindParameter and
// layout::bindParameters put on components: a component belongs to a panel when its
// "vxLayoutCell" is one of the panel's cells.
//
// The dice never position their buttons: the owner places every button on its dice cell with
// layout::Result::place whenever it lays out. Message thread only.

#include "layout/Layout.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vx
{

class IconButton;

class SectionDice
{
public:
    using Filter = std::function<bool (const juce::String& parameterID)>;
    using Randomise = std::function<void (const juce::String& panelID, const juce::StringArray& parameterIDs)>;

    // Per panel: help text and click action that replace the defaults.
    struct Override
    {
        juce::String help;
        std::function<void()> action;
    };
    using Overrides = std::map<juce::String, Override>;

    using Button = std::pair<juce::String, std::unique_ptr<IconButton>>; // dice cell, button

    SectionDice();
    ~SectionDice();

    // Creates one button per panel that has a dice cell and either an override or at least one
    // tagged, accepted parameter (visible or not), adding each to the editor. Replaces the buttons
    // of an earlier attach. The editor and the result must outlive the dice (or the next attach).
    void attach (juce::Component& editor, const layout::Result& result, Filter canRandomise,
                 Randomise randomise, Overrides overrides, juce::String defaultHelp);

    // The accepted parameter IDs shown in that panel, in the order first seen, each once. With
    // visibleOnly, hidden components (and everything inside them) are skipped.
    juce::StringArray collect (const juce::String& panelID, bool visibleOnly) const;

    // Null until the first attach.
    const layout::Result* getResult() const noexcept { return result; }

    const std::vector<Button>& getButtons() const noexcept { return buttons; }

    // The button on that dice cell, or null.
    IconButton* findButton (const juce::String& diceCell) const;

private:
    void defaultClick (const juce::String& panelID);

    juce::Component* editor = nullptr;
    const layout::Result* result = nullptr;
    Filter canRandomise;
    Randomise randomise;
    std::vector<Button> buttons;

    JUCE_DECLARE_NON_COPYABLE (SectionDice)
};

} // namespace vx
