// The knob painter: size-class geometry, the state a slider gives, pixel probes where a wrong
// angle or colour would show (value arc end, pointer direction, rings, arc colours), the body
// cache and the knob text split.

#include <gtest/gtest.h>

#include "kit/HelpBar.h"
#include "kit/KnobBody.h"
#include "kit/KnobPainter.h"
#include "kit/Theme.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float start = 1.25f * pi; // a 270-degree knob, open at the bottom
constexpr float end = 2.75f * pi;
constexpr float sweep = end - start;

// A knob of 120 px (unit 2) drawn in the middle of a 160 x 160 picture over an opaque dark card.
struct Probe
{
    juce::Image image { juce::Image::ARGB, 160, 160, true, juce::SoftwareImageType() };
    static constexpr float cx = 80.0f, cy = 80.0f, u = 2.0f;

    Probe (const vx::KnobState& state, int sizeClass = 0)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1d1c1f));
        vx::drawKnob (g, { 20.0f, 20.0f, 120.0f, 120.0f }, state, sizeClass);
    }

    // The pixel at angle a on radius r (in knob units).
    juce::Colour at (float angle, float radiusUnits) const
    {
        const auto r = radiusUnits * u;
        return image.getPixelAt (juce::roundToInt (cx + r * std::sin (angle) - 0.5f),
                                 juce::roundToInt (cy - r * std::cos (angle) - 0.5f));
    }
};

vx::KnobState knobAt (float position)
{
    vx::KnobState s;
    s.position = position;
    s.startAngle = start;
    s.endAngle = end;
    s.defaultPosition = 1.0f; // keeps the default dot away from the probes
    return s;
}

float angleOf (float position) { return start + position * sweep; }

bool isCopper (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 60; }
bool isDarkGrey (juce::Colour c) { return c.getRed() < 90 && std::abs (c.getRed() - c.getBlue()) < 30; }
} // namespace

//==============================================================================
TEST (KnobGeometry, ThreeSizeClassesAndTheLargeFallback)
{
    struct Row
    {
        int sizeClass;
        float values[8];
    };
    const Row rows[] = {
        { 0, { 60, 112, 104, 4, 67, 14, 84, 17 } },
        { 1, { 46, 84, 90, 4, 53, 14, 70, 17 } },
        { 2, { 34, 64, 76, 3, 40, 14, 58, 16 } },
        { 3, { 60, 112, 104, 4, 67, 14, 84, 17 } },
        { -1, { 60, 112, 104, 4, 67, 14, 84, 17 } },
    };
    for (const auto& row : rows)
    {
        const auto g = vx::knobGeometry (row.sizeClass);
        const float got[] = { g.knobSize, g.cellWidth, g.cellHeight, g.knobTop,
                              g.labelTop, g.labelHeight, g.valueTop, g.valueHeight };
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ (got[i], row.values[i]) << "class " << row.sizeClass << " field " << i;

        // Every class fits its knob, label and chip inside its cell, in that order.
        EXPECT_LE (g.knobTop + g.knobSize, g.labelTop) << row.sizeClass;
        EXPECT_LE (g.labelTop + g.labelHeight, g.valueTop) << row.sizeClass;
        EXPECT_LE (g.valueTop + g.valueHeight, g.cellHeight) << row.sizeClass;
        EXPECT_LE (g.knobSize, g.cellWidth) << row.sizeClass;
    }
}

