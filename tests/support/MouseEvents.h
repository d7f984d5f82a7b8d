#pragma once

// Mouse events delivered to a component through its window's peer, the path the windowing
// system's events take: JUCE itself then counts clicks, detects drags, sends enter and exit, and
// calls the component's handlers in its real order (a double click is down, up, down, up and then
// mouseDoubleClick, from inside the second mouse-up).

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorltest
{

// One clock for every event the tests send, so that the shared mouse source never sees time go
// backwards and clicks of two tests (or two windows) never count as one multiple click.
inline juce::int64 nextMouseEventTime (juce::int64 step = 20)
{
    static juce::int64 last = juce::Time::currentTimeMillis();
    last += step;
    return last;
}

// Sends one mouse event to a peer, with the keyboard modifiers of the mouse event taken from
// the global state as a key event would have left it (restored afterwards).
inline void sendPeerMouseEvent (juce::ComponentPeer& peer, juce::Point<float> positionInPeer,
                                juce::ModifierKeys buttons, juce::ModifierKeys keys)
{
    const auto before = juce::ModifierKeys::currentModifiers;
    const auto mods = keys.withoutMouseButtons().withFlags (buttons.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers);
    juce::ModifierKeys::currentModifiers = mods;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInPeer, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           nextMouseEventTime());
    juce::ModifierKeys::currentModifiers = before;
}

// Lifts every button of the main mouse source, through a scratch window of its own. Needed after
// a component was destroyed while a button was down on it: the source would otherwise go on
// treating the next test's mouse-down as a drag.
inline void releaseMouseButtons()
{
    if (! juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers().isAnyMouseButtonDown())
        return;

    juce::Component scratch;
    scratch.setBounds (0, 0, 8, 8);
    scratch.addToDesktop (0);
    scratch.setVisible (true);
    if (auto* peer = scratch.getPeer())
        sendPeerMouseEvent (*peer, { 2.0f, 2.0f }, {}, {});
    scratch.removeFromDesktop();
}

//==============================================================================
// The mouse acting on one component, in that component's coordinates. Its top-level component
// is put on the desktop when it is not there yet (and taken off again at the end).
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& targetIn) : target (&targetIn), top (targetIn.getTopLevelComponent())
    {
        if (top->getPeer() == nullptr)
        {
            top->addToDesktop (0);
            ownsWindow = true;
        }
        top->setVisible (true);
        nextMouseEventTime (2000);
    }

    ~PeerMouse()
    {
        releaseMouseButtons();
        if (ownsWindow && top != nullptr)
            top->removeFromDesktop();
    }

    bool isValid() const { return top != nullptr && top->getPeer() != nullptr; }

    // Keyboard modifiers held during the following events (shift, alt...).
    juce::ModifierKeys keys;

    void move (juce::Point<float> p) { send (p, {}); }
    void down (juce::Point<float> p, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        held = button;
        send (p, held);
    }
    void drag (juce::Point<float> p) { send (p, held); }
    void up (juce::Point<float> p)
    {
        held = {};
        send (p, {});
    }

    // What JUCE's X handler does with a real press before it hands the press on: the window comes
    // to the front and takes the X input focus, and JUCE counts the process as the active one from
    // then on. A popup menu closes itself at its first mouse event (it sees the very press that
    // opened it) when the process is not the active one and the menu took more than 10 ms to
    // build, so a press that opens a menu needs this first.
    void takeFocusAsAPressDoes()
    {
        if (auto* peer = getPeer())
            peer->toFront (true);
    }

    void click (juce::Point<float> p, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        down (p, button);
        up (p);
    }

    // Two clicks in quick succession: JUCE calls mouseDoubleClick from the second mouse-up.
    void doubleClick (juce::Point<float> p)
    {
        pause();
        click (p);
        click (p);
    }

    void wheel (juce::Point<float> p, float deltaY)
    {
        move (p);
        if (auto* peer = getPeer())
        {
            const auto before = juce::ModifierKeys::currentModifiers;
            juce::ModifierKeys::currentModifiers = keys.withoutMouseButtons();
            juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, toPeer (p), nextMouseEventTime(), details);
            juce::ModifierKeys::currentModifiers = before;
        }
    }

    // Lets enough time pass that the next click starts a new click count.
    void pause() { nextMouseEventTime (2000); }

private:
    juce::ComponentPeer* getPeer() const { return top != nullptr ? top->getPeer() : nullptr; }

    juce::Point<float> toPeer (juce::Point<float> p) const
    {
        return target != nullptr ? top->getLocalPoint (target.getComponent(), p) : p;
    }

    void send (juce::Point<float> p, juce::ModifierKeys buttons)
    {
        if (auto* peer = getPeer())
            sendPeerMouseEvent (*peer, toPeer (p), buttons, keys);
    }

    juce::Component::SafePointer<juce::Component> target, top;
    bool ownsWindow = false;
    juce::ModifierKeys held;
};

} // namespace vorltest
