#pragma once

// Helpers of the product editor's tests: a prepared processor with its editor, mouse events with
// modifiers sent straight to a component's handlers, and parameter access by ID.

#include "product/editor/HalvaneEditor.h"
#include "product/editor/ModKnob.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/MouseEvents.h"
#include "support/ProcessorHelpers.h"
#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace peditortest
{

using vorltest::pump;

inline int programIndex (juce::AudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == name)
            return i;
    return -1;
}

// A processor at 48 kHz and its product editor (destroyed first).
struct EditorFixture
{
    explicit EditorFixture (const juce::String& preset = {})
    {
        processor = std::make_unique<halvane::HalvaneProcessor>();
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        if (preset.isNotEmpty())
            processor->setCurrentProgram (programIndex (*processor, preset));
        editor.reset (dynamic_cast<halvane::HalvaneEditor*> (processor->createEditor()));
    }

    ~EditorFixture()
    {
        editor.reset();
        processor.reset();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        auto* p = processor->valueTreeState.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plain (const juce::String& id) const
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    float normalised (const juce::String& id) const { return parameter (id).getValue(); }

    void setPlain (const juce::String& id, float value) const
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // Every ranged parameter's normalised value by ID.
    std::map<juce::String, float> values() const
    {
        std::map<juce::String, float> v;
        for (auto* p : vorltest::rangedParameters (*processor))
            v[p->getParameterID()] = p->getValue();
        return v;
    }

    vorltest::TempHome home { "vorl-product-home" }; // the user preset folder the editor reads
    std::unique_ptr<halvane::HalvaneProcessor> processor;
    std::unique_ptr<halvane::HalvaneEditor> editor;
};

//==============================================================================
// Mouse events straight to a component's handlers, in its own coordinates.
class Mouse
{
public:
    explicit Mouse (juce::Component& c) : component (c) {}

    int modifiers = 0; // juce::ModifierKeys flags added to every event (shift, alt...)

    void move (juce::Point<float> p) { component.mouseMove (make (p, 0, 0, false)); }
    void exit (juce::Point<float> p) { component.mouseExit (make (p, 0, 0, false)); }

    void down (juce::Point<float> p, bool right = false)
    {
        button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        downPosition = p;
        component.mouseDown (make (p, button, 1, false));
    }
    void drag (juce::Point<float> p) { component.mouseDrag (make (p, button, 1, true)); }
    void up (juce::Point<float> p) { component.mouseUp (make (p, button, 1, true)); }
    void doubleClick (juce::Point<float> p) { component.mouseDoubleClick (make (p, button, 2, false)); }
    void wheel (juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        component.mouseWheelMove (make (p, 0, 0, false), details);
    }

    // Press, drag in steps by the offset, release.
    void dragBy (juce::Point<float> from, juce::Point<float> offset, int steps = 6)
    {
        down (from);
        for (int i = 1; i <= steps; ++i)
            drag (from + offset * ((float) i / (float) steps));
        up (from + offset);
    }

private:
    juce::MouseEvent make (juce::Point<float> p, int buttons, int clicks, bool dragged)
    {
        return vorltest::makeMouseEvent (component, p, juce::ModifierKeys (buttons | modifiers), downPosition, clicks, dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    int button = juce::ModifierKeys::leftButtonModifier;
};

} // namespace peditortest
