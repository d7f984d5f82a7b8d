// The embedded pictures decode at their sizes; the named-resource lookup; the backdrop cache.

#include <gtest/gtest.h>

#include "kit/Painters.h"

namespace
{
juce::Image decode (vx::EmbeddedBytes bytes)
{
    return bytes.isValid() ? juce::ImageFileFormat::loadFrom (bytes.data, (size_t) bytes.size) : juce::Image();
}

// Mean absolute channel difference of two pictures of one size.
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                 + std::abs (ca.getBlue() - cb.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

struct BackdropCache : ::testing::Test
{
    void SetUp() override { vx::clearBackdropCache(); }
    void TearDown() override { vx::clearBackdropCache(); }
};
} // namespace

TEST (ThemeImages, KnobBodiesAreRoundRgbaPicturesAtTheirSizes)
{
    const struct { const char* name; vx::EmbeddedBytes bytes; int size; } cases[] {
        { "knob body", vx::assets::knobBodyPng(), 512 },
        { "small knob body", vx::assets::knobBodySmallPng(), 256 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = static_cast<const juce::uint8*> (c.bytes.data);
        ASSERT_TRUE (c.bytes.isValid());
        ASSERT_GT (c.bytes.size, 26);
        EXPECT_EQ (bytes[24], 8);  // IHDR bit depth
        EXPECT_EQ (bytes[25], 6);  // IHDR colour type: RGBA

        const auto image = decode (c.bytes);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.size);
        EXPECT_EQ (image.getHeight(), c.size);
        EXPECT_TRUE (image.hasAlphaChannel());

        const auto n = c.size;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (n - 1, n - 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (n / 7, n / 7).getAlpha(), 0); // outside the circle, inside the square
        EXPECT_EQ (image.getPixelAt (n / 2, n / 2).getAlpha(), 255);
        // The disc ends at 0.375 of the side, leaving the outer ring to the knob's track and rings.
        EXPECT_EQ (image.getPixelAt (n / 2, n / 2 - n * 36 / 100).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (n / 2, n / 2 - n * 39 / 100).getAlpha(), 0);
    }
}

TEST (ThemeImages, BackdropIsAProgressiveThreeComponentJpeg)
{
    int size = -1;
    const auto* data = vx::embeddedResource ("backdrop_jpg", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (size, vx::assets::backdropJpg().size);

    // Find the start-of-frame marker: SOF2 (progressive), 1024 rows, 1536 columns, 3 components.
    const auto bytes = reinterpret_cast<const juce::uint8*> (data);
    int sof = -1;
    for (int i = 2; i + 9 < size; ++i)
        if (bytes[i] == 0xff && (bytes[i + 1] == 0xc0 || bytes[i + 1] == 0xc2))
        {
            sof = i;
            break;
        }
    ASSERT_GE (sof, 0);
    EXPECT_EQ (bytes[sof + 1], 0xc2);
    EXPECT_EQ ((bytes[sof + 5] << 8) | bytes[sof + 6], 1024);
    EXPECT_EQ ((bytes[sof + 7] << 8) | bytes[sof + 8], 1536);
    EXPECT_EQ (bytes[sof + 9], 3);

    const auto image = decode (vx::assets::backdropJpg());
    EXPECT_EQ (image.getWidth(), 1536);
    EXPECT_EQ (image.getHeight(), 1024);
}

TEST (ThemeImages, NamedResourceLookupKnowsOnlyTheBackdrop)
{
    for (const char* name : { "backdrop_jpgx", "backdrop", "knob_body_png", "", "BACKDROP_JPG" })
    {
        int size = 99;
        EXPECT_EQ (vx::embeddedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 99;
    EXPECT_EQ (vx::embeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST_F (BackdropCache, CoverFitCropsTheCentreInsteadOfStretching)
{
    const auto source = decode (vx::assets::backdropJpg());
    ASSERT_TRUE (source.isValid());

    // Half as wide at full height: scale 1, the middle 768 columns.
    const auto narrow = vx::backdropImage (768, 1024);
    ASSERT_EQ (narrow.getWidth(), 768);
    ASSERT_EQ (narrow.getHeight(), 1024);

    const auto centre = source.getClippedImage ({ 384, 0, 768, 1024 }).createCopy();
    const auto stretched = source.rescaled (768, 1024, juce::Graphics::highResamplingQuality);
    const auto toCentre = meanDifference (narrow, centre);
    EXPECT_LT (toCentre, 1.0);
    EXPECT_LT (toCentre, 0.5 * meanDifference (narrow, stretched));

    // A wide strip takes the middle rows: 1536 x 512 from the rows 256..767.
    const auto strip = vx::backdropImage (1536, 512);
    ASSERT_EQ (strip.getWidth(), 1536);
    ASSERT_EQ (strip.getHeight(), 512);
    EXPECT_LT (meanDifference (strip, source.getClippedImage ({ 0, 256, 1536, 512 }).createCopy()), 1.0);

    // Reductions (halved step by step) still come out at exactly the size asked for.
    for (auto [w, h] : { std::pair { 123, 77 }, { 300, 1000 }, { 1, 1 }, { 4000, 90 } })
    {
        const auto& picture = vx::backdropImage (w, h);
        EXPECT_EQ (picture.getWidth(), w);
        EXPECT_EQ (picture.getHeight(), h);
    }
}

// The picture as JUCE's own high-quality resampling makes it: the centre crop halved step by
// step while it is at least twice as wide as asked, then resampled to the size.
juce::Image coverFitWithJuce (const juce::Image& source, int width, int height)
{
    const auto sw = source.getWidth(), sh = source.getHeight();
    const auto scale = juce::jmax ((double) height / sh, (double) width / sw);
    const auto cropW = juce::jlimit (1, sw, juce::roundToInt (width / scale));
    const auto cropH = juce::jlimit (1, sh, juce::roundToInt (height / scale));
    auto picture = source.getClippedImage ({ (sw - cropW) / 2, (sh - cropH) / 2, cropW, cropH });
    while (picture.getWidth() >= 2 * width && picture.getHeight() >= 2)
        picture = picture.rescaled (picture.getWidth() / 2, picture.getHeight() / 2, juce::Graphics::highResamplingQuality);
    return picture.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

// Enlarged for a large window, reduced for a small one or a view's well, cropped to another
// aspect: the picture looks as JUCE's resampling would make it.
TEST_F (BackdropCache, ScaledPicturesLookAsJucesResamplingMakesThem)
{
    const auto source = decode (vx::assets::backdropJpg());
    ASSERT_TRUE (source.isValid());
    for (auto [w, h] : { std::pair { 2100, 1400 }, { 1680, 1120 }, { 840, 560 }, { 504, 336 }, { 731, 212 }, { 300, 900 }, { 97, 40 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        const auto& picture = vx::backdropImage (w, h);
        ASSERT_EQ (picture.getWidth(), w);
        ASSERT_EQ (picture.getHeight(), h);
        const auto reference = coverFitWithJuce (source, w, h);
        EXPECT_LT (meanDifference (picture, reference), 1.0);
    }
}

TEST_F (BackdropCache, HoldsTwentyFiveSizesAndDropsTheOldest)
{
    const auto& first = vx::backdropImage (100, 60);
    const auto* firstPixels = first.getPixelData();
    EXPECT_EQ (vx::backdropImage (100, 60).getPixelData(), firstPixels); // a hit reuses the picture
    ASSERT_EQ (vx::backdropCacheEntries().size(), 1u);

    // A size of 0 gives a null picture and is cached like any other.
    EXPECT_FALSE (vx::backdropImage (0, 100).isValid());
    EXPECT_FALSE (vx::backdropImage (-5, 10).isValid());
    EXPECT_EQ (vx::backdropCacheEntries().size(), 3u);

    for (int i = 0; i < 22; ++i)
        vx::backdropImage (10 + i, 10);
    ASSERT_EQ (vx::backdropCacheEntries().size(), 25u);

    // The reference to the first entry is still good while it is cached, and a hit does not
    // move it.
    EXPECT_EQ (vx::backdropImage (100, 60).getPixelData(), firstPixels);
    EXPECT_EQ (first.getWidth(), 100);
    EXPECT_EQ (vx::backdropCacheEntries().front().width, 100);

    // The 26th distinct size drops the oldest entry.
    vx::backdropImage (200, 50);
    const auto& entries = vx::backdropCacheEntries();
    ASSERT_EQ (entries.size(), 25u);
    EXPECT_EQ (entries.front().width, 0);
    EXPECT_EQ (entries.back().width, 200);
    EXPECT_EQ (entries.back().name, juce::String ("backdrop_jpg"));

    // Asked again, the first size is scaled anew.
    EXPECT_TRUE (vx::backdropImage (100, 60).isValid());
    EXPECT_EQ (vx::backdropCacheEntries().back().width, 100);
}

// Full-window pictures of a large editor: the cache keeps what fits its byte budget, the newest
// always, and drops the oldest first.
TEST_F (BackdropCache, HoldsNoMoreThanItsByteBudget)
{
    const auto cachedBytes = []
    {
        size_t bytes = 0;
        for (const auto& entry : vx::backdropCacheEntries())
            bytes += entry.picture.isValid() ? (size_t) entry.picture.getWidth() * (size_t) entry.picture.getHeight() * 4u : 0u;
        return bytes;
    };

    vx::backdropImage (100, 60);
    for (int w : { 2100, 2090, 2080 })
    {
        EXPECT_TRUE (vx::backdropImage (w, 1400).isValid());
        EXPECT_LE (cachedBytes(), vx::backdropCacheBytes) << w;
        EXPECT_EQ (vx::backdropCacheEntries().back().width, w);
    }
    const auto& entries = vx::backdropCacheEntries();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries.front().width, 2090);

    // A picture larger than the whole budget is still made, and then kept alone.
    EXPECT_TRUE (vx::backdropImage (3000, 2200).isValid());
    ASSERT_EQ (vx::backdropCacheEntries().size(), 1u);
    EXPECT_EQ (vx::backdropCacheEntries().front().width, 3000);
}