//==============================================================================
TEST (KnobState, FromASlider)
{
    juce::Slider s;
    s.setRange (-50.0, 50.0, 1.0);
    s.setDoubleClickReturnValue (true, 10.0);
    s.setValue (10.0, juce::dontSendNotification);

    auto st = vx::makeKnobState (s, 0.6f, start, end);
    EXPECT_FLOAT_EQ (st.position, 0.6f);
    EXPECT_FLOAT_EQ (st.bipolarOrigin, 0.5f); // bipolar range: the arc starts at 0
    EXPECT_FLOAT_EQ (st.defaultPosition, 0.6f);
    EXPECT_TRUE (st.atDefault);
    EXPECT_TRUE (st.enabled);
    EXPECT_FALSE (st.highlighted || st.dragging || st.focused);
    EXPECT_FALSE (st.modulation.has_value());
    EXPECT_FALSE (st.arcColour.has_value());

    s.setValue (12.0, juce::dontSendNotification);
    EXPECT_FALSE (vx::makeKnobState (s, 0.62f, start, end).atDefault);

    // "bipolar" false switches the centre origin off; a unipolar range has none.
    s.getProperties().set (vx::props::bipolar, false);
    EXPECT_FLOAT_EQ (vx::makeKnobState (s, 0.6f, start, end).bipolarOrigin, 0.0f);
    juce::Slider positive;
    positive.setRange (20.0, 80.0);
    positive.getProperties().set (vx::props::bipolar, true);
    EXPECT_FLOAT_EQ (vx::makeKnobState (positive, 0.5f, start, end).bipolarOrigin, 0.0f); // proportion of min

    // The knob properties.
    s.getProperties().set (vx::props::modDepth, 0.25);
    s.getProperties().set (vx::props::varyRange, 0.2);
    s.getProperties().set (vx::props::varyLive, -0.5);
    s.getProperties().set (vx::props::arcColour, vx::colourToVar (vx::colours::teal));
    s.getProperties().set (vx::props::bypassed, true);
    s.getProperties().set (vx::props::knobPreviewState, 2);
    st = vx::makeKnobState (s, 0.6f, start, end);
    ASSERT_TRUE (st.modulation.has_value());
    EXPECT_FLOAT_EQ (st.modulation->depth, 0.25f);
    EXPECT_FLOAT_EQ (st.modulation->value, 0.0f);
    EXPECT_EQ (st.modulation->colour, vx::colours::sage);
    EXPECT_FALSE (st.modulation->readable);
    EXPECT_FLOAT_EQ (st.varyRange, 0.2f);
    EXPECT_FLOAT_EQ (st.varyLive, -0.5f);
    ASSERT_TRUE (st.arcColour.has_value());
    EXPECT_EQ (*st.arcColour, vx::colours::teal);
    EXPECT_TRUE (st.bypassed);
    EXPECT_TRUE (st.dragging && st.highlighted); // preview: pressed

    // A disabled knob is never highlighted or dragged, whatever its preview.
    s.setEnabled (false);
    st = vx::makeKnobState (s, 0.6f, start, end);
    EXPECT_FALSE (st.enabled || st.dragging || st.highlighted);

    s.getProperties().set (vx::props::knobPreviewState, 3);
    EXPECT_TRUE (vx::makeKnobState (s, 0.6f, start, end).focused);
}

//==============================================================================
TEST (KnobPixels, ValueArcEndsAtTheValueAngle)
{
    for (auto position : { 0.2f, 0.5f, 0.85f })
    {
        SCOPED_TRACE (position);
        const Probe p (knobAt (position));
        const auto av = angleOf (position);
        EXPECT_TRUE (isCopper (p.at (av - 0.15f, 25.2f))) << p.at (av - 0.15f, 25.2f).toDisplayString (true);
        EXPECT_TRUE (isCopper (p.at (start + 0.1f, 25.2f)));
        EXPECT_TRUE (isDarkGrey (p.at (av + 0.15f, 25.2f))) << p.at (av + 0.15f, 25.2f).toDisplayString (true);
    }
}

