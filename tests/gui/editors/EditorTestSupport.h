#pragma once

// Helpers of the editors' suite: a small processor over the framework base with a parameter
// layout of the test's choosing, and an editor shown in a real window on the virtual display.

#include "framework/processor/BaseProcessor.h"
#include "support/ProcessorHelpers.h"
#include "support/TempHome.h"
#include "testhost/XScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace editortest
{

using vorltest::pump;

// The framework base with whatever parameters the test lays out and no sound of its own.
class SmallProcessor : public tessary::BaseProcessor
{
public:
    explicit SmallProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                             std::vector<tessary::FactoryPreset> presets = {})
        : tessary::BaseProcessor (std::move (layout), "A small test processor", (int) 0xff47c797,
                                  std::move (presets), 0.0)
    {
    }

    void prepareToPlay (double, int) override {}
    void processAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

inline juce::AudioProcessorValueTreeState::ParameterLayout floatLayout (int count, const juce::String& prefix = "p")
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < count; ++i)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { prefix + juce::String (i), 1 },
                                                                 "Param " + juce::String (i),
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    return layout;
}

// An editor on the desktop, as a host shows it, at the given screen position.
struct ShownEditor
{
    explicit ShownEditor (juce::AudioProcessorEditor* e, juce::Point<int> position = { 0, 0 }) : editor (e)
    {
        editor->setTopLeftPosition (position);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (60);
    }

    ~ShownEditor()
    {
        editor.reset();
        pump (20);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Moves the pointer to a point of a component (in its own coordinates) as a user's mouse does
// (through XTEST) and lets the events arrive.
inline void moveMouseTo (juce::Component& c, juce::Point<int> local)
{
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    ASSERT_TRUE (screen->movePointer (c.localPointToGlobal (local))) << "the display has no XTEST extension";
    pump (40);
}

inline void moveMouseOver (juce::Component& c)
{
    moveMouseTo (c, c.getLocalBounds().getCentre());
}

} // namespace editortest
