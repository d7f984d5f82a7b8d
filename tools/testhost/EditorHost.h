#pragma once

// The test host's editor support: opens a hosted plug-in's editor the way a host does (JUCE's
// VST3 hosting creates it from the module's IPlugView and attaches it to a native window),
// resizes it through the host's own calls, reads what it shows from the screen and drives the
// pointer over it. Message thread only; needs an X display (scripts/xvfb-run.sh).

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vorlhost
{

class XScreen;

class EditorWindow
{
public:
    // Creates the instance's editor and shows it in a borderless top-level window whose top-left
    // corner lies at the given screen position. Null, with a reason, when the plug-in has no
    // editor or there is no display.
    static std::unique_ptr<EditorWindow> open (juce::AudioPluginInstance& instance, juce::Point<int> screenPosition,
                                               juce::String& error);

    // Closes the editor (the plug-in's view is removed and its editor deleted).
    ~EditorWindow();

    juce::AudioProcessorEditor& getEditor() noexcept;

    // The editor's size as the host sees it.
    juce::Rectangle<int> getBounds() const;
    juce::Rectangle<int> getScreenBounds() const;
    // The size of the screen the editor is shown on.
    juce::Rectangle<int> getScreenArea() const;

    // A host-driven resize: the host sizes its editor, the plug-in's view constrains the size and
    // the host takes the constrained size. Returns the size the editor has afterwards.
    juce::Rectangle<int> resizeTo (int width, int height);

    // Lets the plug-in draw (runs the message loop for a while), then reads the editor's area from
    // the screen. Invalid when the display cannot be read or the editor lies off the screen.
    juce::Image snapshot (int settleMilliseconds = 250);

    // Pointer input over the editor, in editor coordinates (false without XTEST).
    bool moveMouse (juce::Point<int> editorPosition);
    bool mouseButton (bool down);
    // Presses at `from`, moves in steps to `to` and releases.
    bool drag (juce::Point<int> from, juce::Point<int> to, int steps = 10);
    // One click, or two in quick succession, at an editor position.
    bool click (juce::Point<int> editorPosition, int count = 1);

    // The keyboard as the host's window meets it. The host's window takes the keyboard focus the
    // way a host's window does (brought to the front, its own component focused) and records the
    // keys it receives; the X windows are the host's top-level window and the plug-in's own.
    void focusHostWindow();
    bool pressKey (const char* keysymName);
    juce::String getKeysReceivedByHost() const;
    unsigned long getHostWindow() const;
    // Whether the X focus lies with the host's window: on it, or on the small window JUCE's
    // hosting keeps inside it for its keys (a child with no children; the plug-in's window lies
    // deeper, inside the host's embedding window).
    bool hostHoldsFocus();

private:
    explicit EditorWindow (XScreen&);

    XScreen& screen;
    struct Frame;
    std::unique_ptr<Frame> frame;
};

} // namespace vorlhost