TEST (KnobPixels, PointerPointsAtTheValue)
{
    for (auto position : { 0.0f, 0.3f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (position);
        const Probe p (knobAt (position));
        const auto av = angleOf (position);
        const auto pointer = p.at (av, 13.0f);
        EXPECT_GT (pointer.getRed(), 180) << pointer.toDisplayString (true);
        EXPECT_GT (pointer.getGreen(), 150);
        EXPECT_LT (p.at (av + pi, 13.0f).getRed(), 110); // the face on the other side
        EXPECT_LT (p.at (av + 0.5f * pi, 13.0f).getRed(), 110);
    }
}

TEST (KnobPixels, NoArcAtTheOrigin)
{
    // A unipolar knob at its minimum and a bipolar knob at its centre: only the track shows.
    const Probe atMin (knobAt (0.0f));
    EXPECT_TRUE (isDarkGrey (atMin.at (start + 0.2f, 25.2f)));

    auto centre = knobAt (0.5f);
    centre.bipolarOrigin = 0.5f;
    const Probe atZero (centre);
    EXPECT_TRUE (isDarkGrey (atZero.at (angleOf (0.5f) - 0.2f, 25.2f)));
    EXPECT_TRUE (isDarkGrey (atZero.at (angleOf (0.5f) + 0.2f, 25.2f)));
}

TEST (KnobPixels, BipolarArcRunsFromTheOriginToTheValue)
{
    auto st = knobAt (0.25f);
    st.bipolarOrigin = 0.5f;
    const Probe p (st);
    EXPECT_TRUE (isCopper (p.at (angleOf (0.4f), 25.2f)));
    EXPECT_TRUE (isDarkGrey (p.at (angleOf (0.6f), 25.2f)));
    EXPECT_TRUE (isDarkGrey (p.at (angleOf (0.1f), 25.2f)));
}

TEST (KnobPixels, ArcColourPerClassOverrideAndBypass)
{
    auto st = knobAt (0.8f);
    const auto probeAngle = angleOf (0.2f); // inside the arc, before its brighter tip

    // Class 0: the copper value arc; classes 1 and 2: a paler sand at 85 %.
    const auto large = Probe (st, 0).at (probeAngle, 25.2f);
    const auto medium = Probe (st, 1).at (probeAngle, 25.2f);
    const auto small = Probe (st, 2).at (probeAngle, 25.2f);
    EXPECT_LT (large.getFloatGreen() / large.getFloatRed(), 0.7f) << large.toDisplayString (true);
    EXPECT_GT (medium.getFloatGreen() / medium.getFloatRed(), 0.75f) << medium.toDisplayString (true);
    EXPECT_EQ (medium, small);

    st.arcColour = vx::colours::teal;
    const auto teal = Probe (st).at (probeAngle, 25.2f);
    EXPECT_GT (teal.getBlue(), teal.getRed() + 30) << teal.toDisplayString (true);

    st.arcColour.reset();
    st.bypassed = true;
    const auto bypassed = Probe (st).at (probeAngle, 25.2f);
    EXPECT_LT (std::abs (bypassed.getRed() - bypassed.getBlue()), 25) << bypassed.toDisplayString (true);
    EXPECT_GT (bypassed.getRed(), 80);
}

TEST (KnobPixels, VaryRingAroundTheValue)
{
    auto st = knobAt (0.5f);
    st.varyRange = 0.1f;
    const Probe p (st);
    const auto inside = p.at (angleOf (0.44f), 29.2f);
    EXPECT_GT (inside.getGreen(), inside.getRed() + 20) << inside.toDisplayString (true);
    EXPECT_GT (inside.getGreen(), 140);
    const auto outside = p.at (angleOf (0.8f), 29.2f);
    EXPECT_LT (outside.getGreen(), 80) << outside.toDisplayString (true);

    // At or below 0.0005 there is no ring at all.
    st.varyRange = 0.0005f;
    EXPECT_LT (Probe (st).at (angleOf (0.44f), 29.2f).getGreen(), 80);

    // Clamped at the end of the travel: 0.5 around 0.9 reaches 1.0 and starts at 0.4.
    st.position = 0.9f;
    st.varyRange = 0.5f;
    const Probe clamped (st);
    EXPECT_GT (clamped.at (angleOf (0.45f), 29.2f).getGreen(), 140);
    EXPECT_LT (clamped.at (angleOf (0.35f), 29.2f).getGreen(), 80);
}

TEST (KnobPixels, ModulationRingAndReadableWidening)
{
    auto st = knobAt (0.3f);
    vx::KnobModulation m;
    m.depth = 0.3f;
    m.colour = vx::colours::lavender;
    st.modulation = m;
    const Probe p (st);
    const auto inside = p.at (angleOf (0.45f), 29.2f);
    EXPECT_GT (inside.getBlue(), inside.getGreen() + 30) << inside.toDisplayString (true);
    EXPECT_LT (p.at (angleOf (0.7f), 29.2f).getBlue(), 90);
    EXPECT_LT (p.at (angleOf (0.2f), 29.2f).getBlue(), 90); // the ring starts at the value

    // A readable ring of depth 0.01 (2.7 degrees) is widened to 8 degrees around its middle.
    st.modulation->depth = 0.01f;
    const auto middle = angleOf (0.3f) + 0.005f * sweep;
    const auto probeAngle = middle + 0.055f; // inside 8 degrees, outside 2.7
    const auto thin = Probe (st).at (probeAngle, 29.2f);
    st.modulation->readable = true;
    const auto readableRadius = std::min (60.0f - 0.5f * 5.2f, 58.0f) / 2.0f; // in units of 2 px
    const auto wide = Probe (st).at (probeAngle, readableRadius);
    EXPECT_LT (thin.getBlue(), 90) << thin.toDisplayString (true);
    EXPECT_GT (wide.getBlue(), wide.getGreen() + 30) << wide.toDisplayString (true);

    // Widening near the start is pushed inside the travel.
    st.position = 0.0f;
    const Probe atStart (st);
    EXPECT_GT (atStart.at (start + 0.12f, readableRadius).getBlue(), 120);
}

TEST (KnobPixels, DisabledKnobIsDimmedWithAGreyPointer)
{
    auto st = knobAt (0.5f);
    const auto lit = Probe (st).at (angleOf (0.5f), 13.0f);
    st.enabled = false;
    const auto dim = Probe (st).at (angleOf (0.5f), 13.0f);
    EXPECT_LT (dim.getRed(), lit.getRed() - 80) << dim.toDisplayString (true);
    EXPECT_LT (std::abs (dim.getRed() - dim.getBlue()), 20);
}

TEST (KnobPixels, TinySquaresDrawNothing)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        vx::drawKnob (g, { 0.0f, 0.0f, 3.0f, 3.0f }, knobAt (0.5f), 0);
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST (KnobPixels, SameStateAtTwiceTheSizeDrawsTheSameKnob)
{
    // The knob at 60 px and at 120 px: pointer and arc probes land on the same features.
    juce::Image small (juce::Image::ARGB, 80, 80, true, juce::SoftwareImageType());
    {
        juce::Graphics g (small);
        g.fillAll (juce::Colour (0xff1d1c1f));
        vx::drawKnob (g, { 10.0f, 10.0f, 60.0f, 60.0f }, knobAt (0.7f), 0);
    }
    const auto av = angleOf (0.7f);
    const auto probe = [&small] (float a, float r) {
        return small.getPixelAt (juce::roundToInt (40.0f + r * std::sin (a) - 0.5f), juce::roundToInt (40.0f - r * std::cos (a) - 0.5f));
    };
    EXPECT_GT (probe (av, 13.0f).getRed(), 180);
    EXPECT_TRUE (isCopper (probe (av - 0.3f, 25.2f)));
    EXPECT_TRUE (isDarkGrey (probe (av + 0.3f, 25.2f)));
}

//==============================================================================
// A knob drawn through its kept picture looks as the painter draws it directly, wherever its
// bounds fall within a pixel and at a device scale of 2; its markers follow the live values.
TEST (KnobPicture, DrawsWhatThePainterDraws)
{
    struct Case
    {
        juce::Rectangle<float> bounds;
        float deviceScale;
    };
    const Case cases[] = {
        { { 7.0f, 5.0f, 46.0f, 46.0f }, 1.0f },
        { { 7.5f, 5.25f, 46.0f, 46.0f }, 1.0f },
        { { 3.3f, 4.6f, 52.9f, 52.9f }, 1.0f },
        { { 7.5f, 5.25f, 46.0f, 46.0f }, 2.0f },
        { { 7.5f, 5.25f, 46.0f, 46.0f }, 1.5f },
    };

    auto state = knobAt (0.3f);
    state.highlighted = true;
    state.varyRange = 0.2f;
    state.varyLive = -0.5f;
    vx::KnobModulation m;
    m.depth = 0.4f;
    m.range = std::make_pair (0.1f, 0.5f);
    m.live = 0.45f;
    state.modulation = m;

    const auto render = [] (const Case& c, auto&& draw)
    {
        const int side = juce::roundToInt (64.0f * c.deviceScale);
        juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.deviceScale));
        g.fillAll (juce::Colour (0xff1d1c1f));
        draw (g);
        return image;
    };
    // The largest channel difference outside an area (device pixels).
    const auto largestDifference = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> skipped)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (skipped.contains (x, y))
                    continue;
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()) });
            }
        return largest;
    };

    for (const auto& c : cases)
    {
        vx::KnobPicture picture;
        for (const float live : { 0.45f, 0.15f }) // the second draw keeps the picture, moves the markers
        {
            state.modulation->live = live;
            state.varyLive = live - 0.5f;
            const auto direct = render (c, [&] (juce::Graphics& g) { vx::drawKnob (g, c.bounds, state, vx::knobMedium); });
            const auto kept = render (c, [&] (juce::Graphics& g) { picture.draw (g, c.bounds, state, vx::knobMedium); });
            // The Vary dot lies over the modulation ring instead of under it; elsewhere only
            // rounding differs.
            const auto dot = (vx::knobMarkerAreas (c.bounds, state)[0] * c.deviceScale).getSmallestIntegerContainer();
            EXPECT_LE (largestDifference (direct, kept, dot), 6) << c.bounds.toString() << " x" << c.deviceScale << " live " << live;
        }
    }
}

