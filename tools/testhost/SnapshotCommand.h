#pragma once

// `vorl-host snapshot`: opens the plug-in's editor in a window, sizes it to a scale of its
// design size through the host's resize calls, optionally renders audio through it first (with
// the editor open, so meters and views move) and reads what the screen shows of it. The command
// line and the PNG file are vorl-host's.

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vorlhost
{

class HostedPlugin;

struct SnapshotOptions
{
    juce::File bundle, output;
    double scale = 1.0;            // of the editor's design size
    std::optional<double> seconds; // of noise rendered with the editor open
    std::optional<int> program;
};

struct EditorSnapshot
{
    juce::Rectangle<int> design, size; // the editor's design bounds and the size it took
    juce::Image image;
};

// Run before JUCE starts: connects to the display and creates the window-manager atoms a bare
// virtual display lacks. Returns false (with a reason) when there is no display.
bool prepareSnapshotDisplay (juce::String& error);

// Opens the plug-in's editor, sizes it to options.scale, renders options.seconds of noise with it
// open and reads it from the screen; the editor is closed again on return. Null, with a reason,
// when the editor does not open, the audio fails or the screen does not hold the editor.
std::optional<EditorSnapshot> snapshotEditor (HostedPlugin& plugin, const SnapshotOptions& options,
                                              juce::String& error);

} // namespace vorlhost
