// The keyboard of a host around the editor: the built module's editor in the test host's window,
// on a display with a window manager (openbox, as a desktop has: it focuses a window that is
// clicked), driven with XTEST clicks and key presses. Clicks on controls leave the keyboard with
// the host's window; the Random amount's inline editor takes typing and gives the keyboard back
// when the edit ends.

#include "FocusSupport.h"

#include <cmath>

namespace
{

using focustest::waitFor;

float hostedRandomAmount (juce::AudioPluginInstance& instance)
{
    const auto text = focustest::hostedStateAttribute (instance, "randomAmount");
    return text.isNotEmpty() ? text.getFloatValue() : -1.0f;
}

using HostKeyboard = focustest::EditorInHost;

// A click on a knob, the Vary rate box (its menu opens, and a click on it closes it) and a button,
// and a drag on the knob, leave the X focus with the host's window, and a key pressed with the
// pointer still over the editor reaches the host.
TEST_F (HostKeyboard, ClicksOnControlsLeaveTheKeyboardWithTheHost)
{
    auto actions = places.controls;
    actions.emplace_back ("drag", places.controls.front().second);
    for (const auto& [name, centre] : actions)
    {
        const auto popups = focustest::popupWindows().size();
        if (name == "drag")
            ASSERT_TRUE (window->drag (centre, centre.translated (0, -30)));
        else
            ASSERT_TRUE (window->click (centre));
        vorlhost::pumpMessages (200);
        if (name == "Vary rate")
        {
            // On the menu the first click opened, once it shows, as a user clicks it: JUCE takes a
            // click on a menu only once it has been up for 250 ms.
            EXPECT_TRUE (waitFor ([&] { return focustest::popupWindows().size() > popups; })) << "the menu did not open";
            vorlhost::pumpMessages (300);
            ASSERT_TRUE (window->click (centre));
            vorlhost::pumpMessages (200);
        }
        // A closed menu gives the keyboard back at its editor's next look, which a busy machine
        // delays.
        EXPECT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "after a click on " << name;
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
