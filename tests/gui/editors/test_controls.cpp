// The parameter controls: names and help, the classic knob's label (name, value on hover),
// the compact placement, Vary editing as one undo step, and the toggle and choice bindings.

#include "EditorTestSupport.h"

#include "framework/editor/ParameterControls.h"
#include "kit/HelpBar.h"
#include "kit/Theme.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/ImageProbes.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{

using editortest::pump;

class ControlsTest : public ::testing::Test
{
protected:
    vorltest::TempHome home { "vorl-editors-home" };
    halvane::HalvaneProcessor processor;
};

TEST_F (ControlsTest, NamesAndHelpTexts)
{
    tessary::Knob rate (processor, "loPosRate", {});
    EXPECT_EQ (rate.getDisplayName(), processor.valueTreeState.getParameter ("loPosRate")->getName (32));
    EXPECT_EQ (rate.getSlider().getName(), rate.getDisplayName());
    EXPECT_EQ (vx::propertyString (rate, vx::props::helpText), "Speed of the modulator (Alt+drag: random range)");
    EXPECT_FALSE (vx::hasProperty (rate.getSlider(), vx::props::helpName)); // help sits on the knob

    tessary::Knob attack (processor, "loPosAtt", "Attack");
    EXPECT_EQ (attack.getDisplayName(), "Attack");
    EXPECT_EQ (vx::propertyString (attack, vx::props::helpName), "Attack");

    // A knob on a choice parameter has no Vary slot and no Vary ending.
    tessary::Knob shape (processor, "loPosShape", {});
    EXPECT_LT (shape.getVaryIndex(), 0);
    EXPECT_EQ (vx::propertyString (shape, vx::props::helpText), "Waveform of the modulator");
    EXPECT_FALSE (shape.isTimerRunning());

    tessary::ParamButton solo (processor, "loSolo", {});
    EXPECT_EQ (solo.getButtonText(), processor.valueTreeState.getParameter ("loSolo")->getName (32));
    EXPECT_EQ (vx::propertyString (solo, vx::props::helpText), "Listen to this band only");

    tessary::ParamChoice division (processor, "loPosDiv", {});
    EXPECT_EQ (division.getBox().getNumItems(), processor.valueTreeState.getParameter ("loPosDiv")->getAllValueStrings().size());
    EXPECT_EQ (vx::propertyString (division, vx::props::helpText), "");
}

// A component on the desktop holding one control, so that the mouse can reach it.
struct OnDesktop
{
    explicit OnDesktop (juce::Component& child, int w = 120, int h = 140)
    {
        window.setSize (w, h);
        child.setBounds (0, 0, w, h);
        window.addAndMakeVisible (child);
        window.setTopLeftPosition ({ 200, 200 });
        window.addToDesktop (0);
        window.setVisible (true);
        pump (60);
    }
    ~OnDesktop()
    {
        window.removeFromDesktop();
        window.removeAllChildren();
    }
    juce::Component window;
};

TEST_F (ControlsTest, ClassicKnobShowsItsValueWhileHovered)
{
    tessary::Knob knob (processor, "mix", {});
    OnDesktop shown (knob, 94, 112);

    // Classic layout at 94 x 112: line 16, two lines for the name, knob side 70 centred above.
    EXPECT_EQ (knob.getLabel().getBounds(), juce::Rectangle<int> (0, 80, 94, 32));
    EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (12, 7, 70, 70));

    editortest::moveMouseTo (shown.window, { 1, 1 });
    knob.updateLabelText();
    EXPECT_EQ (knob.getLabel().getText(), "Mix");
    EXPECT_EQ (knob.getLabel().findColour (juce::Label::textColourId), vx::colours::label);

    editortest::moveMouseOver (knob.getSlider());
    EXPECT_EQ (knob.getLabel().getText(), knob.getSlider().getTextFromValue (knob.getSlider().getValue()));
    EXPECT_EQ (knob.getLabel().findColour (juce::Label::textColourId), vx::colours::text);

    editortest::moveMouseTo (shown.window, { 1, 1 });
    EXPECT_EQ (knob.getLabel().getText(), "Mix");
    EXPECT_EQ (knob.getLabel().findColour (juce::Label::textColourId), vx::colours::label);
}

