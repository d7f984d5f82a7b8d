/*
 * Opens a hosted plug-in's editor in a borderless top-level window and then acts on it from
 * outside, the way a user would. open() creates the editor through the instance and wraps it in a
 * Frame that resizes itself whenever the editor does. Pointer, key and screen reads go through the
 * shared XScreen, and each action then pumps the message loop for a while so the editor reacts
 * before the next step. The Frame also records the keys that reach the host's own window, so tests
 * can compare them with where the X focus lies.
 */
#include "testhost/EditorHost.h"

#include "testhost/TestHost.h"
#include "testhost/XScreen.h"

namespace vorlhost
{

// The top-level window around the host-side editor; it follows the editor's size. The editor,
// a member, goes before the window's base class takes the window off the desktop.
struct EditorWindow::Frame : public juce::Component,
                             private juce::ComponentListener
{
    // The Frame owns the editor through its unique_ptr and starts at the editor's size, so the
    // window fits it from the first paint.
    explicit Frame (juce::AudioProcessorEditor* e) : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        setSize (editor->getWidth(), editor->getHeight());
    }

    // The listener is removed here, while the editor is still alive, before the member that owns
    // it is destroyed.
    ~Frame() override { editor->removeComponentListener (this); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Returns true so every key that reaches the host window is consumed and appended,
    // space-separated, for getKeysReceivedByHost.
    bool keyPressed (const juce::KeyPress& key) override
    {
        keysReceived << key.getTextDescription() << " ";
        return true;
    }

    // Only a resize of the editor itself is followed; moves, and changes to other components, are
    // ignored.
    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        if (wasResized && &c == editor.get())
            setSize (editor->getWidth(), editor->getHeight());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::String keysReceived;
};

// The display is checked first and the editor only after that. The window is placed, added and
// shown, and 100 ms of messages run so it is mapped before the caller uses it.
std::unique_ptr<EditorWindow> EditorWindow::open (juce::AudioPluginInstance& instance, juce::Point<int> position,
                                                  juce::String& error)
{
    auto* screen = XScreen::get (error);
    if (screen == nullptr)
        return nullptr;

    if (! instance.hasEditor())
    {
        error = "the plug-in has no editor";
        return nullptr;
    }

    auto* editor = instance.createEditorIfNeeded();
    if (editor == nullptr)
    {
        error = "the plug-in did not create an editor";
        return nullptr;
    }

    std::unique_ptr<EditorWindow> window (new EditorWindow (*screen));
    window->frame = std::make_unique<Frame> (editor);
    window->frame->setTopLeftPosition (position);
    window->frame->addToDesktop (0);
    window->frame->setVisible (true);
    pumpMessages (100);
    return window;
}

EditorWindow::EditorWindow (XScreen& s) : screen (s) {}

EditorWindow::~EditorWindow() = default;

juce::AudioProcessorEditor& EditorWindow::getEditor() noexcept
{
    return *frame->editor;
}

juce::Rectangle<int> EditorWindow::getBounds() const
{
    return frame->editor->getLocalBounds();
}

juce::Rectangle<int> EditorWindow::getScreenBounds() const
{
    return frame->editor->getScreenBounds();
}

juce::Rectangle<int> EditorWindow::getScreenArea() const
{
    return screen.getScreenArea();
}

juce::Rectangle<int> EditorWindow::resizeTo (int width, int height)
{
    // The returned bounds are whatever size the editor ends up at after 30 ms of messages, which
    // can differ from the size asked for.
    frame->editor->setSize (width, height);
    pumpMessages (30);
    return getBounds();
}

juce::Image EditorWindow::snapshot (int settleMilliseconds)
{
    pumpMessages (settleMilliseconds);
    const auto area = getScreenBounds();
    // A region that is not wholly on the screen cannot be read, so an invalid image is returned
    // for it.
    if (! screen.getScreenArea().contains (area))
        return {};
    return screen.grab (area);
}

bool EditorWindow::moveMouse (juce::Point<int> p)
{
    // Editor-local coordinates are converted to global screen coordinates, since the pointer moves
    // in screen space.
    if (! screen.movePointer (frame->editor->localPointToGlobal (p)))
        return false;
    pumpMessages (20);
    return true;
}

bool EditorWindow::mouseButton (bool down)
{
    if (! screen.setButton (1, down))
        return false;
    pumpMessages (30);
    return true;
}

bool EditorWindow::drag (juce::Point<int> from, juce::Point<int> to, int steps)
{
    if (! moveMouse (from) || ! mouseButton (true))
        return false;
    // Each intermediate point comes from integer interpolation. For example, from (0, 0) to (100,
    // 50) in 10 steps gives (10, 5), (20, 10) and so on, ending exactly at `to`.
    for (int i = 1; i <= steps; ++i)
        moveMouse (from + (to - from) * i / steps);
    return mouseButton (false);
}

bool EditorWindow::click (juce::Point<int> p, int count)
{
    if (! moveMouse (p))
        return false;
    for (int i = 0; i < count; ++i)
    {
        screen.setButton (1, true);
        juce::Thread::sleep (15);
        screen.setButton (1, false);
        pumpMessages (i + 1 < count ? 30 : 60);
    }
    return true;
}

void EditorWindow::focusHostWindow()
{
    // The frame must accept focus before it is brought to the front and made to grab it; each step
    // gets messages so the window manager settles.
    frame->setWantsKeyboardFocus (true);
    frame->toFront (true);
    pumpMessages (60);
    frame->grabKeyboardFocus();
    pumpMessages (60);
}

bool EditorWindow::pressKey (const char* keysymName)
{
    if (! screen.pressKey (keysymName))
        return false;
    pumpMessages (60);
    return true;
}

juce::String EditorWindow::getKeysReceivedByHost() const
{
    return frame->keysReceived.trim();
}

unsigned long EditorWindow::getHostWindow() const
{
    auto* peer = frame->getPeer();
    // The peer's native handle read as an integer X window id, or 0 while the frame has no peer.
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

bool EditorWindow::hostHoldsFocus()
{
    const auto host = getHostWindow();
    const auto focus = screen.getFocusWindow();
    // The focus counts as the host's when it is on the host window itself, or on a direct child of
    // it that has no children of its own.
    return host != 0 && (focus == host || (screen.getParent (focus) == host && screen.countChildren (focus) == 0));
}

} // namespace vorlhost
