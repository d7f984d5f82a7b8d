// The knob text painters, read from their pixels: the value chip's width rule, the colours of the
// chip and its text in each state, the name line's colours, and number and unit on one baseline.

#include <gtest/gtest.h>

#include "kit/HelpBar.h"
#include "kit/KnobBody.h"
#include "kit/Theme.h"

#include <cmath>

namespace
{

// A slider from 0 to 100 at 50, whose value text is fixed by the test.
struct TextSlider : juce::Slider
{
    explicit TextSlider (juce::String valueText = "42 Hz")
    {
        setRange (0.0, 100.0);
        setValue (50.0, juce::dontSendNotification);
        textFromValueFunction = [valueText] (double) { return valueText; };
    }

    void preview (int state) { getProperties().set (vx::props::knobPreviewState, state); }
};

juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const int d = juce::jmax (std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()));
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (false) << " is not near " << expected.toDisplayString (false);
}

// The brightest pixel among those with at least the given alpha, in columns [x0, x1) and rows
// [y0, y1).
juce::Colour brightest (const juce::Image& image, int x0, int x1, int y0, int y1, int minAlpha = 1)
{
    juce::Colour best (0x00000000);
    for (int y = juce::jmax (0, y0); y < juce::jmin (y1, image.getHeight()); ++y)
        for (int x = juce::jmax (0, x0); x < juce::jmin (x1, image.getWidth()); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() >= minAlpha && brightness (c) > brightness (best))
                best = c;
        }
    return best;
}

// The lowest row in columns [x0, x1) whose pixel passes the test, or -1.
template <typename Ink>
int lowestInk (const juce::Image& image, int x0, int x1, int y1, Ink&& ink)
{
    for (int y = juce::jmin (y1, image.getHeight()) - 1; y >= 0; --y)
        for (int x = juce::jmax (0, x0); x < juce::jmin (x1, image.getWidth()); ++x)
            if (ink (image.getPixelAt (x, y)))
                return y;
    return -1;
}

// What the chip painter lays out, from the same fonts: the width of number, gap and unit.
struct Run
{
    float number = 0.0f, gap = 0.0f, unit = 0.0f;
    float total() const { return number + gap + unit; }
};

Run chipRun (const juce::String& text, float s)
{
    const auto t = vx::splitKnobText (text, false);
    Run r;
    r.number = vx::monoFont (juce::jmax (11.0f * s, 10.0f), true).getStringWidthFloat (t.number);
    if (t.unit.isNotEmpty())
    {
        r.gap = juce::jmax (2.5f * s, 1.5f);
        r.unit = vx::archivoFont (juce::jmax (10.5f * s, 10.0f)).getStringWidthFloat (t.unit);
    }
    return r;
}

Run lineRun (const juce::String& text, float s)
{
    const auto t = vx::splitKnobText (text, false);
    const float fs = juce::jmax (11.0f * s, 10.3f);
    Run r;
    r.number = vx::monoFont (fs, true).getStringWidthFloat (t.number);
    if (t.unit.isNotEmpty())
    {
        r.gap = juce::jmax (2.0f * s, 1.5f);
        r.unit = vx::archivoFont (juce::jmax (11.0f * s, 10.0f)).getStringWidthFloat (t.unit);
    }
    return r;
}

// The opaque columns of one row: [first, last + 1).
juce::Range<int> opaqueColumns (const juce::Image& image, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getAlpha() >= 128)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

} // namespace

