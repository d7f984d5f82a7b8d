#pragma once

// `vorl-host snapshot`: opens the plug-in's editor in a window, sizes it to a scale of its
// design size through the host's resize calls, optionally renders audio through a program first
// (with the editor open, so meters and views move), and writes what the screen shows of it to a
// PNG file.

#include <juce_core/juce_core.h>

namespace vorlhost
{

extern const char* const snapshotUsageText;

// Run before JUCE starts: connects to the display and creates the window-manager atoms a bare
// virtual display lacks. Returns false (with a reason) when there is no display.
bool prepareSnapshotDisplay (juce::String& error);

// args: everything after "snapshot". Exit status 0, 1 (failure) or 2 (bad command line).
int runSnapshot (const juce::StringArray& args);

} // namespace vorlhost
