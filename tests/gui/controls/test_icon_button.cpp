// The icon button: a click through a window's peer, the pill rule, the glyph colours of the
// dark-ground protocol, and glyph shapes where a wrong direction or a missing glyph shows.

#include "ControlsSupport.h"

#include "kit/IconButton.h"
#include "kit/Theme.h"

using namespace controlstest;

namespace
{

juce::Image paintIcon (vx::IconButton& b, bool highlighted = false, bool down = false)
{
    auto image = blank (b.getWidth(), b.getHeight());
    juce::Graphics g (image);
    b.paintButton (g, highlighted, down);
    return image;
}

TEST (IconButton, ClickCallsOnClickOnce)
{
    vx::IconButton button ("dice", vx::IconButton::dice);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    MouseWindow window (button, 22, 22);
    ASSERT_TRUE (window.isValid());

    window.click ({ 11.0f, 11.0f });
    EXPECT_EQ (clicks, 1);

    window.pause();
    window.down ({ 11.0f, 11.0f });
    window.drag ({ 60.0f, 11.0f });
    window.up ({ 60.0f, 11.0f }); // released outside: no click
    EXPECT_EQ (clicks, 1);
}

TEST (IconButton, PillOnlyAboveTwentyPixelsOffDarkAndWhenNotSwitchedOff)
{
    // (11, 3) lies inside the pill circle but outside every glyph box.
    vx::IconButton big ("b", vx::IconButton::plus);
    big.setSize (22, 22);
    EXPECT_TRUE (near (paintIcon (big).getPixelAt (11, 3), vx::colours::iconPillTop, 10));
    EXPECT_TRUE (near (paintIcon (big, true, true).getPixelAt (11, 3), vx::colours::iconPillDownTop, 10));

    vx::IconButton small ("s", vx::IconButton::plus);
    small.setSize (20, 20);
    EXPECT_EQ (paintIcon (small).getPixelAt (10, 3).getAlpha(), 0);

    big.getProperties().set ("vxIconPill", false);
    EXPECT_EQ (paintIcon (big).getPixelAt (11, 3).getAlpha(), 0);

    big.getProperties().remove ("vxIconPill");
    vx::markOnDark (big);
    EXPECT_EQ (paintIcon (big).getPixelAt (11, 3).getAlpha(), 0);
}

TEST (IconButton, GlyphColourFollowsStateAndGround)
{
    // A plus without pill: its centre pixel is solid glyph colour.
    struct Case
    {
        const char* name;
        bool onDark, enabled, toggled, highlighted;
        juce::Colour expected;
    };
    const Case cases[] = {
        { "light", false, true, false, false, vx::colours::label },
        { "light hovered", false, true, false, true, vx::colours::text },
        { "light toggled", false, true, true, false, vx::colours::text },
        { "light disabled", false, false, false, false, vx::colours::textDisabled.withAlpha ((juce::uint8) 128) },
        { "dark", true, true, false, false, vx::colours::textStrong },
        { "dark hovered", true, true, false, true, vx::colours::white },
        { "dark disabled", true, false, false, false, vx::colours::textSoft.withAlpha ((juce::uint8) 102) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vx::IconButton b ("plus", vx::IconButton::plus);
        b.setSize (40, 40);
        b.getProperties().set ("vxIconPill", false);
        if (c.onDark)
            vx::markOnDark (b);
        b.setEnabled (c.enabled);
        b.setToggleState (c.toggled, juce::dontSendNotification);
        EXPECT_TRUE (near (paintIcon (b, c.highlighted).getPixelAt (20, 20), c.expected, 3));
    }
}

TEST (IconButton, EveryKindDrawsItsOwnGlyph)
{
    std::vector<juce::Image> images;
    for (int kind = 0; kind <= vx::IconButton::numKinds; ++kind)
    {
        vx::IconButton b ("k", kind);
        b.setSize (40, 40);
        b.getProperties().set ("vxIconPill", false);
        images.push_back (paintIcon (b));
    }

    for (int kind = 0; kind < vx::IconButton::numKinds; ++kind)
    {
        EXPECT_GT (inkCount (images[(size_t) kind]), 20) << "kind " << kind;
        for (int other = 0; other < kind; ++other)
            EXPECT_FALSE (sameImage (images[(size_t) kind], images[(size_t) other])) << kind << " == " << other;
    }
    EXPECT_EQ (inkCount (images.back()), 0); // an unknown kind draws no glyph
}

TEST (IconButton, RedoIsTheMirrorImageOfUndo)
{
    vx::IconButton undo ("u", vx::IconButton::undo), redo ("r", vx::IconButton::redo);
    for (auto* b : { &undo, &redo })
    {
        b->setSize (40, 40);
        b->getProperties().set ("vxIconPill", false);
    }
    const auto u = paintIcon (undo);
    const auto r = paintIcon (redo);

    int mismatches = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            mismatches += colourDistance (u.getPixelAt (x, y), r.getPixelAt (39 - x, y)) > 40 ? 1 : 0;
    EXPECT_LT (mismatches, 8);

    // Undo's head sits on the left: the arc starts at 9 o'clock.
    int left = 0, right = 0;
    for (int y = 18; y < 32; ++y)
        for (int x = 0; x < 40; ++x)
            (x < 20 ? left : right) += u.getPixelAt (x, y).getAlpha();
    EXPECT_GT (left, right);
}

TEST (IconButton, ChevronsPointTheirWay)
{
    // Glyph box of a 40 px button without pill: S = 22.4 at (8.8, 8.8); centre 20, r0 = 11.2;
    // the tip lies a / 2 = 0.21 r0 from the centre in the chevron's direction, the open side
    // the same distance against it.
    const float tip = 0.21f * 11.2f;
    const std::pair<int, juce::Point<float>> cases[] = {
        { vx::IconButton::chevronUp, { 0.0f, -1.0f } },
        { vx::IconButton::chevronDown, { 0.0f, 1.0f } },
        { vx::IconButton::chevronLeft, { -1.0f, 0.0f } },
        { vx::IconButton::chevronRight, { 1.0f, 0.0f } },
    };

    for (const auto& [kind, dir] : cases)
    {
        SCOPED_TRACE (kind);
        vx::IconButton b ("c", kind);
        b.setSize (40, 40);
        b.getProperties().set ("vxIconPill", false);
        const auto image = paintIcon (b);
        const auto direction = dir; // a structured binding cannot be captured before C++20
        const auto at = [&] (float k) { return juce::Point<float> (20.0f, 20.0f) + direction * k; };
        EXPECT_TRUE (hasInk (image, (int) at (tip).x, (int) at (tip).y));
        EXPECT_FALSE (hasInk (image, (int) at (-tip).x, (int) at (-tip).y, 40));
    }
}

} // namespace
