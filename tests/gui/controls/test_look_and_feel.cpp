// The look-and-feel: pixel probes where a wrong face, fill or corner would show, the font sizes
// of the kit and of the framework layer (classic and layout mode), the typeface mapping and the
// colours the framework layer replaces.

#include "ControlsSupport.h"

#include "kit/KnobPainter.h"
#include "kit/Theme.h"

using namespace controlstest;

namespace
{

// A component tree with the framework's look-and-feel at its root.
struct Board
{
    // Sets the look-and-feel only on the root; children added by put have none of their own, so
    // they pick up lf through their parent when painted or asked for fonts.
    Board() { root.setLookAndFeel (&lf); root.setSize (400, 200); }
    // Leaves the root with no children and no look-and-feel pointer before the members are
    // destroyed, so nothing still points at lf or at stack components from the test.
    ~Board() { root.removeAllChildren(); root.setLookAndFeel (nullptr); }

    // Adds the component as a visible child of the root at the origin with the given size, and
    // returns the same reference so a test can chain on it.
    template <typename T>
    T& put (T& c, int w, int h)
    {
        root.addAndMakeVisible (c);
        c.setBounds (0, 0, w, h);
        return c;
    }

    // The accent colour given here is read back unchanged by getAccentColour in the colour test at
    // the end.
    tessary::LookAndFeel lf { juce::Colour (0xff47c797) };
    juce::Component root;
};

// Linear ramp from top at y0 to bottom at y1, clamped outside that span; for the toggled face, y
// 18.5 between 0.5 and 22.5 gives proportion 18 / 22 ≈ 0.82 towards bottom.
juce::Colour gradientAt (juce::Colour top, float y0, juce::Colour bottom, float y1, float y)
{
    return top.interpolatedWith (bottom, juce::jlimit (0.0f, 1.0f, (y - y0) / (y1 - y0)));
}

// The pixel of the button's face with the least (or most) brightness.
juce::Colour extremePixel (const juce::Image& image, juce::Rectangle<int> area, bool darkest)
{
    // Seeded with the area's top-left pixel, which is what comes back for an empty area; the
    // strict comparison keeps the first pixel found when several tie.
    juce::Colour best = image.getPixelAt (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (darkest ? c.getPerceivedBrightness() < best.getPerceivedBrightness()
                        : c.getPerceivedBrightness() > best.getPerceivedBrightness())
                best = c;
        }
    return best;
}

//==============================================================================
TEST (LookAndFeelButtons, ToggledFaceIsCopperOnLightAndFlatAccentOnDark)
{
    Board board;
    juce::TextButton button ("On");
    board.put (button, 80, 24);
    button.setToggleState (true, juce::dontSendNotification);

    // Free-standing: the face spans y 0.5 .. m + 0.5 with m = 22; the lower half has no sheen.
    auto image = render (button);
    // Row 18 is sampled at its centre, 18.5, in the lower half where the face is a plain two-stop
    // gradient, so the expected colour is that gradient at that height.
    EXPECT_TRUE (near (image.getPixelAt (10, 18),
                       gradientAt (juce::Colour (0xffe5b484), 0.5f, juce::Colour (0xff96552d), 22.5f, 18.5f), 8));

    button.setToggleState (false, juce::dontSendNotification);
    image = render (button);
    EXPECT_TRUE (near (image.getPixelAt (10, 18),
                       gradientAt (vx::colours::raisedTop, 0.5f, vx::colours::raisedBottom, 22.5f, 18.5f), 8));

    // On a dark ground the toggled face is flat: rows 12 and 20 must both match the accent, which
    // a gradient would fail.
    vx::markOnDark (button);
    button.setToggleState (true, juce::dontSendNotification);
    image = render (button);
    EXPECT_TRUE (near (image.getPixelAt (10, 12), vx::colours::accent, 3));
    EXPECT_TRUE (near (image.getPixelAt (10, 20), vx::colours::accent, 3));
}

TEST (LookAndFeelButtons, ToggledTextIsDarkOnCopperAndLightOnDark)
{
    // Attached straight to the button instead of through a Board, and left in its default mode, so
    // the font size comes from the button's height.
    tessary::LookAndFeel lf (juce::Colour (0xff47c797)); // classic: fonts sized from the button
    juce::TextButton button ("HH");
    button.setLookAndFeel (&lf);
    button.setSize (80, 40);
    button.setToggleState (true, juce::dontSendNotification);

    // A 20 x 20 box around the centre of the 80 x 40 button, where the text lies; the darkest
    // pixel there is the text on copper, the brightest is the text on dark.
    const juce::Rectangle<int> text (30, 10, 20, 20);
    EXPECT_TRUE (near (extremePixel (render (button), text, true), juce::Colour (0xff1c130c), 24));

    vx::markOnDark (button);
    EXPECT_TRUE (near (extremePixel (render (button), text, false), vx::colours::textStrong, 24));
    // Drops the button's pointer to lf before both go out of scope.
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeelButtons, ConnectedSidesHaveSquareCorners)
{
    Board board;
    juce::TextButton button ("Seg");
    board.put (button, 60, 24);

    // Connected on the right only: the right corners must be fully opaque, the rounded left
    // corners fully transparent.
    button.setConnectedEdges (juce::Button::ConnectedOnRight);
    auto image = render (button);
    EXPECT_EQ (image.getPixelAt (59, 0).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (59, 23).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 23).getAlpha(), 0);

