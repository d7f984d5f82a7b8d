#pragma once

// Helpers for the product's views and editor tests: a prepared processor with a factory preset,
// parameter access by ID, block feeding, the mouse through a window's peer, and a gesture/value
// log.

#include "product/processor/HalvaneProcessor.h"
#include "support/ImageProbes.h"
#include "support/MouseEvents.h"
#include "support/ProcessorHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace viewstest
{

using vorltest::render;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A processor prepared at 48 kHz, optionally on a factory preset.
inline std::unique_ptr<halvane::HalvaneProcessor> makeProcessor (const juce::String& preset = {})
{
    auto p = std::make_unique<halvane::HalvaneProcessor>();
    p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    if (preset.isNotEmpty())
    {
        const int index = vorltest::programIndex (*p, preset);
        EXPECT_GE (index, 0) << preset.toStdString();
        if (index >= 0)
            p->setCurrentProgram (index);
    }
    return p;
}

inline juce::RangedAudioParameter& parameter (halvane::HalvaneProcessor& p, const juce::String& id)
{
    auto* param = p.valueTreeState.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

inline float plain (halvane::HalvaneProcessor& p, const juce::String& id) { return vorltest::plainValue (parameter (p, id)); }

inline void setPlain (halvane::HalvaneProcessor& p, const juce::String& id, float value)
{
    vorltest::setPlainValue (parameter (p, id), value);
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
// The mouse on a component, through its window's peer (JUCE's own event order), in the
// component's coordinates.
class Mouse
{
public:
    explicit Mouse (juce::Component& c) : mouse (c) {}

    int modifiers = 0; // juce::ModifierKeys keyboard flags held during every event (shift, alt...)

    void move (juce::Point<float> p) { apply(); mouse.move (p); }
    void exit (juce::Point<float> outside) { move (outside); }

    // A press starts a click count of its own; doubleClick makes the two clicks of a double click.
    void down (juce::Point<float> p) { apply(); mouse.pause(); mouse.down (p); }
    // A right press opens a menu: it takes the focus first, as a real press does.
    void rightDown (juce::Point<float> p)
    {
        apply();
        mouse.pause();
        mouse.takeFocusAsAPressDoes();
        mouse.down (p, juce::ModifierKeys::rightButtonModifier);
    }
    void drag (juce::Point<float> p) { apply(); mouse.drag (p); }
    void up (juce::Point<float> p) { apply(); mouse.up (p); }
    void doubleClick (juce::Point<float> p) { apply(); mouse.doubleClick (p); }
    void wheel (juce::Point<float> p, float deltaY) { apply(); mouse.wheel (p, deltaY); }

    // Press, drag in steps by the offset, release.
    void dragBy (juce::Point<float> from, juce::Point<float> offset, int steps = 6)
    {
        down (from);
        for (int i = 1; i <= steps; ++i)
            drag (from + offset * ((float) i / (float) steps));
        up (from + offset);
    }

    void pause() { mouse.pause(); }

private:
    void apply() { mouse.keys = juce::ModifierKeys (modifiers); }

    vorltest::PeerMouse mouse;
};

// Records the areas its component asks to repaint; set it as the component's cached image (the
// component owns it then). A component asks only while it is visible.
struct RepaintLog : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { all = true; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
    void releaseResources() override {}

    void clear()
    {
        all = false;
        areas.clear();
    }

    bool all = false;
    juce::RectangleList<int> areas;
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

    // Writes of the ID while no gesture of it is open.
    int writesOutsideGesture (const juce::String& id) const
    {
        bool open = false;
        int n = 0;
        for (auto& e : entries)
        {
            if (e.id != id) continue;
            if (e.kind == "begin") open = true;
            else if (e.kind == "end") open = false;
            else if (! open) ++n;
        }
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

} // namespace viewstest
