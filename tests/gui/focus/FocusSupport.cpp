// JUCE's X11 declarations come with its header when this is defined first: the looks at the
// server below use the host's own JUCE connection and loaded Xlib.
// (GoogleTest first: Xlib's macros, None among them, would clash with its names.)
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "FocusSupport.h"

#include "product/editor/ModKnob.h"

namespace focustest
{
namespace
{
// Searches depth first, a parent before its children, for the first visible component whose
// "vxHelpName" property equals the title. An invisible match is passed over, but its children are
// still searched. Returns null when nothing matches.
juce::Component* findByHelp (juce::Component& root, const juce::String& title)
{
    for (auto* child : root.getChildren())
    {
        if (child->isVisible() && child->getProperties()["vxHelpName"].toString() == title)
            return child;
        if (auto* found = findByHelp (*child, title))
            return found;
    }
    return nullptr;
}

// Uses the same depth-first order as findByHelp, returning the first visible component that
// dynamic_casts to Type.
template <typename Type>
Type* findFirst (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* c = dynamic_cast<Type*> (child); c != nullptr && c->isVisible())
            return c;
        if (auto* found = findFirst<Type> (*child))
            return found;
    }
    return nullptr;
}

// getLocalArea maps c's bounds into the editor's coordinates, so the centre is relative to the
// editor's top-left however deeply c is nested.
juce::Point<int> centreIn (juce::Component& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds()).getCentre();
}
} // namespace

// The processor and editor here are local and destroyed on return; only the measured points and
// names outlive them. When the editor is no EditorBase, only the factory names are filled and
// controls stays empty.
Places findPlaces()
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    Places places;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        places.factory.add (processor.getProgramName (i));
    auto* base = dynamic_cast<tessary::EditorBase*> (editor.get());
    if (base == nullptr)
        return places;
    places.amount = centreIn (*editor, base->getRandomBar().getAmountLabel());
    places.presetName = centreIn (*editor, base->getPresetBar().getNameButton());
    if (auto* knob = findFirst<halvane::ModKnob> (*editor))
    {
        places.knob = centreIn (*editor, *knob);
        places.knobParameter = knob->getBaseParameter().getName (100);
    }
    // This order fixes the indices that tests rely on: controls[1] is "Vary rate" only when all
    // three are found, since a missing title shifts the later entries down.
    for (const auto* title : { "Mix", "Vary rate", "Undo" })
        if (auto* c = findByHelp (*editor, title))
            places.controls.emplace_back (title, centreIn (*editor, *c));
    return places;
}

// Unwraps two layers: the host's bytes hold XML whose IComponent text is base64; the decoded bytes
// hold the plug-in's XML. A failure at any step gives an empty string.
juce::String hostedStateAttribute (juce::AudioPluginInstance& instance, const char* name)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock state;
    if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? xml->getStringAttribute (name) : juce::String();
}

// Compares names cut to 100 characters; with duplicate names the first in the host's order wins.
juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

std::vector<juce::Rectangle<int>> popupWindows()
{
    std::vector<juce::Rectangle<int>> result;
    // Without creating: when JUCE has no X connection yet, the list is empty rather than a
    // connection being opened.
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return result;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists the root's children bottom to top, which is why callers take back() as the
    // topmost popup.
    if (x->xQueryTree (display, x->xDefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return result;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a {};
        // A child whose attributes cannot be read is skipped. Windows of 8 pixels or less in
        // either direction do not count.
        if (x->xGetWindowAttributes (display, children[i], &a) != 0 && a.override_redirect && a.map_state == IsViewable
            && a.width > 8 && a.height > 8)
            result.emplace_back (a.x, a.y, a.width, a.height);
    }
    if (children != nullptr)
        x->xFree (children);
    return result;
}

// Does nothing when there is no screen. The 60 ms pumps let the motion be handled before the press
// and the release after it.
void pressAt (juce::Point<int> screenPosition, int button, int holdMilliseconds)
{
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    if (screen == nullptr)
        return;
    screen->movePointer (screenPosition);
    vorlhost::pumpMessages (60);
    screen->setButton (button, true);
    vorlhost::pumpMessages (holdMilliseconds);
    screen->setButton (button, false);
    vorlhost::pumpMessages (60);
}

void EditorInHost::SetUp()
{
    juce::String error;
    if (vorlhost::XScreen::get (error) == nullptr)
        GTEST_SKIP() << error;
    if (! vorlhost::XScreen::get (error)->hasPointerControl())
        GTEST_SKIP() << "the display has no XTEST extension";

    // Places are measured before the plug-in loads. Tests index controls[1], so all three controls
    // must be found.
    places = findPlaces();
    ASSERT_EQ (places.controls.size(), 3u);
    plugin = vorltest::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    window = vorlhost::EditorWindow::open (plugin->getInstance(), { 60, 60 }, error);
    ASSERT_NE (window, nullptr) << error;
    // Gives the window time to map before it is asked to take the focus.
    vorlhost::pumpMessages (300);
    window->focusHostWindow();
    ASSERT_TRUE (waitFor ([this] { return window->hostHoldsFocus(); })) << "the host's window did not take the focus";
}

void EditorInHost::TearDown()
{
    // The window was opened on the plug-in's instance, so it goes first.
    window.reset();
    plugin.reset();
}

juce::Point<int> EditorInHost::onScreen (juce::Point<int> editorPosition) const
{
    // Takes a point in editor coordinates, as Places holds them, to screen coordinates.
    return window->getEditor().localPointToGlobal (editorPosition);
}

} // namespace focustest
