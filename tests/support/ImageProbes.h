#pragma once

// Pictures of components and comparisons of them, for the suites that read what is drawn.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace vorltest
{

// Paints a component (with its children) into a software image of its size: transparent where
// nothing is drawn, or black for an RGB image.
inline juce::Image render (juce::Component& c, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Pixels of two pictures that differ clearly (by more than 24 in red, green and blue summed),
// over the area both cover.
inline int countDifferences (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 24)
                ++count;
        }
    return count;
}

} // namespace vorltest