    // The flat face fills the whole height: no lip row, no shadow offset.
    EXPECT_TRUE (near (image.getPixelAt (30, 22), vx::colours::well, 8));

    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    image = render (button);
    // Connected on both sides, every corner is square and so fully opaque.
    for (auto corner : { juce::Point<int> (0, 0), { 59, 0 }, { 0, 23 }, { 59, 23 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 255);
}

TEST (LookAndFeelButtons, ChevronTextDrawsAChevronPointingItsWay)
{
    Board board;
    juce::TextButton left ("<"), right (">");
    board.put (left, 26, 24);
    board.put (right, 26, 24);

    // m = 0.16 x 24 = 3.84: the tip of "<" at x 13 - 1.92, of ">" at 13 + 1.92, both at y 12.
    const auto l = render (left), r = render (right);
    // Brightness above 0.5 counts as chevron stroke rather than face.
    const auto bright = [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.5f; };
    // x 11 holds the tip of "<" at 13 - 1.92 = 11.08; x 15 lies on its open side, which must stay
    // dark.
    EXPECT_TRUE (bright (l.getPixelAt (11, 12)));
    EXPECT_FALSE (bright (l.getPixelAt (15, 12)));
    // The mirror case: the tip of ">" at 14.92 falls in pixel 14, and x 10 is its open side.
    EXPECT_TRUE (bright (r.getPixelAt (14, 12)));
    EXPECT_FALSE (bright (r.getPixelAt (10, 12)));
}

//==============================================================================
TEST (LookAndFeelSwitches, OnTrackTakesTheAccentAndTheSwitchSitsByItsText)
{
    Board board;
    juce::ToggleButton sw;
    board.put (sw, 40, 22);

    // f = 13.64, sw = 24.55, centred at x0 = 7.72: the knob sits at the end the state points to.
    sw.setToggleState (true, juce::dontSendNotification);
    auto image = render (sw);
    // Both probes sit on the track away from the knob, so they show the track fill for the given
    // state: accent when on, plain track when off.
    EXPECT_TRUE (near (image.getPixelAt (11, 11), vx::colours::accent, 3));

    sw.setToggleState (false, juce::dontSendNotification);
    image = render (sw);
    EXPECT_TRUE (near (image.getPixelAt (28, 11), vx::colours::track, 3));
    EXPECT_EQ (image.getPixelAt (3, 11).getAlpha(), 0); // centred: nothing at the left edge

    // With a label the switch is no longer centred in the button but starts near the left edge, so
    // x 4 is already on its track.
    juce::ToggleButton withText ("Sync");
    board.put (withText, 100, 22);
    withText.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (render (withText).getPixelAt (4, 11), vx::colours::accent, 3)); // starts at x 2
}

//==============================================================================
TEST (LookAndFeelSliders, BarFillsToTheValueInTranslucentAccent)
{
    Board board;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    board.put (bar, 100, 20);
    bar.setRange (0.0, 1.0);
    bar.setValue (0.5, juce::dontSendNotification);

    auto image = render (bar);
    // At value 0.5 on a 100 px bar the fill ends near x 50: x 20 shows the translucent accent over
    // the well, x 80 the bare well.
    EXPECT_TRUE (near (image.getPixelAt (20, 10), vx::colours::well.overlaidWith (vx::colours::accent.withAlpha ((juce::uint8) 0x8c)), 4));
    EXPECT_TRUE (near (image.getPixelAt (80, 10), vx::colours::well, 4));

    // A track colour set on the slider replaces the accent, and is drawn opaque here.
    bar.setColour (juce::Slider::trackColourId, vx::colours::sage);
    image = render (bar);
    EXPECT_TRUE (near (image.getPixelAt (20, 10), vx::colours::sage, 4));

    bar.setEnabled (false); // value fills at half their alpha
    image = render (bar);
    EXPECT_TRUE (near (image.getPixelAt (20, 10), vx::colours::well.overlaidWith (vx::colours::sage.withAlpha (0.5f)), 4));
}

// A range symmetric about zero makes the slider bipolar: on 200 px, zero sits at x 100 and 0.5 at
// x 150, so x 120 is filled and x 80 is not.
TEST (LookAndFeelSliders, LinearFillStartsAtZeroWhenBipolar)
{
    Board board;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    board.put (slider, 200, 20);
    slider.setRange (-1.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);

    // Zero lies in the middle and the thumb at three quarters of the track.
    auto image = render (slider);
    EXPECT_TRUE (near (image.getPixelAt (120, 10), vx::colours::accent, 4));
    EXPECT_TRUE (near (image.getPixelAt (80, 10), vx::colours::track, 4));

    // With the property false the fill runs from the left end to the thumb, so x 30 and x 80 both
    // show the accent.
    slider.getProperties().set ("bipolar", false); // the property wins over the range
    image = render (slider);
    EXPECT_TRUE (near (image.getPixelAt (80, 10), vx::colours::accent, 4));
    EXPECT_TRUE (near (image.getPixelAt (30, 10), vx::colours::accent, 4));
}

TEST (LookAndFeelSliders, RotaryWithoutRoleIsALargeKnobInTheCentredSquare)
{
    Board board;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    board.put (slider, 100, 60);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.3, juce::dontSendNotification);
    // Start and end angles of 1.25 pi and 2.75 pi, a sweep of 1.5 pi.
    const float start = juce::MathConstants<float>::pi * 1.25f, end = juce::MathConstants<float>::pi * 2.75f;
    // The same knob state the look-and-feel builds from this slider at 0.3, so both paths can be
    // compared pixel for pixel.
    const auto state = vx::makeKnobState (slider, 0.3f, start, end);

