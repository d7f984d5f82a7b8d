// The shared painters: brand header geometry, hairline width, and pixel probes where a wrong
// colour would show.

#include <gtest/gtest.h>

#include "kit/Painters.h"

namespace
{
juce::Image canvas (int w, int h, juce::Colour ground)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    if (! ground.isTransparent())
        juce::Graphics (image).fillAll (ground);
    return image;
}

// Leftmost and rightmost columns with any ink on a transparent canvas (-1 when empty).
juce::Range<int> inkColumns (const juce::Image& image)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 8)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}

void expectNear (juce::Colour actual, int r, int g, int b, int tolerance)
{
    EXPECT_NEAR (actual.getRed(), r, tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), g, tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), b, tolerance) << actual.toDisplayString (true);
}

int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }
} // namespace

TEST (ThemePainters, BrandHeaderWidthAndPlacement)
{
    const float h = 20.0f;
    const auto full = vx::brandWordmarkWidth (h);
    EXPECT_NEAR (full, vx::wordmarkFont (h).getStringWidthFloat ("MARROWFEN AUDIO") + 3.0f * h, 0.01f);
    EXPECT_GT (full, 8.0f * h); // the wordmark is wide: a font that failed to load would not be

    // Wide area, right-justified: the ink sits in the last `used` pixels.
    {
        auto image = canvas (800, 40, juce::Colours::transparentBlack);
        juce::Graphics g (image);
        const auto used = vx::drawBrandHeader (g, { 0.0f, 10.0f, 800.0f, h }, vx::colours::text, juce::Justification::centredRight);
        EXPECT_NEAR (used, full, 0.01f);
        const auto ink = inkColumns (image);
        EXPECT_GE (ink.getStart(), juce::roundToInt (800.0f - used) - 1);
        EXPECT_LE (ink.getEnd(), 800);
        EXPECT_GT (ink.getEnd(), 800 - 20);
    }

    // Centred: ink balanced around the middle.
    {
        auto image = canvas (800, 40, juce::Colours::transparentBlack);
        juce::Graphics g (image);
        const auto used = vx::drawBrandHeader (g, { 0.0f, 10.0f, 800.0f, h }, vx::colours::text, juce::Justification::centred);
        const auto ink = inkColumns (image);
        EXPECT_NEAR (ink.getStart(), 400.0f - used / 2.0f, 3.0f);
    }

    // Narrow area: the mark keeps 2.3 h, only the text box shrinks, the width used is the area's.
    {
        auto image = canvas (200, 40, juce::Colours::transparentBlack);
        juce::Graphics g (image);
        const auto used = vx::drawBrandHeader (g, { 10.0f, 10.0f, 90.0f, h }, vx::colours::text, juce::Justification::centredLeft);
        EXPECT_FLOAT_EQ (used, 90.0f);
        const auto ink = inkColumns (image);
        EXPECT_LE (ink.getStart(), 11);
        EXPECT_LE (ink.getEnd(), 101);
        EXPECT_GT (ink.getEnd(), 10 + (int) (2.3f * h) + (int) (0.7f * h)); // some text after the gap

        // The mark alone spans its 2.3 h.
        bool markInk = false;
        for (int y = 0; y < 40; ++y)
            markInk |= image.getPixelAt (10 + (int) (2.2f * h), y).getAlpha() > 8;
        EXPECT_TRUE (markInk);
    }
}

TEST (ThemePainters, BrandMarkIsDrawnInWarmBrandColour)
{
    auto image = canvas (120, 50, juce::Colours::black);
    {
        juce::Graphics g (image);
        vx::drawBrandMark (g, { 5.0f, 5.0f, 2.3f * 40.0f, 40.0f }, vx::colours::brand);
    }
    juce::Colour brightest = juce::Colours::black;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (brightness (image.getPixelAt (x, y)) > brightness (brightest))
                brightest = image.getPixelAt (x, y);

    EXPECT_GT (brightness (brightest), 450);
    EXPECT_GT (brightest.getRed(), brightest.getGreen());
    EXPECT_GT (brightest.getGreen(), brightest.getBlue());

    // Nothing beyond the mark's width.
    for (int y = 0; y < image.getHeight(); ++y)
        EXPECT_LT (brightness (image.getPixelAt (5 + 92 + 4, y)), 10);
}

