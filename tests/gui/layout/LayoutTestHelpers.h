/*
 * Helpers for layout tests that build Items and compare rectangles within a tolerance. They return
 * gtest AssertionResults, so a failure prints both the actual box and the expected one. hasCell
 * looks a cell up by name in a Result and adds describe's dump of the whole layout to every
 * failure. sameBox checks a bare rectangle and adds no dump.
 */
#pragma once

#include "kit/layout/Layout.h"

#include <gtest/gtest.h>

namespace layouttest
{

using namespace vx::layout;

// Unset arguments give span 1, role 0, an empty caption and no knob alignment.
inline Item item (juce::String id, int span = 1, int role = 0, juce::String caption = {}, bool knobAligned = false)
{
    Item i;
    i.id = std::move (id);
    i.span = span;
    i.role = role;
    i.caption = std::move (caption);
    i.knobAligned = knobAligned;
    return i;
}

struct Box
{
    float x, y, w, h;
};

// Checks a named cell's rectangle; the message names the cell and dumps the layout.
inline ::testing::AssertionResult hasCell (const Result& r, const juce::String& name, Box b, float tolerance = 0.001f)
{
    // A missing name yields a failure instead of dereferencing null.
    const auto* cell = r.findCell (name);
    if (cell == nullptr)
        return ::testing::AssertionFailure() << "no cell " << name << "\n" << describe (r);

    // Each of the four values is checked on its own: with the default 0.001, x 10.0005 against 10
    // passes, 10.002 fails.
    const bool same = std::abs (cell->x - b.x) <= tolerance && std::abs (cell->y - b.y) <= tolerance
                      && std::abs (cell->width - b.w) <= tolerance && std::abs (cell->height - b.h) <= tolerance;
    if (same)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "cell " << name << " is (" << cell->x << ", " << cell->y << ", "
                                         << cell->width << ", " << cell->height << "), expected (" << b.x << ", "
                                         << b.y << ", " << b.w << ", " << b.h << ")\n"
                                         << describe (r);
}

inline ::testing::AssertionResult sameBox (juce::Rectangle<float> r, Box b, float tolerance = 0.001f)
{
    const bool same = std::abs (r.getX() - b.x) <= tolerance && std::abs (r.getY() - b.y) <= tolerance
                      && std::abs (r.getWidth() - b.w) <= tolerance && std::abs (r.getHeight() - b.h) <= tolerance;
    if (same)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << ", "
                                         << r.getHeight() << "), expected (" << b.x << ", " << b.y << ", " << b.w
                                         << ", " << b.h << ")";
}

} // namespace layouttest