TEST_F (ControlsTest, KnobFollowsTheParameterAndDoubleClickRestoresTheDefault)
{
    tessary::Knob knob (processor, "loVol", {});
    knob.setSize (94, 112);
    auto* parameter = processor.valueTreeState.getParameter ("loVol");
    const float defaultPlain = parameter->convertFrom0to1 (parameter->getDefaultValue());

    vorltest::setPlainValue (*parameter, -12.0f);
    pump (30);
    EXPECT_NEAR (knob.getSlider().getValue(), -12.0, 1.0e-3);

    knob.getSlider().setValue (3.0, juce::sendNotificationSync); // as a drag would, through the attachment
    EXPECT_NEAR (vorltest::plainValue (*parameter), 3.0f, 1.0e-3f);
    ASSERT_GT (std::abs (3.0f - defaultPlain), 1.0f);

    // A double click on the knob itself, through its window.
    vorltest::PeerMouse mouse (knob);
    ASSERT_TRUE (mouse.isValid());
    mouse.doubleClick (knob.getLocalPoint (&knob.getSlider(), knob.getSlider().getLocalBounds().getCentre().toFloat()));
    EXPECT_NEAR (vorltest::plainValue (*parameter), defaultPlain, 1.0e-3f);
    EXPECT_NEAR (knob.getSlider().getValue(), defaultPlain, 1.0e-3);
}

// A classic knob's name goes on two lines only between words, at the space that keeps the
// wider line narrowest, and stays on one line when it fits narrowed or only one line fits.
TEST_F (ControlsTest, KnobLabelBreaksNamesBetweenWords)
{
    const auto font = vx::archivoFont (0.86f * 12.0f);
    const float narrow = 56.0f; // a knob's width at the generic editor's smallest scale
    struct Case
    {
        const char* text;
        float width;
        int maxLines;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        { "High Position Mod Depth", narrow, 2, { "High Position", "Mod Depth" } },
        { "Low Width Mod Release", narrow, 2, { "Low Width", "Mod Release" } },
        { "High Position Mod Depth", narrow, 1, { "High Position Mod Depth" } },
        { "Mix", narrow, 2, { "Mix" } },
        { "  Mix  ", narrow, 2, { "Mix" } },
        { "Supercalifragilistic", 20.0f, 2, { "Supercalifragilistic" } },
        { "A B", 4.0f, 2, { "A", "B" } },
    };
    for (const auto& c : cases)
    {
        juce::StringArray expected;
        for (auto* line : c.lines)
            expected.add (line);
        EXPECT_EQ (tessary::KnobLabel::breakLines (c.text, font, c.width, c.maxLines, 0.8f), expected)
            << c.text << " in " << c.width << ", " << c.maxLines << " lines";
    }

    // A name a little too wide for one line is narrowed onto it rather than broken.
    const float width = font.getStringWidthFloat ("Low Position");
    EXPECT_EQ (tessary::KnobLabel::breakLines ("Low Position", font, 0.9f * width, 2, 0.8f).size(), 1);
    EXPECT_EQ (tessary::KnobLabel::breakLines ("Low Position", font, 0.7f * width, 2, 0.8f).size(), 2);
}

// The colour of the most opaque pixel in rows [top, bottom) of a picture, and how many pixels
// there carry ink.
struct RowInk
{
    int pixels = 0;
    juce::Colour strongest;
};

RowInk inkIn (const juce::Image& image, int top, int bottom)
{
    RowInk ink;
    for (int y = juce::jmax (0, top); y < juce::jmin (bottom, image.getHeight()); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() == 0)
                continue;
            ++ink.pixels;
            if (c.getAlpha() > ink.strongest.getAlpha())
                ink.strongest = c;
        }
    return ink;
}

bool sameRgb (juce::Colour a, juce::Colour b, int tolerance = 8)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