    const auto viaLookAndFeel = [&] (int width, int height)
    {
        auto image = blank (100, 60);
        juce::Graphics g (image);
        board.lf.drawRotarySlider (g, 0, 0, width, height, 0.3f, start, end, slider);
        return image;
    };
    const auto direct = [&] (juce::Rectangle<float> r, int sizeClass)
    {
        auto image = blank (100, 60);
        juce::Graphics g (image);
        vx::drawKnob (g, r, state, sizeClass);
        return image;
    };

    // The largest square centred in 100 x 60 is 60 x 60 at x 20; size class 0 is the large knob.
    const auto centredLarge = direct ({ 20.0f, 0.0f, 60.0f, 60.0f }, 0);
    EXPECT_GT (inkCount (centredLarge), 100);
    // Role -1 means the property is left unset; role 3 must draw the same image as no role at all.
    for (int role : { -1, 3 })
    {
        if (role >= 0)
            slider.getProperties().set ("vxKnobRole", role);
        EXPECT_TRUE (sameImage (viaLookAndFeel (100, 60), centredLarge)) << "role " << role;
    }

    // Role 1 uses the whole 100 x 60 rectangle with size class 1, not the centred square.
    slider.getProperties().set ("vxKnobRole", 1);
    EXPECT_TRUE (sameImage (viaLookAndFeel (100, 60), direct ({ 0.0f, 0.0f, 100.0f, 60.0f }, 1)));

    slider.getProperties().remove ("vxKnobRole");
    // A box only 7 px wide is below the 8 px minimum and gets no ink.
    EXPECT_EQ (inkCount (viaLookAndFeel (7, 60)), 0); // under 8 px: nothing
}

