#include "Theme.h"

#include <cwctype>

#include "VorlAssets.h" // generated from assets/ (cmake/VorlAssets.cmake)

namespace vx
{

//==============================================================================
juce::Colour accentColour (int index)
{
    static const std::array<juce::Colour, 6> palette { colours::lavender, colours::teal, colours::sage,
                                                       colours::amber,    colours::rose, colours::sand };
    return palette[(size_t) (((index % 6) + 6) % 6)];
}

juce::String displayCase (const juce::String& text)
{
    if (text.isEmpty() || text != text.toUpperCase())
        return text;

    static const juce::StringArray acronyms { "lfo", "lp", "hp", "bp", "fx", "daw", "bpm", "adsr" };

    // Split at single spaces, keeping empty tokens, so runs of spaces survive the round trip.
    juce::StringArray tokens;
    tokens.addTokens (text.toLowerCase(), " ", {});
    if (tokens.isEmpty())
        return text;

    for (auto& token : tokens)
    {
        if (token.isEmpty() || ! std::iswalpha ((wint_t) token[0]))
            continue;

        if (acronyms.contains (token))
            token = token.toUpperCase();
        else
            token = token.substring (0, 1).toUpperCase() + token.substring (1);
    }

    return tokens.joinIntoString (" ");
}

bool isOnDark (const juce::Component* c)
{
    if (c == nullptr)
        return false;

    static const juce::Identifier onDarkKey ("vxOnDark");
    static const juce::Identifier darkTopKey ("vxDarkTop");

    int y = 0;
    for (auto* current = c; current != nullptr; current = current->getParentComponent())
    {
        const auto& props = current->getProperties();

        if (const auto* onDark = props.getVarPointer (onDarkKey))
            return (bool) *onDark;

        if (current != c)
            if (const auto* darkTop = props.getVarPointer (darkTopKey))
                return y + c->getHeight() <= (int) *darkTop + 1;

        y += current->getY();
    }

    return false;
}

void markOnDark (juce::Component& c)
{
    c.getProperties().set ("vxOnDark", true);
    c.repaint();
}

//==============================================================================
namespace
{
    juce::Typeface::Ptr loadTypeface (const void* data, int size)
    {
        if (data == nullptr || size <= 0)
            return {};
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

#define VORL_TYPEFACE(symbol) loadTypeface (VorlAssets::symbol, VorlAssets::symbol##Size)
} // namespace

juce::Typeface::Ptr archivoRegularTypeface()
{
    static const juce::Typeface::Ptr typeface = VORL_TYPEFACE (ArchivoRegular_ttf);
    return typeface;
}

juce::Typeface::Ptr archivoMediumTypeface()
{
    static const juce::Typeface::Ptr typeface = VORL_TYPEFACE (ArchivoMedium_ttf);
    return typeface;
}

juce::Typeface::Ptr archivoItalicTypeface()
{
    static const juce::Typeface::Ptr typeface = VORL_TYPEFACE (ArchivoItalic_ttf);
    return typeface;
}

juce::Typeface::Ptr archivoExpandedTypeface()
{
    static const juce::Typeface::Ptr typeface = VORL_TYPEFACE (ArchivoExpandedSemiBold_ttf);
    return typeface;
}

juce::Typeface::Ptr monoRegularTypeface()
{
    static const juce::Typeface::Ptr typeface = VORL_TYPEFACE (JetBrainsMonoRegular_ttf);
    return typeface;
}

juce::Typeface::Ptr monoMediumTypeface()
{
    static const juce::Typeface::Ptr typeface = VORL_TYPEFACE (JetBrainsMonoMedium_ttf);
    return typeface;
}

const std::array<juce::Typeface::Ptr, 4>& soraTypefaces()
{
    static const std::array<juce::Typeface::Ptr, 4> typefaces {
        VORL_TYPEFACE (SoraLight_ttf),
        VORL_TYPEFACE (SoraRegular_ttf),
        VORL_TYPEFACE (SoraMedium_ttf),
        VORL_TYPEFACE (SoraSemiBold_ttf),
    };
    return typefaces;
}

#undef VORL_TYPEFACE

//==============================================================================
juce::Font fontFromTypeface (juce::Typeface::Ptr typeface, float height, int styleFlags)
{
    if (typeface == nullptr)
        return juce::Font (height, styleFlags);

    return juce::Font (typeface).withHeight (height);
}

juce::Font archivoFont (float height, bool medium)
{
    return medium ? fontFromTypeface (archivoMediumTypeface(), height, juce::Font::bold)
                  : fontFromTypeface (archivoRegularTypeface(), height, juce::Font::plain);
}

juce::Font archivoItalicFont (float height)
{
    return fontFromTypeface (archivoItalicTypeface(), height, juce::Font::italic);
}

juce::Font archivoExpandedFont (float height)
{
    return fontFromTypeface (archivoExpandedTypeface(), height, juce::Font::bold);
}

juce::Font monoFont (float height, bool medium)
{
    return fontFromTypeface (medium ? monoMediumTypeface() : monoRegularTypeface(), height,
                             medium ? juce::Font::bold : juce::Font::plain);
}

juce::Font soraFont (float height, int weight)
{
    return fontFromTypeface (soraTypefaces()[(size_t) juce::jlimit (0, 3, weight)], height, juce::Font::plain);
}

juce::Font wordmarkFont (float height)
{
    return soraFont (0.74f * height, 0).withExtraKerningFactor (0.34f);
}

juce::Font sectionTitleFont (float height)
{
    return soraFont (0.86f * height, 3).withExtraKerningFactor (0.24f);
}

//==============================================================================
namespace assets
{
    EmbeddedBytes knobBodyPng()      { return { VorlAssets::knob_body_png, VorlAssets::knob_body_pngSize }; }
    EmbeddedBytes knobBodySmallPng() { return { VorlAssets::knob_body_small_png, VorlAssets::knob_body_small_pngSize }; }
    EmbeddedBytes backdropJpg()      { return { VorlAssets::backdrop_jpg, VorlAssets::backdrop_jpgSize }; }
} // namespace assets

} // namespace vx
