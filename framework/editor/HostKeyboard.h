#pragma once

// The X keyboard focus of an editor that a host embeds in a window of its own (Linux).
//
// JUCE's window takes the X input focus on every mouse press (its peer brings itself to the
// front), and it asks for key events on its window, so with the pointer over the editor a key
// press reaches the plug-in even while the host's window holds the focus. A host's shortcuts
// (Space, Ctrl+S) then stop working after any click in the editor. These functions hand the
// keyboard to the host while nothing of the editor needs it and take it back for a text entry.
//
// Both keep the errors of the plug-in's own X connection from the host (XErrorGuard.h), and both
// do nothing else for a window that is not embedded (a top-level window of its own, as in a
// stand-alone test) and on other platforms. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessary::hostkeyboard
{

// Gives the X input focus to the host's top-level window when the component's window (or a
// window that JUCE opened for it, such as a popup menu) holds it, and stops the component's
// window asking for key events, so that they go to the host's windows around it. While a popup
// menu is showing, the keyboard stays with (or comes to) the editor's windows instead: the menu
// takes its keys, and JUCE would close it on losing the focus; call this again once it has closed,
// and then every 50 ms or so while handingBack says so.
void releaseToHost (juce::Component& component);

// Whether the keyboard that the component's windows kept for a menu is still being given back: a
// window manager may take the focus of a closed menu to a window of its own after the host got
// it, so releaseToHost looks again for a while.
bool isHandingBack (juce::Component& component);

// Lets the component's window ask for key events again and moves the X input focus into it.
void claimForEditor (juce::Component& component);

// Whether the window is one that JUCE opened beside the editor's for it and that takes clicks: a
// popup menu (or a call-out box), not a tooltip. Any platform.
bool isMenu (const juce::ComponentPeer* peer);
// Whether such a window is showing.
bool isMenuShowing();

} // namespace tessary::hostkeyboard
