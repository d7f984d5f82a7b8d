#pragma once

// What the focus suite shares: the built module's editor in the test host's window on a display
// with a window manager (openbox), the places of its controls, the plug-in's state as the host
// saves it, and a few looks at the X server from the host's side.

#include "framework/editor/EditorBase.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/HostedPlugins.h"
#include "testhost/EditorHost.h"
#include "testhost/TestHost.h"
#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace focustest
{

// Where the module's editor shows things at its design size: the same code, built into this test.
struct Places
{
    juce::Point<int> amount;                  // the Random amount beside "Random"
    juce::Point<int> presetName;              // the preset name, which opens the preset menu
    juce::Point<int> knob;                    // a band target's knob
    juce::String knobParameter;               // the knob's base parameter's name
    std::vector<std::pair<juce::String, juce::Point<int>>> controls; // controls that need no keyboard
    juce::StringArray factory;                // the factory programs, in menu order
};

Places findPlaces();

// An attribute of the plug-in's state as the host saves it (JUCE's VST3 hosting wraps the
// component's state, base64, in an XML of its own); empty when it cannot be read.
juce::String hostedStateAttribute (juce::AudioPluginInstance& instance, const char* name);

// The hosted parameter with that name, or null.
juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance, const juce::String& name);

// Runs the message loop until the condition holds or the time is up (the display and the
// plug-in's message handling take their time on a busy machine).
template <typename Condition>
bool waitFor (Condition condition, int milliseconds = 3000)
{
    for (int waited = 0; ! condition(); waited += 20)
    {
        if (waited >= milliseconds)
            return false;
        vorlhost::pumpMessages (20);
    }
    return true;
}

// The mapped override-redirect windows on the screen (popup menus: no window manager frames them),
// bottom to top, in screen coordinates.
std::vector<juce::Rectangle<int>> popupWindows();

// A press of a user's length (a tenth of a second) of a pointer button at a screen position.
void pressAt (juce::Point<int> screenPosition, int button = 1, int holdMilliseconds = 100);

// The editor in the host's window, the host's window holding the keyboard.
class EditorInHost : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::Point<int> onScreen (juce::Point<int> editorPosition) const;

    Places places;
    std::unique_ptr<vorlhost::HostedPlugin> plugin;
    std::unique_ptr<vorlhost::EditorWindow> window;
};

} // namespace focustest
