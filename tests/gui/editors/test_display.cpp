// The screen suites open their windows on the display of their own that scripts/xvfb-run.sh
// starts beside the shared one, where no other suite's window covers an editor being read.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

TEST (ScreenDisplay, TheSuiteRunsOnTheScreenDisplay)
{
    const char* screen = std::getenv ("VORL_SCREEN_DISPLAY");
    if (screen == nullptr || *screen == 0)
        GTEST_SKIP() << "no screen display (not run by scripts/xvfb-run.sh)";
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr);
    EXPECT_STREQ (std::getenv ("DISPLAY"), screen);
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}), juce::String (screen));
}
