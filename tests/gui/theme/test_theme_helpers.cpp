// The accent palette, title case for all-capital labels and the on-dark walk.

#include <gtest/gtest.h>

#include "kit/Theme.h"

TEST (ThemeHelpers, AccentColourWrapsBothWays)
{
    const struct { int index; juce::Colour expected; } cases[] {
        { 0, vx::colours::lavender }, { 1, vx::colours::teal }, { 2, vx::colours::sage },
        { 3, vx::colours::amber },    { 4, vx::colours::rose }, { 5, vx::colours::sand },
        { 6, vx::colours::lavender }, { 7, vx::colours::teal }, { 13, vx::colours::teal },
        { -1, vx::colours::sand },    { -6, vx::colours::lavender }, { -7, vx::colours::sand },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vx::accentColour (c.index), c.expected) << "index " << c.index;

    EXPECT_EQ (vx::colours::accent.getARGB(), 0xffc9783fu);
    EXPECT_EQ (vx::colours::accentBright.getARGB(), 0xffe6a56eu);
}

TEST (ThemeHelpers, DisplayCaseTitlesAllCapitalLabels)
{
    const struct { const char* in; const char* out; } cases[] {
        { "LOW SHELF", "Low Shelf" },
        { "LFO RATE", "LFO Rate" },
        { "1/4 NOTE", "1/4 Note" },
        { "8 BAR", "8 Bar" },
        { "ADSR ATTACK", "ADSR Attack" },
        { "DAW BPM", "DAW BPM" },
        { "LP HP BP FX", "LP HP BP FX" },
        { "MIX", "Mix" },
        { "(DRY) MIX", "(dry) Mix" },   // a token that does not start with a letter stays lower case
        { "HIGH  CUT", "High  Cut" },   // runs of spaces survive
        { " LEAD", " Lead" },
        { "12", "12" },
        { "Low", "Low" },               // not all capitals: unchanged
        { "LOW shelf", "LOW shelf" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vx::displayCase (juce::String (c.in)), juce::String (c.out)) << "'" << c.in << "'";
}

namespace
{
// editor (band of "vxDarkTop" on demand) > bar at y 10 > control at y 5.
struct OnDarkTree : ::testing::Test
{
    juce::Component editor, bar, control;

    void SetUp() override
    {
        editor.setBounds (0, 0, 400, 300);
        bar.setBounds (0, 10, 400, 60);
        control.setBounds (20, 5, 50, 20);
        editor.addAndMakeVisible (bar);
        bar.addAndMakeVisible (control);
    }

    void setHeight (int h) { control.setSize (50, h); }
};
} // namespace

TEST_F (OnDarkTree, NullAndNoMarksAreNotOnDark)
{
    EXPECT_FALSE (vx::isOnDark (nullptr));
    EXPECT_FALSE (vx::isOnDark (&control));
}

TEST_F (OnDarkTree, AncestorBandHoldsTheBottomEdgeWithOnePixelTolerance)
{
    editor.getProperties().set ("vxDarkTop", 36);
    // control's bottom in editor coordinates: 10 + 5 + height.
    const struct { int height; bool onDark; } cases[] { { 20, true }, { 21, true }, { 22, true }, { 23, false }, { 40, false } };
    for (const auto& c : cases)
    {
        setHeight (c.height);
        EXPECT_EQ (vx::isOnDark (&control), c.onDark) << "height " << c.height;
    }

    // The bar itself: bottom 70 is outside the band.
    EXPECT_FALSE (vx::isOnDark (&bar));
}

TEST_F (OnDarkTree, OwnBandDoesNotCount)
{
    control.getProperties().set ("vxDarkTop", 1000);
    EXPECT_FALSE (vx::isOnDark (&control));
}

TEST_F (OnDarkTree, NearestOnDarkDecidesBeforeAnyBand)
{
    editor.getProperties().set ("vxDarkTop", 1000);

    bar.getProperties().set ("vxOnDark", false);
    EXPECT_FALSE (vx::isOnDark (&control)); // a false value ends the walk

    vx::markOnDark (control);
    EXPECT_TRUE ((bool) control.getProperties()["vxOnDark"]);
    EXPECT_TRUE (vx::isOnDark (&control));

    // On one component "vxOnDark" comes before "vxDarkTop".
    control.getProperties().remove ("vxOnDark");
    bar.getProperties().set ("vxOnDark", true);
    bar.getProperties().set ("vxDarkTop", 0);
    EXPECT_TRUE (vx::isOnDark (&control));
}