TEST (ThemePainters, HairlineWidthIsAtLeastOneDevicePixel)
{
    auto image = canvas (10, 10, juce::Colours::transparentBlack);
    juce::Graphics g (image);
    EXPECT_FLOAT_EQ (vx::hairlineWidth (g, 0.3f), 1.0f);
    EXPECT_FLOAT_EQ (vx::hairlineWidth (g, 2.7f), 2.0f);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_FLOAT_EQ (vx::hairlineWidth (g, 0.3f), 0.5f);
    EXPECT_FLOAT_EQ (vx::hairlineWidth (g, 2.7f), 2.0f);
}

TEST (ThemePainters, CardBodyEdgeAndShadow)
{
    const juce::Rectangle<float> r (20.0f, 20.0f, 200.0f, 120.0f);
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto grey = juce::Colour (0xff808080);
        auto image = canvas ((int) (240 * scale), (int) (170 * scale), grey);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            vx::drawCard (g, r, 1.0f, true);
        }
        const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

        // Middle of the body: cardTop/cardBottom half way (alpha 0xe8) over the grey that the four
        // shadow layers darkened to 128 x 0.7 x 0.765 x 0.83 x 0.895 = 51.
        expectNear (at (120.0f, 80.0f), 27, 26, 29, 3);

        // The copper edge along the top, left of centre.
        const auto edge = at (20.0f + 9.0f + 0.3f * 182.0f, 20.2f);
        EXPECT_GT (edge.getRed() - edge.getBlue(), 12) << edge.toDisplayString (true);

        // The shadow falls below the card and not above it.
        EXPECT_LT (at (120.0f, 142.5f).getRed(), 0x80 - 30);
        EXPECT_GE (at (120.0f, 17.0f).getRed(), 0x80 - 24);
    }

    auto plain = canvas (240, 170, juce::Colour (0xff808080));
    {
        juce::Graphics g (plain);
        vx::drawCard (g, r, 1.0f, false);
    }
    EXPECT_EQ (plain.getPixelAt (120, 143).getARGB(), 0xff808080u);
}

TEST (ThemePainters, PillFillAndTextTakeTheColourOnlyWhenStrong)
{
    const juce::Rectangle<float> r (4.0f, 4.0f, 120.0f, 24.0f);
    auto draw = [&] (bool strong)
    {
        auto image = canvas (130, 34, juce::Colours::black);
        juce::Graphics g (image);
        vx::drawPill (g, r, 12.0f, vx::colours::teal, strong, "MMMM", vx::archivoFont (14.0f, true), 1.0f);
        return image;
    };
    const auto strong = draw (true), soft = draw (false);

    // Fill, beside the text, in the lower half.
    const auto strongFill = strong.getPixelAt (24, 20), softFill = soft.getPixelAt (24, 20);
    EXPECT_GT (strongFill.getBlue(), strongFill.getRed() + 8);
    EXPECT_GT (strongFill.getGreen(), strongFill.getRed() + 5);
    EXPECT_GT (brightness (strongFill), brightness (softFill) + 40);

    // Text: the brightest pixel in the middle of the pill.
    auto brightestText = [] (const juce::Image& image)
    {
        juce::Colour best = juce::Colours::black;
        for (int y = 8; y < 26; ++y)
            for (int x = 40; x < 90; ++x)
                if (brightness (image.getPixelAt (x, y)) > brightness (best))
                    best = image.getPixelAt (x, y);
        return best;
    };
    const auto strongText = brightestText (strong), softText = brightestText (soft);
    EXPECT_GT (strongText.getBlue(), strongText.getRed() + 20); // teal, brightened
    EXPECT_GT (softText.getRed(), softText.getBlue());          // textDisabled, warm grey
    EXPECT_LT (brightness (softText), brightness (vx::colours::textDisabled) + 12);
}

TEST (ThemePainters, ViewPanelIsDarkWithShadedSides)
{
    const juce::Rectangle<float> r (10.0f, 10.0f, 300.0f, 200.0f);
    auto image = canvas (320, 230, juce::Colours::white);
    {
        juce::Graphics g (image);
        vx::drawViewPanel (g, r, 1.0f);
    }
    const auto centre = image.getPixelAt (160, 150);
    expectNear (centre, 0x0e, 0x11, 0x14, 2);

    // Left and right edges are shaded towards black; the top carries the inner shadow.
    EXPECT_LT (brightness (image.getPixelAt (13, 150)), brightness (centre));
    EXPECT_LT (brightness (image.getPixelAt (306, 150)), brightness (centre));
    EXPECT_LT (brightness (image.getPixelAt (160, 12)), brightness (centre));

    // The faint lip just below the panel lightens nothing into white: the ground stays white
    // a few pixels further down.
    EXPECT_EQ (image.getPixelAt (160, 216).getARGB(), 0xffffffffu);
}