//==============================================================================
// The chip is 44 units wide unless its text needs more: then the text's run plus 18 units, but
// never wider than the area less 2 units.
TEST (KnobReadout, ChipWidthFollowsItsText)
{
    struct Case
    {
        const char* text;
        float areaWidth;
        float expected; // at scale 2; a negative value: run + 18 units
    };
    const Case cases[] = {
        { "5", 200.0f, 88.0f },
        { "12345.6 Hz", 200.0f, -1.0f },
        { "12345.6 Hz", 120.0f, 116.0f },
        { "", 200.0f, 88.0f },
    };

    const float s = 2.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        TextSlider slider;
        auto image = blank ((int) c.areaWidth, 40);
        {
            juce::Graphics g (image);
            vx::drawKnobReadout (g, { 0.0f, 3.0f, c.areaWidth, 34.0f }, s, slider, c.text, false);
        }
        const float expected = c.expected >= 0.0f ? c.expected : chipRun (c.text, s).total() + 18.0f * s;
        if (c.expected < 0.0f)
        {
            ASSERT_GT (expected, 88.0f);
            ASSERT_LT (expected, c.areaWidth - 2.0f * s);
        }
        const auto columns = opaqueColumns (image, 20);
        EXPECT_NEAR ((float) columns.getLength(), expected, 1.5f);
        EXPECT_NEAR ((float) columns.getStart() + 0.5f * (float) columns.getLength(), 0.5f * c.areaWidth, 1.0f) << "centred";
    }
}

// Fill, outline and number in every state, at scale 3 (full-coverage glyph stems).
TEST (KnobReadout, ColoursFollowTheState)
{
    struct Case
    {
        const char* name;
        int preview;
        bool enabled;
        double value;
        juce::Colour fillTop, fillBottom, outline, number;
    };
    using namespace vx::colours;
    const auto borderOverFill = chipTop.interpolatedWith (border, 191.0f / 255.0f);
    const Case cases[] = {
        { "idle", 0, true, 50.0, chipTop, chipBottom, hairline, text },
        { "hovered", 1, true, 50.0, chipTop, chipBottom, borderOverFill, text },
        { "pressed", 2, true, 50.0, chipActiveTop, chipActiveBottom, accent, accentDeep },
        { "at the start", 0, true, 0.0, chipTop, chipBottom, hairline, textMuted },
        { "pressed at the start", 2, true, 0.0, chipActiveTop, chipActiveBottom, accent, accentDeep },
        { "disabled and hovered", 1, false, 50.0, chipTop, chipBottom, hairline, textDisabled },
    };

    const float s = 3.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TextSlider slider;
        slider.setValue (c.value, juce::dontSendNotification);
        slider.preview (c.preview);
        slider.setEnabled (c.enabled);

        auto image = blank (300, 51);
        {
            juce::Graphics g (image);
            vx::drawKnobReadout (g, { 0.0f, 0.0f, 300.0f, 51.0f }, s, slider, "42", false);
        }
        // The pill fills the 51 px; its outline is 2.25 px wide, its left end a half circle.
        const auto fillMiddle = c.fillTop.interpolatedWith (c.fillBottom, 0.5f);
        EXPECT_TRUE (near (image.getPixelAt (150 - 60, 25), fillMiddle, 4)) << "fill";
        EXPECT_TRUE (near (image.getPixelAt (150, 1), c.outline, 14)) << "outline";
        const auto run = chipRun ("42", s);
        const int x0 = juce::roundToInt (150.0f - 0.5f * run.total());
        EXPECT_TRUE (near (brightest (image, x0, x0 + (int) run.number, 10, 41), c.number, 10)) << "number";
    }

    // The unit: muted, or the disabled colour.
    for (const bool enabled : { true, false })
    {
        TextSlider slider;
        slider.setEnabled (enabled);
        auto image = blank (300, 51);
        {
            juce::Graphics g (image);
            vx::drawKnobReadout (g, { 0.0f, 0.0f, 300.0f, 51.0f }, s, slider, "42 Hz", false);
        }
        const auto run = chipRun ("42 Hz", s);
        const int unitStart = juce::roundToInt (150.0f - 0.5f * run.total() + run.number + run.gap);
        EXPECT_TRUE (near (brightest (image, unitStart, unitStart + (int) run.unit, 10, 41),
                           enabled ? textMuted : textDisabled, 10)) << (enabled ? "enabled" : "disabled");
    }
}

