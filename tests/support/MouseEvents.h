#pragma once

// A mouse event from the main mouse source, as a component's own handlers get it when the
// pointer acts on that component, stamped now.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorltest
{

inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys modifiers, juce::Point<float> downPosition,
                                        int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                             clicks, dragged);
}

} // namespace vorltest
