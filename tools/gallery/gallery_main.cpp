// vorl-gallery: renders the kit's gallery sections to PNG files.
//   vorl-gallery [--scale S]... [--section NAME]... [--output DIR] [--list]

#include "Gallery.h"

#include <iostream>

namespace vorlgallery
{
// A function-local static, so the list is built on first use, whichever caller reaches it first.
std::vector<Section>& sections()
{
    static std::vector<Section> list;
    return list;
}

void paintComponentAt (juce::Graphics& g, juce::Component& component, juce::Point<int> origin)
{
    // Restores the origin and other graphics state on return, so the next paint is not shifted.
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (origin);
    component.paintEntireComponent (g, true);
}
} // namespace vorlgallery

int main (int argc, char** argv)
{
    // Sets up the GUI side of the framework for the program's lifetime, before any image, font or
    // component is made.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::Array<float> scales;
    juce::StringArray wanted;
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("out/gallery");
    bool list = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Guards argv[++i], so an option given last without its value falls through to the usage
        // message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--scale" && hasValue)        scales.add (juce::String (argv[++i]).getFloatValue());
        else if (arg == "--section" && hasValue) wanted.add (argv[++i]);
        else if (arg == "--output" && hasValue)  output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--list")                list = true;
        else
        {
            // Any unknown argument, or an option missing its value, ends the run with exit code 2.
            std::cerr << "usage: vorl-gallery [--scale S]... [--section NAME]... [--output DIR] [--list]\n";
            return 2;
        }
    }

    // With no --scale given, each section is rendered at 1x and 2x.
    if (scales.isEmpty())
        scales = { 1.0f, 2.0f };

    auto& all = vorlgallery::sections();
    // Sorted by name, so --list and the render order do not depend on how the sections were
    // registered.
    std::sort (all.begin(), all.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });

    if (list)
    {
        for (auto& s : all)
            std::cout << s.name << " (" << s.width << " x " << s.height << ")\n";
        return 0;
    }

    if (! output.createDirectory())
    {
        std::cerr << "cannot create " << output.getFullPathName() << "\n";
        return 1;
    }

    int written = 0;
    for (auto& section : all)
    {
        // An empty --section list means every section. A name that matches nothing renders nothing
        // and ends in the "no section rendered" error.
        if (! wanted.isEmpty() && ! wanted.contains (section.name))
            continue;

        for (auto scale : scales)
        {
            // Scales of zero or less are skipped; a --scale value that does not parse as a number
            // reads as 0.
            if (scale <= 0.0f)
                continue;
            juce::Image image (juce::Image::ARGB, juce::roundToInt (section.width * scale),
                               juce::roundToInt (section.height * scale), true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                // Every image is filled with an opaque dark background before the section paints.
                g.fillAll (juce::Colour (0xff0c0d10));
                // Sections draw in logical units through this transform; they also get the scale
                // for work in device pixels.
                g.addTransform (juce::AffineTransform::scale (scale));
                section.paint (g, scale);
            }
            auto file = output.getChildFile (section.name + "@" + juce::String (scale, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + "x.png");
            // Deleted first, because a file output stream writes onto the end of an existing file.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;
            if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
            std::cout << file.getFullPathName() << "\n";
            ++written;
        }
    }

    // A run that wrote no image counts as a failure, even if every argument was valid.
    if (written == 0)
    {
        std::cerr << "no section rendered\n";
        return 1;
    }
    return 0;
}
