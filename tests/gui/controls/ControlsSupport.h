#pragma once

// Helpers for the controls suite: a desktop window that receives mouse events through its peer
// (the same path the windowing system's events take, so click counting, drag detection and
// modifier handling are JUCE's own), a minimal processor to own parameters, a listener that
// records parameter values and gestures, and image probes.

#include "framework/editor/LookAndFeel.h"
#include "support/BareProcessor.h"
#include "support/ImageProbes.h"
#include "support/MouseEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace controlstest
{

//==============================================================================
// A window holding one component at (0, 0), driven by mouse events sent to its peer.
class MouseWindow
{
public:
    MouseWindow (juce::Component& content, int width, int height)
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (100, 100, width, height);
        window.addAndMakeVisible (content);
        content.setBounds (0, 0, width, height);
        window.addToDesktop (0);
        window.setVisible (true);
        peer = window.getPeer();
        pause();
    }

    ~MouseWindow()
    {
        window.removeAllChildren(); // the content belongs to the test
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    bool isValid() const noexcept { return peer != nullptr; }

    // Mouse-down at a point of the window, with the given modifiers (the left button is added).
    void down (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        send (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void drag (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        send (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void up (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        send (p, mods.withoutMouseButtons());
    }

    void click (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        down (p, mods);
        up (p, mods);
    }

    // Lets enough time pass that the next click is not counted as part of a multiple click.
    void pause() { vorltest::nextMouseEventTime (2000); }

    juce::Component& getWindow() noexcept { return window; }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        vorltest::sendPeerMouseEvent (*peer, p, mods, mods);
    }

    tessary::LookAndFeel lookAndFeel { juce::Colour (0xff47c797) };
    struct Holder : juce::Component
    {
        Holder() { setOpaque (true); }
        ~Holder() override { removeAllChildren(); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0c0d10)); }
    } window;
    juce::ComponentPeer* peer = nullptr;
};

//==============================================================================
// A processor that only owns parameters.
class ParameterHost : public vorltest::BareProcessor
{
public:
    ParameterHost() : vorltest::BareProcessor ("ParameterHost") {}

    template <typename Parameter, typename... Args>
    Parameter& add (Args&&... args)
    {
        auto* p = new Parameter (std::forward<Args> (args)...);
        addParameter (p);
        return *p;
    }
};

// Records what reaches a parameter: "begin", "end" and "value <plain value>" in order.
class ParameterLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    std::vector<juce::String> events;

private:
    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ("value " + juce::String (parameter.convertFrom0to1 (newValue), 3));
    }

    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
};

//==============================================================================
using vorltest::render;

inline juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// Distance between two colours as the largest channel difference (alpha included).
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not near "
                                         << expected.toDisplayString (true) << " (tolerance " << tolerance << ")";
}

inline bool hasInk (const juce::Image& image, int x, int y, int minAlpha = 96)
{
    return image.getPixelAt (x, y).getAlpha() >= minAlpha;
}

inline int inkCount (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                return false;
    return true;
}

} // namespace controlstest
