// The keyboard of a host around the editor: the built module's editor in the test host's window,
// on a display with a window manager (openbox, as a desktop has: it focuses a window that is
// clicked), driven with XTEST clicks and key presses. Clicks on controls leave the keyboard with
// the host's window; the Random amount's inline editor takes typing and gives the keyboard back
// when the edit ends.

#include "framework/editor/EditorBase.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/HostedPlugins.h"
#include "testhost/EditorHost.h"
#include "testhost/TestHost.h"
#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

using vorlhost::EditorWindow;

// Where the module's editor shows things at its design size: the same code, built into this test.
struct Places
{
    juce::Point<int> amount;                  // the Random amount beside "Random"
    std::vector<std::pair<juce::String, juce::Point<int>>> controls; // controls that need no keyboard
};

juce::Component* findByHelp (juce::Component& root, const juce::String& title)
{
    for (auto* child : root.getChildren())
    {
        if (child->isVisible() && child->getProperties()["vxHelpName"].toString() == title)
            return child;
        if (auto* found = findByHelp (*child, title))
            return found;
    }
    return nullptr;
}

Places findPlaces()
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    Places places;
    auto* base = dynamic_cast<tessary::EditorBase*> (editor.get());
    if (base == nullptr)
        return places;
    auto& amount = base->getRandomBar().getAmountLabel();
    places.amount = editor->getLocalArea (&amount, amount.getLocalBounds()).getCentre();
    for (const auto* title : { "Mix", "Vary rate", "Undo" })
        if (auto* c = findByHelp (*editor, title))
            places.controls.emplace_back (title, editor->getLocalArea (c, c->getLocalBounds()).getCentre());
    return places;
}

// The Random amount in the plug-in's state, as the host saves it (JUCE's VST3 hosting wraps the
// component's state, base64, in an XML of its own); -1 when it cannot be read.
float hostedRandomAmount (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock state;
    if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
        return -1.0f;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? (float) xml->getDoubleAttribute ("randomAmount", -1.0) : -1.0f;
}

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

class HostKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        if (vorlhost::XScreen::get (error) == nullptr)
            GTEST_SKIP() << error;
        if (! vorlhost::XScreen::get (error)->hasPointerControl())
            GTEST_SKIP() << "the display has no XTEST extension";

        places = findPlaces();
        ASSERT_EQ (places.controls.size(), 3u);
        plugin = vorltest::loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
        window = EditorWindow::open (plugin->getInstance(), { 60, 60 }, error);
        ASSERT_NE (window, nullptr) << error;
        vorlhost::pumpMessages (300);
        window->focusHostWindow();
        ASSERT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "the host's window did not take the focus";
    }

    void TearDown() override
    {
        window.reset();
        plugin.reset();
    }

    Places places;
    std::unique_ptr<vorlhost::HostedPlugin> plugin;
    std::unique_ptr<EditorWindow> window;
};

// A click on a knob, the Vary rate box (its menu opens, and a click on it closes it) and a button,
// and a drag on the knob, leave the X focus with the host's window, and a key pressed with the
// pointer still over the editor reaches the host.
TEST_F (HostKeyboard, ClicksOnControlsLeaveTheKeyboardWithTheHost)
{
    auto actions = places.controls;
    actions.emplace_back ("drag", places.controls.front().second);
    for (const auto& [name, centre] : actions)
    {
        if (name == "drag")
            ASSERT_TRUE (window->drag (centre, centre.translated (0, -30)));
        else
            ASSERT_TRUE (window->click (centre));
        vorlhost::pumpMessages (200);
        if (name == "Vary rate")
        {
            ASSERT_TRUE (window->click (centre)); // on the menu the first click opened
            vorlhost::pumpMessages (200);
        }
        EXPECT_TRUE (window->hostHoldsFocus()) << "after a click on " << name;
        const auto keys = window->getKeysReceivedByHost().length();
        ASSERT_TRUE (window->pressKey ("k"));
        waitFor ([&] { return window->getKeysReceivedByHost().length() > keys; }, 1000);
        EXPECT_TRUE (window->getKeysReceivedByHost().endsWith ("K")) << "after a click on " << name
                                                                     << ", the host received: "
                                                                     << window->getKeysReceivedByHost();
    }
}

// Double-click "30 %", type 55 and Return: the amount becomes 55 %, and the host has the
// keyboard again.
TEST_F (HostKeyboard, TheRandomAmountTakesTypingAndGivesTheKeyboardBack)
{
    EXPECT_NEAR (hostedRandomAmount (plugin->getInstance()), 0.3f, 1.0e-4f);
    ASSERT_TRUE (window->click (places.amount, 2));
    // The inline editor takes the keyboard when it opens.
    EXPECT_TRUE (waitFor ([this] { return ! window->hostHoldsFocus(); })) << "the inline editor did not take the focus";
    vorlhost::pumpMessages (100);
    for (const auto* key : { "5", "5", "Return" })
        ASSERT_TRUE (window->pressKey (key));

    EXPECT_TRUE (waitFor ([this] { return std::abs (hostedRandomAmount (plugin->getInstance()) - 0.55f) < 1.0e-4f; }))
        << "the amount is " << hostedRandomAmount (plugin->getInstance())
        << "; the host received: " << window->getKeysReceivedByHost();
    EXPECT_EQ (window->getKeysReceivedByHost(), "");
    EXPECT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "after the edit";
    ASSERT_TRUE (window->pressKey ("k"));
    waitFor ([this] { return window->getKeysReceivedByHost().isNotEmpty(); }, 1000);
    EXPECT_EQ (window->getKeysReceivedByHost(), "K");
}

} // namespace