//==============================================================================
TEST (KnobBody, CacheKeepsFortyNineDiametersThenEmpties)
{
    // Fill with fresh diameters until the cache is full, then one more empties it.
    vx::knobBodyImage (150);
    int d = 151;
    while (vx::knobBodyCacheSize() < 49)
        vx::knobBodyImage (d++);
    EXPECT_EQ (vx::knobBodyCacheSize(), 49);
    vx::knobBodyImage (150); // a hit changes nothing
    EXPECT_EQ (vx::knobBodyCacheSize(), 49);
    vx::knobBodyImage (d++);
    EXPECT_EQ (vx::knobBodyCacheSize(), 1);
}

TEST (KnobBody, PicturesComeAtTheirDiameterClamped)
{
    for (auto [asked, side] : { std::pair { 2, 8 }, { 34, 34 }, { 61, 61 }, { 97, 97 }, { 256, 256 }, { 5000, 1024 } })
    {
        const auto& image = vx::knobBodyImage (asked);
        ASSERT_TRUE (image.isValid()) << asked;
        EXPECT_EQ (image.getWidth(), side) << asked;
        EXPECT_EQ (image.getHeight(), side) << asked;
        // Round and transparent outside the circle, solid in the middle.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 8) << asked;
        EXPECT_GT (image.getPixelAt (side / 2, side / 2).getAlpha(), 240) << asked;
    }
}