// The name line in the name look (label colour at 0.8, or disabled), and the value look, whose
// number shows the state and whose unit stays muted.
TEST (KnobLabel, ColoursFollowTheState)
{
    using namespace vx::colours;
    const float s = 3.0f;
    const auto draw = [s] (TextSlider& slider, const juce::String& text)
    {
        auto image = blank (300, 60);
        juce::Graphics g (image);
        vx::drawKnobLabel (g, { 0.0f, 10.0f, 300.0f, 40.0f }, s, slider, text, false);
        return image;
    };

    {
        TextSlider slider;
        auto image = draw (slider, "Width");
        const auto ink = brightest (image, 0, 300, 0, 60, 150);
        EXPECT_TRUE (near (ink, label, 8)) << "name";
        int strongest = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 300; ++x)
                strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());
        EXPECT_NEAR (strongest, 204, 3) << "at 0.8";

        slider.setEnabled (false);
        image = draw (slider, "Width");
        EXPECT_TRUE (near (brightest (image, 0, 300, 0, 60, 150), textDisabled, 8)) << "disabled name";
    }

    struct Case
    {
        const char* name;
        int preview;
        double value;
        juce::Colour number;
    };
    const Case cases[] = {
        { "hovered", 1, 50.0, readout },
        { "pressed", 2, 50.0, accentDeep },
        { "hovered at the start", 1, 0.0, textMuted },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TextSlider slider;
        slider.setValue (c.value, juce::dontSendNotification);
        slider.preview (c.preview);
        // The value look shows the slider's own value text, whatever text it is given.
        const auto image = draw (slider, "Width");
        const auto run = lineRun ("42 Hz", s);
        const int x0 = juce::roundToInt (150.0f - 0.5f * run.total());
        const int unitStart = juce::roundToInt ((float) x0 + run.number + run.gap);
        EXPECT_TRUE (near (brightest (image, x0, x0 + (int) run.number, 0, 60, 200), c.number, 10)) << "number";
        EXPECT_TRUE (near (brightest (image, unitStart, unitStart + (int) run.unit, 0, 60, 200), textMuted, 10)) << "unit";
    }
}

// The lowest inked rows under the number and under the unit of a run centred at centreX.
template <typename Ink>
std::pair<int, int> feetOf (const juce::Image& image, const Run& run, float centreX, Ink&& ink)
{
    const int x0 = juce::roundToInt (centreX - 0.5f * run.total());
    const int unitStart = juce::roundToInt ((float) x0 + run.number + run.gap);
    return { lowestInk (image, x0, x0 + (int) run.number, image.getHeight(), ink),
             lowestInk (image, unitStart, unitStart + (int) run.unit, image.getHeight(), ink) };
}

// Number and unit, set in different fonts, stand on one baseline: the flat feet of "42" and
// "Hz" end on the same row, in the chip and in the line.
TEST (KnobTexts, NumberAndUnitShareABaseline)
{
    const float s = 8.0f;
    TextSlider slider;
    slider.preview (1);

    auto chip = blank (600, 136);
    {
        juce::Graphics g (chip);
        vx::drawKnobReadout (g, { 0.0f, 0.0f, 600.0f, 136.0f }, s, slider, "42 Hz", false);
    }
    // Inside the opaque chip, the glyphs are the bright pixels.
    const auto chipFeet = feetOf (chip.getClippedImage ({ 0, 0, 600, 128 }), chipRun ("42 Hz", s), 300.0f,
                                  [] (juce::Colour c) { return c.getAlpha() == 255 && brightness (c) > 300; });
    ASSERT_GT (chipFeet.first, 0);
    EXPECT_NEAR (chipFeet.first, chipFeet.second, 1) << "chip";

    auto line = blank (600, 160);
    {
        juce::Graphics g (line);
        vx::drawKnobLabel (g, { 0.0f, 20.0f, 600.0f, 120.0f }, s, slider, "Width", false);
    }
    const auto lineFeet = feetOf (line, lineRun ("42 Hz", s), 300.0f, [] (juce::Colour c) { return c.getAlpha() >= 128; });
    ASSERT_GT (lineFeet.first, 0);
    EXPECT_NEAR (lineFeet.first, lineFeet.second, 1) << "line";
}
