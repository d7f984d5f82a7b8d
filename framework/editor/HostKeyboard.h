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

// What an editor's windows remember of the keyboard between looks: whether they keep it for a
// menu, and, once the menu has closed, how far handing it back to the host has come. One per
// editor, kept by it; it lets go of the X window it made for the hand-back when it goes.
class HandBack
{
public:
    HandBack() = default;
    ~HandBack();

    // Whether the keyboard is kept for a menu or still being given back after one: releaseToHost
    // wants calling again every 50 ms or so meanwhile.
    bool isActive() const noexcept { return phase != Phase::idle; }

private:
    friend struct HandBackSteps;
    enum class Phase
    {
        idle,
        keptForMenu,
        following, // the window manager answers: the hand-back follows what it has done
        counting   // no window manager to follow: the focus is looked at a number of times
    };
    Phase phase = Phase::idle;
    int looks = 0;
    // The host's top-level window, and the window whose frame extents the window manager was
    // last asked for (0 when no question is open), on that X display.
    unsigned long host = 0, question = 0;
    void* display = nullptr;
    // Whether the focus was given to the host after that question was asked.
    bool handedSinceQuestion = false;

    JUCE_DECLARE_NON_COPYABLE (HandBack)
};

// Gives the X input focus to the host's top-level window when the component's window (or a
// window that JUCE opened for it, such as a popup menu) holds it, and stops the component's
// window asking for key events, so that they go to the host's windows around it. While a popup
// menu is showing, the keyboard stays with (or comes to) the editor's windows instead: the menu
// takes its keys, and JUCE would close it on losing the focus. Call this again once the menu has
// closed, and then every 50 ms or so while the hand-back is active: a window manager may take
// the focus of a closed menu to a window of its own after the host got it, as late as a loaded
// machine lets it, so the host is given the keyboard again until the window manager is seen to
// have caught up with it (see HostKeyboard.cpp), or it shows that the user went to another
// window, or claimForEditor is called.
void releaseToHost (juce::Component& component, HandBack& handBack);

// Lets the component's window ask for key events again and moves the X input focus into it; ends
// a hand-back.
void claimForEditor (juce::Component& component, HandBack& handBack);

// Whether the window is one that JUCE opened beside the editor's for it and that takes clicks: a
// popup menu (or a call-out box), not a tooltip. Any platform.
bool isMenu (const juce::ComponentPeer* peer);
// Whether such a window is showing.
bool isMenuShowing();

} // namespace tessary::hostkeyboard
