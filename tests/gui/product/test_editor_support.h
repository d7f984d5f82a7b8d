#pragma once

// Helpers of the product editor's tests: a prepared processor with its editor, and parameter
// access by ID through it.

#include "test_views_support.h"

#include "product/editor/HalvaneEditor.h"
#include "product/editor/ModKnob.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/ProcessorHelpers.h"
#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace peditortest
{

using viewstest::Mouse;
using vorltest::pump;

// A processor at 48 kHz and its product editor (destroyed first).
struct EditorFixture
{
    explicit EditorFixture (const juce::String& preset = {})
    {
        processor = viewstest::makeProcessor (preset);
        editor.reset (dynamic_cast<halvane::HalvaneEditor*> (processor->createEditor()));
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) const { return viewstest::parameter (*processor, id); }
    float plain (const juce::String& id) const { return viewstest::plain (*processor, id); }
    float normalised (const juce::String& id) const { return parameter (id).getValue(); }
    void setPlain (const juce::String& id, float value) const { viewstest::setPlain (*processor, id, value); }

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

} // namespace peditortest
