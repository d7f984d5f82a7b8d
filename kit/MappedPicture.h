#pragma once

// Large pictures (a window's background, a view's still drawing, their stand-ins while the window
// is resized) in memory mappings of their own rather than in the process's heap. A plug-in's
// editor shares its process with the host: pictures of many megabytes, freed into the heap, stay
// with the allocator once its thresholds have grown with them, and a plug-in must not trim its
// host's heap. A mapping goes back to the system as soon as its picture is let go. While the
// size keeps changing, a picture of a new size takes over the mapping of the one it replaces when
// that holds it, so a drag through many sizes maps, and faults in, memory only when it grows.
// Small pictures stay in the heap. Message thread only.

#include <juce_graphics/juce_graphics.h>

namespace vx
{

// A picture of width x height in the format: in a mapping of its own when large, else an image
// of JUCE's software type. Cleared when asked (a new mapping is always clear).
juce::Image makePicture (juce::Image::PixelFormat format, int width, int height, bool clear);

// The same, reusing the mapping of `previous` when previous is a mapped picture held nowhere
// else whose mapping holds the new size without wasting more than half of it; previous is let go
// in any case (before a new mapping is made). A transient picture (a stand-in while the size
// keeps changing, let go once it settles) reuses any mapping that holds it, and a new one has
// room for twice the size.
juce::Image remakePicture (juce::Image& previous, juce::Image::PixelFormat format, int width, int height, bool clear,
                           bool transient = false);

// Whether the picture lies in a mapping of its own.
bool isMappedPicture (const juce::Image& picture);

// Pictures of at least this many bytes are mapped.
constexpr size_t mappedPictureBytes = 256u * 1024u;

} // namespace vx
