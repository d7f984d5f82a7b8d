#pragma once

// Work that only a shown window needs: frame ticks, polls and refreshes. A host may keep an
// editor alive while its window is not shown (closed by the user but only hidden, minimised, or
// its host window unmapped); its components then stop every timer and frame callback of theirs,
// and start them again, catching up, once the window is shown again. The window (the editor)
// finds out and tells them (tellWindowShown). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

// A component (or the editor itself) with periodic work that stops while its window is hidden.
class PausesWhileHidden
{
public:
    virtual ~PausesWhileHidden() = default;
    // false: stop every timer and frame callback; true: start them again and catch up. Called
    // only when the window's state changes.
    virtual void windowShownChanged (bool shown) = 0;
};

// Calls windowShownChanged on root and on every descendant that is a PausesWhileHidden.
void tellWindowShown (juce::Component& root, bool shown);

// Whether the component's window shows it: the component is showing (visible up to a window that
// is not minimised) and that window is viewable on the display (on X11 an embedded window is not
// while its host's window is unmapped). True for a component that is on no window.
bool isShownOnWindow (juce::Component& component);

} // namespace vx
