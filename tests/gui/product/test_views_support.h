#pragma once

// Helpers for the product views' tests: a prepared processor with a factory preset, block
// feeding, synthetic mouse events sent straight to a component, and a gesture/value log.

#include "product/processor/HalvaneProcessor.h"
#include "support/MouseEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace viewstest
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline int programIndex (juce::AudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == name)
            return i;
    return -1;
}

// A processor prepared at 48 kHz, optionally on a factory preset.
inline std::unique_ptr<halvane::HalvaneProcessor> makeProcessor (const juce::String& preset = {})
{
    auto p = std::make_unique<halvane::HalvaneProcessor>();
    p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    if (preset.isNotEmpty())
    {
        const int index = programIndex (*p, preset);
        EXPECT_GE (index, 0) << preset.toStdString();
        if (index >= 0)
            p->setCurrentProgram (index);
    }
    return p;
}

// Runs one block of a stereo test signal (a sine, the right channel phase-shifted) through the
// processor; phase carries over between calls.
struct SignalSource
{
    double hertz = 220.0, gain = 0.5, phase = 0.0;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    void process (juce::AudioProcessor& p)
    {
        const double step = juce::MathConstants<double>::twoPi * hertz / sampleRate;
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, (float) (gain * std::sin (phase)));
            buffer.setSample (1, i, (float) (gain * std::sin (phase + 0.7)));
            phase += step;
        }
        p.processBlock (buffer, midi);
    }
};

// Pushes one FIFO block of constant left and right values.
inline bool pushBlock (halvane::HalvaneProcessor& p, float left, float right)
{
    std::array<float, halvane::AnalysisFifo::blockSize> l, r;
    l.fill (left);
    r.fill (right);
    return p.analysisFifo.push (l.data(), r.data());
}

//==============================================================================
// Mouse events straight to a component's handlers, in its own coordinates.
class Mouse
{
public:
    explicit Mouse (juce::Component& c) : component (c) {}

    void move (float x, float y = 30.0f) { component.mouseMove (make (x, y, {}, 0, false)); }
    void exit (float x, float y = 30.0f) { component.mouseExit (make (x, y, {}, 0, false)); }

    void down (float x, float y = 30.0f, int clicks = 1)
    {
        downPosition = { x, y };
        component.mouseDown (make (x, y, left(), clicks, false));
    }
    void drag (float x, float y = 30.0f) { component.mouseDrag (make (x, y, left(), 1, true)); }
    void up (float x, float y = 30.0f) { component.mouseUp (make (x, y, left(), 1, true)); }
    void doubleClick (float x, float y = 30.0f) { component.mouseDoubleClick (make (x, y, left(), 2, false)); }

private:
    static juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

    juce::MouseEvent make (float x, float y, juce::ModifierKeys mods, int clicks, bool dragged)
    {
        return vorltest::makeMouseEvent (component, { x, y }, mods, downPosition, clicks, dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
};

// Records gestures and writes of parameters, in order: "begin <id>", "end <id>", "value <id>".
class ParameterLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterLog (std::vector<juce::RangedAudioParameter*> watchedIn) : watched (std::move (watchedIn))
    {
        for (auto* p : watched)
            p->addListener (this);
    }
    ~ParameterLog() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }

    struct Entry
    {
        juce::String kind, id;
        float value = 0.0f; // plain value for "value"
    };
    std::vector<Entry> entries;

    int count (const juce::String& kind, const juce::String& id) const
    {
        int n = 0;
        for (auto& e : entries)
            n += (e.kind == kind && e.id == id) ? 1 : 0;
        return n;
    }

    // Every write of the ID lies between a begin and an end of the same ID.
    bool writesInsideGesture (const juce::String& id) const
    {
        bool open = false;
        for (auto& e : entries)
        {
            if (e.id != id) continue;
            if (e.kind == "begin") open = true;
            else if (e.kind == "end") open = false;
            else if (! open) return false;
        }
        return ! open;
    }

private:
    juce::RangedAudioParameter* find (int index) const
    {
        for (auto* p : watched)
            if (p->getParameterIndex() == index)
                return p;
        return nullptr;
    }

    void parameterValueChanged (int index, float newValue) override
    {
        if (auto* p = find (index))
            entries.push_back ({ "value", p->getParameterID(), p->convertFrom0to1 (newValue) });
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        if (auto* p = find (index))
            entries.push_back ({ starting ? "begin" : "end", p->getParameterID(), 0.0f });
    }

    std::vector<juce::RangedAudioParameter*> watched;
};

inline juce::RangedAudioParameter& parameter (halvane::HalvaneProcessor& p, const char* id)
{
    auto* param = p.valueTreeState.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

inline void setPlain (halvane::HalvaneProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

inline float plain (halvane::HalvaneProcessor& p, const char* id)
{
    auto& param = parameter (p, id);
    return param.convertFrom0to1 (param.getValue());
}

inline juce::Image render (juce::Component& c, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

} // namespace viewstest
