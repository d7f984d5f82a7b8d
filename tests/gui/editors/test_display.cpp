// Before any test opens a window: the window-manager atoms JUCE 7.0.5 expects exist on the
// display (a virtual display without a window manager lacks them, and JUCE's first window then
// dies with BadAtom). Runs at static initialisation, before JUCE opens the display.

#include "testhost/XScreen.h"

namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        juce::String error;
        if (auto* screen = vorlhost::XScreen::get (error))
            screen->internWindowManagerAtoms();
    }
} windowManagerAtoms;
} // namespace
