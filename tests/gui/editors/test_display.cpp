// Before any test opens a window: the window-manager atoms JUCE 7.0.5 expects exist on the
// display (a virtual display without a window manager lacks them, and JUCE's first window then
// dies with BadAtom). Runs at static initialisation, before JUCE opens the display.

#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

// The screen suites open their windows on the display of their own that scripts/xvfb-run.sh
// starts beside the shared one, where no other suite's window covers an editor being read.
TEST (ScreenDisplay, TheSuiteRunsOnTheScreenDisplay)
{
    const char* screen = std::getenv ("VORL_SCREEN_DISPLAY");
    if (screen == nullptr || *screen == 0)
        GTEST_SKIP() << "no screen display (not run by scripts/xvfb-run.sh)";
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr);
    EXPECT_STREQ (std::getenv ("DISPLAY"), screen);
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}), juce::String (screen));
}
