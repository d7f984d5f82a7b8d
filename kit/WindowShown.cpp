// JUCE's X11 declarations (its loaded Xlib symbols and its display) come with its own header
// when this is defined first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowShown.h"

namespace vx
{

void tellWindowShown (juce::Component& root, bool shown)
{
    if (auto* pauses = dynamic_cast<PausesWhileHidden*> (&root))
        pauses->windowShownChanged (shown);
    // (A callback may add or remove children: each is looked up again.)
    for (int i = 0; i < root.getNumChildComponents(); ++i)
        if (auto* child = root.getChildComponent (i))
            tellWindowShown (*child, shown);
}

namespace
{
// Whether the native window is viewable: mapped, and every window above it too.
bool isViewable (juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = (::Window) peer.getNativeHandle();
    if (system == nullptr || system->getDisplay() == nullptr || window == 0)
        return true;

    // Our own window, which lives as long as its peer.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (system->getDisplay(), window, &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
   #else
    juce::ignoreUnused (peer);
    return true;
   #endif
}
} // namespace

bool isShownOnWindow (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return true;
    return component.isShowing() && isViewable (*peer);
}

} // namespace vx
