/*
 * Shared look helpers for the kit's editors. They include an accent palette picked by index and
 * title-casing for labels written all in capitals. A dark-background test reads component
 * properties up the parent chain. Embedded typefaces are loaded once into a SharedCache under a
 * critical section, and font builders fall back to JUCE's default font when the embedded data is
 * missing. Accessors return the embedded pictures' bytes.
 */
#include "Theme.h"

#include "HelpBar.h"
#include "SharedCache.h"

#include <cwctype>

#include "VorlAssets.h" // generated from assets/ (cmake/VorlAssets.cmake)

namespace vx
{

//==============================================================================
juce::Colour accentColour (int index)
{
    static const std::array<juce::Colour, 6> palette { colours::lavender, colours::teal, colours::sage,
                                                       colours::amber,    colours::rose, colours::sand };
    // The double modulo wraps negative indices too: −1 gives −1 % 6 = −1, then +6 = 5, then 5 % 6
    // = 5, the last colour.
    return palette[(size_t) (((index % 6) + 6) % 6)];
}

juce::String displayCase (const juce::String& text)
{
    // Only text with no lowercase letter is changed, so mixed-case labels pass through as written.
    if (text.isEmpty() || text != text.toUpperCase())
        return text;

    static const juce::StringArray acronyms { "lfo", "lp", "hp", "bp", "fx", "daw", "bpm", "adsr" };

    // Split at single spaces, keeping empty tokens, so runs of spaces survive the round trip.
    juce::StringArray tokens;
    // Empty tokens are kept, so "A␣␣B" splits into "a", "", "b" and joins back with both spaces.
    tokens.addTokens (text.toLowerCase(), " ", {});
    if (tokens.isEmpty())
        return text;

    for (auto& token : tokens)
    {
        // The text was lowercased above, so a token that starts with a non-letter stays lowercase:
        // "LFO RATE 2X" becomes "LFO Rate 2x".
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

    // After each step, y holds c's top in the coordinates of the next ancestor to be checked.
    int y = 0;
    for (auto* current = c; current != nullptr; current = current->getParentComponent())
    {
        const auto& properties = current->getProperties();

        // The nearest component carrying either property decides, and on one component onDark wins
        // over darkTop.
        if (const auto* onDark = properties.getVarPointer (props::onDark))
            return (bool) *onDark;

        if (current != c)
            if (const auto* darkTop = properties.getVarPointer (props::darkTop))
                return y + c->getHeight() <= (int) *darkTop + 1;

        y += current->getY();
    }

    return false;
}

void markOnDark (juce::Component& c)
{
    // The repaint makes c redraw at once in its on-dark form.
    c.getProperties().set (props::onDark, true);
    c.repaint();
}

//==============================================================================
namespace
{
    juce::Typeface::Ptr loadTypeface (const void* data, int size)
    {
        // Missing or empty data gives a null pointer, which fontFromTypeface turns into the
        // default font.
        if (data == nullptr || size <= 0)
            return {};
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    enum TypefaceSlot { archivoRegular, archivoMedium, archivoItalic, archivoExpanded, monoRegular, monoMedium, numSlots };

    // Each typeface is loaded on first use and kept (with the glyphs it loads) until JUCE shuts
    // down; text may be laid out on any thread.
    struct Typefaces
    {
        // Needed because text may be laid out on any thread; SharedCache guards only the holder's
        // creation and deletion.
        juce::CriticalSection lock;
        std::array<juce::Typeface::Ptr, numSlots> single;
        // Kept apart from the pointers, so a load that gave null is not tried again on every call.
        std::array<bool, numSlots> loaded {};
        std::array<juce::Typeface::Ptr, 4> sora;
        bool soraLoaded = false;
    };

    juce::Typeface::Ptr sharedTypeface (TypefaceSlot slot, const void* data, int size)
    {
        auto& typefaces = SharedCache<Typefaces>::get();
        const juce::ScopedLock lock (typefaces.lock);
        // The check and the load happen under the lock, so two threads never load the same slot
        // twice.
        if (! typefaces.loaded[(size_t) slot])
        {
            typefaces.single[(size_t) slot] = loadTypeface (data, size);
            typefaces.loaded[(size_t) slot] = true;
        }
        return typefaces.single[(size_t) slot];
    }

#define VORL_TYPEFACE(symbol) loadTypeface (VorlAssets::symbol, VorlAssets::symbol##Size)
#define VORL_SHARED_TYPEFACE(slot, symbol) sharedTypeface (slot, VorlAssets::symbol, VorlAssets::symbol##Size)
} // namespace

juce::Typeface::Ptr archivoRegularTypeface() { return VORL_SHARED_TYPEFACE (archivoRegular, ArchivoRegular_ttf); }
juce::Typeface::Ptr archivoMediumTypeface() { return VORL_SHARED_TYPEFACE (archivoMedium, ArchivoMedium_ttf); }
juce::Typeface::Ptr archivoItalicTypeface() { return VORL_SHARED_TYPEFACE (archivoItalic, ArchivoItalic_ttf); }
juce::Typeface::Ptr archivoExpandedTypeface() { return VORL_SHARED_TYPEFACE (archivoExpanded, ArchivoExpandedSemiBold_ttf); }
juce::Typeface::Ptr monoRegularTypeface() { return VORL_SHARED_TYPEFACE (monoRegular, JetBrainsMonoRegular_ttf); }
juce::Typeface::Ptr monoMediumTypeface() { return VORL_SHARED_TYPEFACE (monoMedium, JetBrainsMonoMedium_ttf); }

const std::array<juce::Typeface::Ptr, 4>& soraTypefaces()
{
    auto& typefaces = SharedCache<Typefaces>::get();
    const juce::ScopedLock lock (typefaces.lock);
    // The four weights of this family are loaded together, once, under the same lock.
    if (! typefaces.soraLoaded)
    {
        typefaces.sora = { VORL_TYPEFACE (SoraLight_ttf), VORL_TYPEFACE (SoraRegular_ttf),
                           VORL_TYPEFACE (SoraMedium_ttf), VORL_TYPEFACE (SoraSemiBold_ttf) };
        typefaces.soraLoaded = true;
    }
    return typefaces.sora;
}

#undef VORL_SHARED_TYPEFACE
#undef VORL_TYPEFACE

//==============================================================================
juce::Font fontFromTypeface (juce::Typeface::Ptr typeface, float height, int styleFlags)
{
    // With no typeface, the style flags stand in for the weight on the default font.
    if (typeface == nullptr)
        return juce::Font (height, styleFlags);

    // The typeface carries its own weight, so the style flags are not used here.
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
    // The weight is clamped to 0 through 3, from light to semibold: 7 gives 3, and −1 gives 0.
    return fontFromTypeface (soraTypefaces()[(size_t) juce::jlimit (0, 3, weight)], height, juce::Font::plain);
}

juce::Font wordmarkFont (float height)
{
    // The letters are set smaller than the box and spaced wider; a height of 20 gives 14.8.
    return soraFont (0.74f * height, 0).withExtraKerningFactor (0.34f);
}

juce::Font sectionTitleFont (float height)
{
    return soraFont (0.86f * height, 3).withExtraKerningFactor (0.24f);
}

//==============================================================================
namespace assets
{
    // Each returns the embedded data's pointer and size; decoding happens elsewhere.
    EmbeddedBytes knobBodyPng()      { return { VorlAssets::knob_body_png, VorlAssets::knob_body_pngSize }; }
    EmbeddedBytes knobBodySmallPng() { return { VorlAssets::knob_body_small_png, VorlAssets::knob_body_small_pngSize }; }
    EmbeddedBytes backdropJpg()      { return { VorlAssets::backdrop_jpg, VorlAssets::backdrop_jpgSize }; }
} // namespace assets

} // namespace vx