//==============================================================================
TEST (LookAndFeelComboBoxes, TextRoomDependsOnTheArrow)
{
    Board board;
    juce::ComboBox wide, narrow;
    board.put (wide, 140, 24);
    board.put (narrow, 50, 24);

    // Returns the bounds of the first Label child of the box, or an empty rectangle if there is
    // none.
    const auto labelBounds = [] (juce::ComboBox& box)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getBounds();
        return juce::Rectangle<int>();
    };

    // 140 - 8 - 104 = 28 = 20 px of arrow room plus the 8 px inset; the narrow box keeps 5 px on
    // each side: 5 + 40 + 5 = 50.
    EXPECT_EQ (labelBounds (wide), juce::Rectangle<int> (8, 0, 104, 24));   // arrow room 20, inset 8
    EXPECT_EQ (labelBounds (narrow), juce::Rectangle<int> (5, 0, 40, 24));  // no arrow, inset 5

    // The arrow is drawn only on the wide box: its stroke crosses x = W - a - 6 at mid height.
    const auto wideImage = render (wide), narrowImage = render (narrow);
    // x 126 is 14 px in from the right edge of the wide box; x 36 is the same offset on the narrow
    // box, where no arrow is drawn and the pixel stays dark.
    EXPECT_GT (wideImage.getPixelAt (126, 13).getPerceivedBrightness(), 0.4f);
    EXPECT_LT (narrowImage.getPixelAt (36, 13).getPerceivedBrightness(), 0.3f);
}

//==============================================================================
TEST (LookAndFeelFonts, FrameworkFontsInClassicAndLayoutMode)
{
    tessary::LookAndFeel lf (juce::Colour (0xff47c797));
    juce::TextButton button ("Go");
    juce::ComboBox box;

    // Resizes the button and asks for its font at the same height, returning the font height.
    const auto buttonFont = [&] (int w, int h)
    {
        button.setSize (w, h);
        return lf.getTextButtonFont (button, h).getHeight();
    };

    EXPECT_NEAR (buttonFont (200, 20), 9.2f, 1.0e-4);
    EXPECT_NEAR (buttonFont (400, 100), 36.0f, 1.0e-4);
    // Height 10 would give a font under 9, so it is raised to the floor of 9.
    EXPECT_NEAR (buttonFont (200, 10), 9.0f, 1.0e-4);

    // A text twice as wide as 86 % of the button shrinks to half, not below 9.
    button.setButtonText ("Randomise the whole section");
    // 18.4 is the font for a 40 px button; the width is chosen so this text fills twice 86 % of
    // the button, which halves the font to about 9.2.
    const float wide = vx::archivoFont (18.4f).getStringWidthFloat (button.getButtonText());
    const int width = juce::roundToInt (wide / (2.0f * 0.86f));
    EXPECT_NEAR (buttonFont (width, 40), 9.2f, 0.1f);
    // Halving the width again would ask for about 4.6, but the floor of 9 holds.
    EXPECT_GE (buttonFont (width / 2, 40), 9.0f);

    box.setSize (120, 30);
    EXPECT_NEAR (lf.getComboBoxFont (box).getHeight(), 13.8f, 1.0e-4);
    EXPECT_NEAR (lf.getPopupMenuFont().getHeight(), 15.0f, 1.0e-4);

    // Layout mode: the button font no longer depends on size or text width, and the popup menu
    // font stays at 15 in both modes.
    lf.setFixedSizeFonts (1.2f);
    EXPECT_NEAR (buttonFont (30, 12), 13.8f, 1.0e-4);
    EXPECT_NEAR (buttonFont (width, 40), 13.8f, 1.0e-4); // not shrunk in layout mode
    EXPECT_NEAR (lf.getComboBoxFont (box).getHeight(), 14.4f, 1.0e-4);
    EXPECT_NEAR (lf.getPopupMenuFont().getHeight(), 15.0f, 1.0e-4);

    // Returning to component-sized fonts restores the classic result for the same button.
    lf.setComponentSizedFonts();
    EXPECT_NEAR (buttonFont (200, 20), 9.2f, 1.0e-4);
}