TEST (KnobBody, BodyPicturesLeaveRoomForTheTrack)
{
    // The painter stretches a body picture over the knob's whole 60-unit square and rings it with
    // the track at 25.2 units: the body itself must stay within 0.375 of the picture's side (22.5
    // of 60 units), like the procedural body, or it covers the track and the value arc.
    for (auto n : { 60, 120, 240 })
    {
        const auto& image = vx::knobBodyImage (n);
        const auto c = 0.5f * (float) n;
        for (float a = 0.0f; a < 6.2f; a += 0.5f)
        {
            const auto r = 0.44f * (float) n; // the track's inner edge is at 0.40 of the side
            const auto x = juce::roundToInt (c + r * std::sin (a) - 0.5f);
            const auto y = juce::roundToInt (c - r * std::cos (a) - 0.5f);
            EXPECT_LT (image.getPixelAt (x, y).getAlpha(), 100) << "diameter " << n << " angle " << a;
        }
        EXPECT_GT (image.getPixelAt ((int) c, (int) (c - 0.3f * (float) n)).getAlpha(), 240) << n;
    }
}

TEST (KnobBody, ProceduralBodyIsRoundAndDark)
{
    const auto image = vx::renderKnobBody (120);
    ASSERT_EQ (image.getWidth(), 120);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (118, 60).getAlpha(), 0);
    const auto centre = image.getPixelAt (60, 60);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_LT (centre.getRed(), 80);
    // The body's top is lighter than its bottom (light from above).
    EXPECT_GT (image.getPixelAt (60, 17).getBrightness(), image.getPixelAt (60, 103).getBrightness());
}

TEST (KnobText, SplitsNumberAndUnitAndRoundsWholeNumbers)
{
    struct Case
    {
        const char* text;
        bool round;
        const char* number;
        const char* unit;
    };
    const Case cases[] = {
        { "12.4 %", true, "12", "%" },
        { "12.4 %", false, "12.4", "%" },
        { "-3.7 dB", true, "-4", "dB" },
        { "1/4 note", true, "1/4", "note" },
        { "Vary \xc2\xb1 12 %", true, "Vary \xc2\xb1 12", "%" },
        { "250", true, "250", "" },
        { "63.6", true, "64", "" },
        { " 50", true, " 50", "" },
        { "Sine", true, "Sine", "" },
        { "", true, "", "" },
    };
    for (const auto& c : cases)
    {
        const auto t = vx::splitKnobText (juce::String::fromUTF8 (c.text), c.round);
        EXPECT_EQ (t.number, juce::String::fromUTF8 (c.number)) << c.text;
        EXPECT_EQ (t.unit, juce::String (c.unit)) << c.text;
    }
}

TEST (KnobText, PreviewStateReadsTheProperty)
{
    juce::Slider s;
    EXPECT_EQ (vx::knobPreviewState (s), 0);
    s.getProperties().set (vx::props::knobPreviewState, 2);
    EXPECT_EQ (vx::knobPreviewState (s), 2);
}