TEST_F (ControlsTest, CompactPlacementFollowsTheKnobGeometry)
{
    tessary::Knob knob (processor, "mix", {});
    knob.setRole (1);
    EXPECT_TRUE (knob.isCompact());
    EXPECT_FALSE (knob.getLabel().isVisible());
    EXPECT_EQ (vx::propertyInt (knob.getSlider(), vx::props::knobRole, -1), 1);

    const auto g = vx::knobGeometry (1);
    knob.setSize (juce::roundToInt (g.cellWidth * 2.0f), juce::roundToInt (g.cellHeight * 2.0f));
    const float s = (float) knob.getWidth() / g.cellWidth;
    EXPECT_EQ (knob.getSlider().getWidth(), juce::roundToInt (s * g.knobSize));
    EXPECT_EQ (knob.getSlider().getY(), juce::roundToInt (s * g.knobTop));
    EXPECT_NEAR (knob.getSlider().getBounds().getCentreX(), knob.getWidth() / 2, 1);

    // A role outside 0..2 takes the large geometry and keeps the role as given.
    knob.setRole (7);
    EXPECT_EQ (vx::propertyInt (knob.getSlider(), vx::props::knobRole, -1), 7);
    EXPECT_EQ (knob.geometry.knobSize, vx::knobGeometry (0).knobSize);

    // What the knob paints itself (its slider hidden): at the cell's size a name line and the
    // value chip under it.
    knob.geometry = g;
    knob.getSlider().setVisible (false);
    const int nameTop = juce::roundToInt (g.labelTop), nameBottom = juce::roundToInt (g.labelTop + g.labelHeight);
    const int chipTop = juce::roundToInt (g.valueTop);
    knob.setSize (juce::roundToInt (g.cellWidth), juce::roundToInt (g.cellHeight));
    auto picture = vorltest::render (knob);
    EXPECT_GT (inkIn (picture, nameTop, nameBottom).pixels, 20) << "the name";
    EXPECT_GT (inkIn (picture, chipTop, picture.getHeight()).pixels, 200) << "the chip";

    // Too short for the chip: only the one line, nothing where the chip would start.
    knob.setSize (juce::roundToInt (g.cellWidth), chipTop + 5);
    picture = vorltest::render (knob);
    const auto line = inkIn (picture, nameTop, nameBottom);
    EXPECT_GT (line.pixels, 20);
    EXPECT_TRUE (sameRgb (line.strongest, vx::colours::label)) << line.strongest.toDisplayString (true);
    EXPECT_EQ (inkIn (picture, chipTop, picture.getHeight()).pixels, 0);

    // Disabled, that line is drawn in the disabled text colour.
    knob.setEnabled (false);
    picture = vorltest::render (knob);
    const auto disabled = inkIn (picture, nameTop, nameBottom);
    EXPECT_GT (disabled.pixels, 20);
    EXPECT_TRUE (sameRgb (disabled.strongest, vx::colours::textDisabled)) << disabled.strongest.toDisplayString (true);
}

// An Alt-drag edits the Vary range; its start and end take undo snapshots, so the edit is one
// undo step that undo takes back.
TEST_F (ControlsTest, VaryDragIsOneUndoStep)
{
    tessary::Knob knob (processor, "midWid", {});
    const int slot = knob.getVaryIndex();
    ASSERT_GE (slot, 0);
    auto& slider = knob.getSlider();
    ASSERT_TRUE (slider.isVaryEditingAvailable());

    processor.pushUndoSnapshot();
    const auto entriesBefore = processor.getUndoHistory().size();

    slider.onVaryDragStart();
    slider.setVaryRange (0.25f);
    slider.onVaryDragEnd();
    EXPECT_FLOAT_EQ (processor.vary.range (slot), 0.25f);
    EXPECT_EQ (processor.getUndoHistory().size(), entriesBefore + 1);
    EXPECT_EQ (vx::propertyString (knob, vx::props::helpText), "Stereo width of this band (Alt+drag: random range)");

    processor.undo();
    EXPECT_FLOAT_EQ (processor.vary.range (slot), 0.0f);
    processor.redo();
    EXPECT_FLOAT_EQ (processor.vary.range (slot), 0.25f);
}

TEST_F (ControlsTest, ToggleAndChoiceFollowTheirParameters)
{
    tessary::ParamButton mute (processor, "midMute", {});
    EXPECT_TRUE (mute.getClickingTogglesState());
    mute.triggerClick();
    pump (20);
    EXPECT_GT (processor.valueTreeState.getParameter ("midMute")->getValue(), 0.5f);

    auto* mix = processor.valueTreeState.getParameter ("midMute");
    mix->setValueNotifyingHost (0.0f);
    pump (30);
    EXPECT_FALSE (mute.getToggleState());

    tessary::ParamChoice shape (processor, "hiVolShape", "Shape");
    EXPECT_EQ (shape.getLabel().getText(), "Shape");
    shape.getBox().setSelectedId (3, juce::sendNotificationSync);
    auto* parameter = processor.valueTreeState.getParameter ("hiVolShape");
    EXPECT_NEAR (vorltest::plainValue (*parameter), 2.0f, 1.0e-4f);

    // Two lines of 16 for the name, the box 1.6 lines high under them.
    shape.setSize (100, 74);
    EXPECT_EQ (shape.getLabel().getBounds(), juce::Rectangle<int> (0, 0, 100, 32));
    EXPECT_EQ (shape.getBox().getBounds(), juce::Rectangle<int> (0, 32 + (42 - 25) / 2, 100, 25));
}

} // namespace