TEST (LookAndFeelFonts, SliderTextBoxFontFollowsTheLabelHeightAndStyle)
{
    tessary::LookAndFeel lf (juce::Colour (0xff47c797));
    juce::Slider rotary (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Label inRotary, inLinear, alone;
    // The labels are made children of the sliders so the look-and-feel can tell a rotary text box
    // from a linear one by the parent; alone has no slider parent and keeps its own font.
    rotary.addChildComponent (inRotary);
    linear.addChildComponent (inLinear);

    const auto height = [&] (juce::Label& l, int h)
    {
        l.setSize (50, h);
        return lf.getLabelFont (l).getHeight();
    };

    // The same 30 px label gets 23.4 inside a rotary slider and 15 inside a linear one; at 10 px
    // the linear case is raised to the floor of 9.
    EXPECT_NEAR (height (inRotary, 30), 23.4f, 1.0e-4);
    EXPECT_NEAR (height (inLinear, 30), 15.0f, 1.0e-4);
    EXPECT_NEAR (height (inLinear, 10), 9.0f, 1.0e-4);
    alone.setFont (juce::Font (17.0f));
    EXPECT_NEAR (height (alone, 30), 17.0f, 1.0e-4);

    // Detaches the labels from the sliders before the scope ends.
    rotary.removeAllChildren();
    linear.removeAllChildren();
}

TEST (LookAndFeelFonts, KitFontsAndTypefaces)
{
    vx::LookAndFeel kit (juce::Colour (0xff47c797));
    juce::TextButton button ("Go");
    button.setSize (200, 20);
    EXPECT_NEAR (kit.getTextButtonFont (button, 20).getHeight(), 10.4f, 1.0e-4);
    EXPECT_NEAR (kit.getTextButtonFont (button, 40).getHeight(), 13.0f, 1.0e-4);
    EXPECT_NEAR (kit.getPopupMenuFont().getHeight(), 13.5f, 1.0e-4);
    EXPECT_NEAR (kit.getAlertWindowTitleFont().getHeight(), 15.0f, 1.0e-4);

    juce::ToggleButton toggle ("Retrigger");
    toggle.setBounds (5, 6, 10, 20);
    // Only the width changes: the text width at 12.5, rounded, plus 36; x, y and height are kept.
    kit.changeToggleButtonWidthToFitText (toggle);
    EXPECT_EQ (toggle.getBounds(),
               juce::Rectangle<int> (5, 6, juce::roundToInt (vx::archivoFont (12.5f).getStringWidthFloat ("Retrigger")) + 36, 20));

    // The default sans-serif face maps to Archivo: italic, bold (Medium), else Regular.
    ASSERT_NE (vx::archivoRegularTypeface(), nullptr);
    const juce::Font plain (12.0f);
    EXPECT_EQ (kit.getTypefaceForFont (plain), vx::archivoRegularTypeface());
    EXPECT_EQ (kit.getTypefaceForFont (plain.boldened()), vx::archivoMediumTypeface());
    EXPECT_EQ (kit.getTypefaceForFont (plain.italicised()), vx::archivoItalicTypeface());
    // A monospaced font is not mapped to the Archivo regular face.
    EXPECT_NE (kit.getTypefaceForFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, 0)),
               vx::archivoRegularTypeface());
}

TEST (LookAndFeelColours, FrameworkLayerSoftensLabelAndSwitchText)
{
    vx::LookAndFeel kit (juce::Colour (0xff47c797));
    tessary::LookAndFeel framework (juce::Colour (0xff47c797));

    // Each pair is a colour id and the value the kit look-and-feel must return for it; a failure
    // reports the id in hex.
    const std::pair<int, juce::Colour> kitColours[] = {
        { juce::Label::textColourId, vx::colours::label },
        { juce::ToggleButton::textColourId, vx::colours::label },
        { juce::PopupMenu::backgroundColourId, vx::colours::menu },
        { juce::TextButton::buttonOnColourId, vx::colours::accent },
        { juce::Slider::textBoxHighlightColourId, vx::colours::accent.withAlpha ((juce::uint8) 0x59) },
        { juce::ResizableWindow::backgroundColourId, juce::Colour (0xff0c0d10) },
        { juce::TextEditor::textColourId, juce::Colour (0xffefe5d8) },
    };
    for (const auto& [id, colour] : kitColours)
        EXPECT_EQ (kit.findColour (id), colour) << juce::String::toHexString (id);

    // The framework layer replaces the label and switch text colours with the text colour at alpha
    // 0xd9, while the menu background stays as in the kit.
    const auto softened = vx::colours::text.withAlpha ((juce::uint8) 0xd9);
    EXPECT_EQ (framework.findColour (juce::Label::textColourId), softened);
    EXPECT_EQ (framework.findColour (juce::ToggleButton::textColourId), softened);
    EXPECT_EQ (framework.findColour (juce::PopupMenu::backgroundColourId), vx::colours::menu);
    EXPECT_EQ (framework.getAccentColour(), juce::Colour (0xff47c797));
}

} // namespace
