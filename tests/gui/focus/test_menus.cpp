// The editor's menus in the host's window (openbox): every item, in a sub-menu too, can be chosen
// with a press of a user's length, and an open menu takes the keys it needs, the host getting the
// keyboard back once the menu closes.

#include "FocusSupport.h"

#include <cmath>

namespace
{

using focustest::popupWindows;
using focustest::pressAt;
using focustest::waitFor;
using Menus = focustest::EditorInHost;

juce::String presetName (vorlhost::HostedPlugin& plugin)
{
    return focustest::hostedStateAttribute (plugin.getInstance(), "presetName");
}

bool movePointer (juce::Point<int> screenPosition)
{
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    return screen != nullptr && screen->movePointer (screenPosition);
}

// The preset name's menu, then "Factory" (a press on it keeps the menu open) and a program in its
// sub-menu: the program is loaded.
TEST_F (Menus, AFactoryProgramIsChosenFromTheSubMenu)
{
    ASSERT_GE (places.factory.size(), 4);
    const int chosen = 2;
    ASSERT_NE (presetName (*plugin), places.factory[chosen]);

    pressAt (onScreen (places.presetName));
    ASSERT_TRUE (waitFor ([] { return popupWindows().size() == 1; })) << "the preset menu did not open";
    const auto menu = popupWindows().back();

    // Down the menu until "Factory" shows its sub-menu beside it.
    int factoryRow = -1;
    for (int y = menu.getY() + 3; y < menu.getBottom() - 3 && factoryRow < 0; y += 4)
    {
        movePointer ({ menu.getX() + menu.getWidth() / 3, y });
        if (waitFor ([] { return popupWindows().size() >= 2; }, 300))
            factoryRow = y;
    }
    ASSERT_GE (factoryRow, 0) << "no sub-menu opened";

    const juce::Point<int> factoryItem { menu.getX() + menu.getWidth() / 3, factoryRow + 2 };
    pressAt (factoryItem);
    vorlhost::pumpMessages (300);
    const auto windows = popupWindows();
    ASSERT_EQ (windows.size(), 2u) << "a press on \"Factory\" closed the menu";
    const auto sub = windows.back();
    EXPECT_GE (sub.getX(), menu.getRight() - 4);

    // Across into the sub-menu, then down to the program.
    const int rowY = sub.getY() + (int) std::lround (sub.getHeight() * (chosen + 0.5) / places.factory.size());
    movePointer ({ sub.getX() + 12, factoryItem.y });
    vorlhost::pumpMessages (150);
    movePointer ({ sub.getX() + 12, rowY });
    vorlhost::pumpMessages (150);
    pressAt ({ sub.getX() + sub.getWidth() / 2, rowY });

    EXPECT_TRUE (waitFor ([&] { return presetName (*plugin) == places.factory[chosen]; }))
        << "the program is " << presetName (*plugin);
    EXPECT_TRUE (waitFor ([] { return popupWindows().empty(); }));
    EXPECT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "the host did not get the keyboard back";
}

// A knob's menu (right press) and its "Reset value", chosen with a press and with the keys: the
// knob's value goes back to its default.
TEST_F (Menus, AKnobMenuItemIsChosen)
{
    auto* parameter = focustest::findHostedParameter (plugin->getInstance(), places.knobParameter);
    ASSERT_NE (parameter, nullptr) << places.knobParameter;
    const float initial = parameter->getDefaultValue();
    for (const bool withKeys : { false, true })
    {
        SCOPED_TRACE (withKeys ? "with the keys" : "with a press");
        ASSERT_TRUE (window->drag (places.knob, places.knob.translated (0, -60)));
        ASSERT_TRUE (waitFor ([&] { return std::abs (parameter->getValue() - initial) > 0.02f; }))
            << "the drag did not move the knob";

        pressAt (onScreen (places.knob), 3);
        ASSERT_TRUE (waitFor ([] { return popupWindows().size() == 1; })) << "the knob's menu did not open";
        const auto menu = popupWindows().back();
        if (withKeys)
        {
            for (const auto* key : { "Down", "Down", "Return" })
                ASSERT_TRUE (window->pressKey (key));
        }
        else
        {
            // Its items: "Edit modulator", "Reset value", "Clear modulation (depth 0)".
            const juce::Point<int> reset { menu.getCentreX(), menu.getCentreY() };
            movePointer (reset);
            vorlhost::pumpMessages (150);
            pressAt (reset);
        }

        EXPECT_TRUE (waitFor ([&] { return std::abs (parameter->getValue() - initial) < 1.0e-3f; }))
            << "the value is " << parameter->getValue() << ", its default " << initial;
        EXPECT_TRUE (waitFor ([] { return popupWindows().empty(); }));
        EXPECT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "the host did not get the keyboard back";
        window->pressKey ("Escape"); // closes the menu if it stayed open
    }
}

// In the open preset menu: Down to "Factory", Right into its sub-menu, Down twice and Return load
// the third program; Escape closes the menu. The host has the keyboard again afterwards.
TEST_F (Menus, AnOpenMenuTakesItsKeys)
{
    ASSERT_GE (places.factory.size(), 4);
    pressAt (onScreen (places.presetName));
    ASSERT_TRUE (waitFor ([] { return popupWindows().size() == 1; })) << "the preset menu did not open";
    for (const auto* key : { "Down", "Right", "Down", "Down", "Return" })
    {
        ASSERT_TRUE (window->pressKey (key));
        vorlhost::pumpMessages (100);
    }
    EXPECT_TRUE (waitFor ([&] { return presetName (*plugin) == places.factory[2]; }))
        << "the program is " << presetName (*plugin) << "; the host received: " << window->getKeysReceivedByHost();
    EXPECT_TRUE (waitFor ([] { return popupWindows().empty(); }));

    pressAt (onScreen (places.presetName));
    ASSERT_TRUE (waitFor ([] { return popupWindows().size() == 1; })) << "the preset menu did not open again";
    ASSERT_TRUE (window->pressKey ("Escape"));
    EXPECT_TRUE (waitFor ([] { return popupWindows().empty(); })) << "Escape did not close the menu";
    EXPECT_EQ (presetName (*plugin), places.factory[2]);

    EXPECT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "the host did not get the keyboard back";
    const auto keys = window->getKeysReceivedByHost();
    ASSERT_TRUE (window->pressKey ("k"));
    waitFor ([&] { return window->getKeysReceivedByHost() != keys; }, 1000);
    EXPECT_TRUE (window->getKeysReceivedByHost().endsWith ("K")) << "the host received: " << window->getKeysReceivedByHost();
}

} // namespace
