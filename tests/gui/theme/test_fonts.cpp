// Every font function returns the typeface made from its embedded file, at the height asked for.

#include <gtest/gtest.h>

#include "kit/Theme.h"

namespace
{
// One row per font function: make builds the font, and typeface returns the embedded typeface the
// font must use. The remaining fields are the expected family, style, height and extra kerning.
struct FontCase
{
    const char* function;
    std::function<juce::Font()> make;
    std::function<juce::Typeface::Ptr()> typeface;
    const char* family;
    const char* style;
    float height;
    float kerning;
};

std::vector<FontCase> fontCases()
{
    return {
        { "archivoFont",            [] { return vx::archivoFont (14.0f); },        vx::archivoRegularTypeface,  "Archivo", "Regular", 14.0f, 0.0f },
        { "archivoFont medium",     [] { return vx::archivoFont (14.0f, true); },  vx::archivoMediumTypeface,   "Archivo", "Medium", 14.0f, 0.0f },
        { "archivoItalicFont",      [] { return vx::archivoItalicFont (14.0f); },  vx::archivoItalicTypeface,   "Archivo", "Italic", 14.0f, 0.0f },
        { "archivoExpandedFont",    [] { return vx::archivoExpandedFont (20.0f); }, vx::archivoExpandedTypeface, "Archivo Expanded", "SemiBold", 20.0f, 0.0f },
        { "monoFont",               [] { return vx::monoFont (11.0f); },           vx::monoRegularTypeface,     "JetBrains Mono", "Regular", 11.0f, 0.0f },
        { "monoFont medium",        [] { return vx::monoFont (11.0f, true); },     vx::monoMediumTypeface,      "JetBrains Mono", "Medium", 11.0f, 0.0f },
        { "soraFont 0",             [] { return vx::soraFont (16.0f, 0); },        [] { return vx::soraTypefaces()[0]; }, "Sora", "Light", 16.0f, 0.0f },
        { "soraFont 1",             [] { return vx::soraFont (16.0f, 1); },        [] { return vx::soraTypefaces()[1]; }, "Sora", "Regular", 16.0f, 0.0f },
        { "soraFont 2",             [] { return vx::soraFont (16.0f, 2); },        [] { return vx::soraTypefaces()[2]; }, "Sora", "Medium", 16.0f, 0.0f },
        { "soraFont 3",             [] { return vx::soraFont (16.0f, 3); },        [] { return vx::soraTypefaces()[3]; }, "Sora", "SemiBold", 16.0f, 0.0f },
        { "soraFont -4 clamps to 0",[] { return vx::soraFont (16.0f, -4); },       [] { return vx::soraTypefaces()[0]; }, "Sora", "Light", 16.0f, 0.0f },
        { "soraFont 9 clamps to 3", [] { return vx::soraFont (16.0f, 9); },        [] { return vx::soraTypefaces()[3]; }, "Sora", "SemiBold", 16.0f, 0.0f },
        { "wordmarkFont",           [] { return vx::wordmarkFont (20.0f); },       [] { return vx::soraTypefaces()[0]; }, "Sora", "Light", 0.74f * 20.0f, 0.34f },
        { "sectionTitleFont",       [] { return vx::sectionTitleFont (20.0f); },   [] { return vx::soraTypefaces()[3]; }, "Sora", "SemiBold", 0.86f * 20.0f, 0.24f },
    };
}
} // namespace

TEST (ThemeFonts, EveryFontFunctionUsesItsEmbeddedTypeface)
{
    for (const auto& c : fontCases())
    {
        // Each failure message names the row's function, so a failing case can be told apart
        // inside the loop.
        SCOPED_TRACE (c.function);
        const auto expected = c.typeface();
        // A null typeface ends the test here, before the test dereferences it for its name and
        // style.
        ASSERT_NE (expected, nullptr);
        EXPECT_EQ (expected->getName(), juce::String (c.family));
        EXPECT_EQ (expected->getStyle(), juce::String (c.style));

        auto font = c.make();
        // Pointer equality shows the font holds that same typeface object, not just one with a
        // matching name.
        EXPECT_EQ (font.getTypefacePtr(), expected);
        EXPECT_EQ (font.getTypefaceName(), juce::String (c.family));
        EXPECT_EQ (font.getTypefaceStyle(), juce::String (c.style));
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning);
    }
}

TEST (ThemeFonts, MissingTypefaceFallsBackToTheDefaultFont)
{
    // With a null typeface, the font falls back to the default sans-serif. It keeps the requested
    // height, and the bold and italic flags are applied.
    const auto bold = vx::fontFromTypeface (nullptr, 13.0f, juce::Font::bold | juce::Font::italic);
    EXPECT_FLOAT_EQ (bold.getHeight(), 13.0f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_TRUE (bold.isItalic());
    EXPECT_EQ (bold.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    // Style flags do not change a font made from a typeface.
    const auto face = vx::fontFromTypeface (vx::archivoRegularTypeface(), 13.0f, juce::Font::bold);
    EXPECT_EQ (face.getTypefacePtr(), vx::archivoRegularTypeface());
    // The style still reads "Regular" although bold was requested.
    EXPECT_EQ (face.getTypefaceStyle(), juce::String ("Regular"));
}
