#pragma once

// The kit gallery: every section is a picture of one group of the kit's drawing, painted at a
// given scale into an image of its own. A section registers itself from its own file:
//
//   VORL_GALLERY_SECTION (knobs, 900, 600)
//   {
//       // g: juce::Graphics already scaled, so draw in design units; scale: the scale factor
//   }
//
// and `vorl-gallery` renders it to <output>/<name>@<scale>x.png.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vx::layout
{
struct Result;
}

namespace vorlgallery
{

struct Section
{
    juce::String name;
    int width = 0, height = 0; // design units
    std::function<void (juce::Graphics& g, float scale)> paint;
};

std::vector<Section>& sections();

struct Registrar
{
    Registrar (const char* name, int width, int height, std::function<void (juce::Graphics&, float)> paint)
    {
        sections().push_back ({ name, width, height, std::move (paint) });
    }
};

// Paints a component and its children into g with the component's top-left corner at `origin`
// (in g's coordinates); the state of g is as before afterwards.
void paintComponentAt (juce::Graphics& g, juce::Component& component, juce::Point<int> origin);

// The product editor's layout, solved once.
const vx::layout::Result& productLayout();

} // namespace vorlgallery

#define VORL_GALLERY_SECTION(name, width, height)                                                 \
    static void vorlGallery_##name (juce::Graphics& g, float scale);                              \
    static vorlgallery::Registrar vorlGalleryRegistrar_##name (#name, width, height, vorlGallery_##name); \
    static void vorlGallery_##name ([[maybe_unused]] juce::Graphics& g, [[maybe_unused]] float scale)
