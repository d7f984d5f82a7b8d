// Linked into the suites that read the screen and drive the pointer (one such process at a time).
// scripts/xvfb-run.sh gives them a display of their own, VORL_SCREEN_DISPLAY, so that windows of
// the suites running beside them never cover an editor being read nor catch the pointer. The
// switch happens before any static object or JUCE opens a display.

#include <cstdlib>

namespace
{
__attribute__ ((constructor (101))) void useTheScreenDisplay()
{
    if (const char* screen = std::getenv ("VORL_SCREEN_DISPLAY"); screen != nullptr && *screen != 0)
        setenv ("DISPLAY", screen, 1);
}
} // namespace
