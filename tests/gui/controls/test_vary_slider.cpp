// The Vary slider under mouse events delivered through a window's peer: Alt-drag edits the
// range and leaves the value alone, Alt+double-click clears it, the bound function objects are
// called in order, and everything else is juce::Slider's own behaviour.

#include "ControlsSupport.h"

#include "kit/VarySlider.h"

using controlstest::MouseWindow;

namespace
{

const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
const auto altShift = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier);

class VarySliderTest : public ::testing::Test
{
protected:
    VarySliderTest()
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
    }

    void bind (bool withOptional = true)
    {
        slider.getVaryRange = [this] { return range; };
        slider.setVaryRange = [this] (float r)
        {
            range = r;
            calls.push_back ("set " + juce::String (r, 2));
        };
        if (withOptional)
        {
            slider.onVaryDragStart = [this] { calls.push_back ("start"); };
            slider.onVaryDragEnd = [this] { calls.push_back ("end"); };
            slider.getVaryLive = [this] { return live; };
        }
    }

    double property (const char* key) const
    {
        return slider.getProperties().getWithDefault (key, -1.0);
    }

    // An Alt (or other) drag from the middle of the slider's lower part, by dy pixels upwards.
    void dragUp (MouseWindow& w, float dy, juce::ModifierKeys mods)
    {
        const juce::Point<float> from (50.0f, 90.0f);
        w.down (from, mods);
        w.drag (from.translated (0.0f, -dy * 0.5f), mods);
        w.drag (from.translated (0.0f, -dy), mods);
        w.up (from.translated (0.0f, -dy), mods);
    }

    vx::VarySlider slider;
    float range = 0.0f;
    float live = 0.0f;
    std::vector<juce::String> calls;
};

TEST_F (VarySliderTest, AltDragSetsTheRangeFromTheWholeDisplacementAndLeavesTheValue)
{
    struct Case
    {
        float startRange, upwards;
        bool shift;
        float expected;
    };
    const Case cases[] = {
        { 0.0f, 100.0f, false, 0.25f },
        { 0.0f, 300.0f, false, 0.5f },   // clamped at the maximum
        { 0.1f, -100.0f, false, 0.0f },  // downwards, clamped at 0
        { 0.0f, 100.0f, true, 0.05f },   // Shift: a fifth of the speed
        { 0.2f, 40.0f, false, 0.3f },
    };

    bind();
    MouseWindow window (slider, 100, 100);
    ASSERT_TRUE (window.isValid());

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("start " + juce::String (c.startRange) + ", up " + juce::String (c.upwards)
                      + (c.shift ? ", shift" : ""));
        range = c.startRange;
        calls.clear();
        window.pause();

        dragUp (window, c.upwards, c.shift ? altShift : alt);

        EXPECT_NEAR (range, c.expected, 1.0e-5);
        EXPECT_NEAR (property ("vxVaryRange"), c.expected, 1.0e-5);
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
        EXPECT_FALSE (slider.isVaryDragging());
        ASSERT_GE (calls.size(), 3u);
        EXPECT_EQ (calls.front(), "start");
        EXPECT_EQ (calls.back(), "end");
        for (size_t i = 1; i + 1 < calls.size(); ++i)
            EXPECT_TRUE (calls[i].startsWith ("set ")) << calls[i];
    }
}

TEST_F (VarySliderTest, ShiftDuringTheDragRescalesTheWholeDisplacement)
{
    bind();
    MouseWindow window (slider, 100, 100);
    const juce::Point<float> from (50.0f, 90.0f);

    window.down (from, alt);
    EXPECT_TRUE (slider.isVaryDragging());
    window.drag (from.translated (0.0f, -100.0f), alt);
    EXPECT_NEAR (range, 0.25f, 1.0e-5);
    window.drag (from.translated (0.0f, -101.0f), altShift);
    EXPECT_NEAR (range, 101.0f / 400.0f * 0.2f, 1.0e-5);
    window.drag (from.translated (0.0f, -102.0f), alt);
    EXPECT_NEAR (range, 102.0f / 400.0f, 1.0e-5);
    window.up (from.translated (0.0f, -102.0f), {});

    EXPECT_FALSE (slider.isVaryDragging());
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
}

TEST_F (VarySliderTest, AltDoubleClickClearsTheRangeBetweenStartAndEnd)
{
    bind();
    range = 0.3f;
    slider.setDoubleClickReturnValue (true, 0.1);
    MouseWindow window (slider, 100, 100);

    window.click ({ 50.0f, 50.0f }, alt);
    window.click ({ 50.0f, 50.0f }, alt);

    EXPECT_FLOAT_EQ (range, 0.0f);
    EXPECT_EQ ((double) slider.getProperties()["vxVaryRange"], 0.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5); // not the slider's double-click value

    // Each Alt mouse-down opens an edit that its mouse-up closes; the double-click itself then
    // runs start, reset and end.
    const std::vector<juce::String> expected { "start", "end", "start", "end", "start", "set 0.00", "end" };
    EXPECT_EQ (calls, expected);
}

TEST_F (VarySliderTest, DisabledSliderIgnoresAltDrag)
{
    bind();
    range = 0.1f;
    slider.setEnabled (false);
    MouseWindow window (slider, 100, 100);

    dragUp (window, 100.0f, alt);

    EXPECT_FLOAT_EQ (range, 0.1f);
    EXPECT_TRUE (calls.empty());
    EXPECT_FALSE (slider.getProperties().contains ("vxVaryRange"));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
}

TEST_F (VarySliderTest, PlainGesturesAreTheSlidersOwn)
{
    bind();
    slider.setDoubleClickReturnValue (true, 0.2);
    MouseWindow window (slider, 100, 100);

    dragUp (window, 60.0f, {});
    EXPECT_GT (slider.getValue(), 0.5);
    EXPECT_TRUE (calls.empty());

    window.pause();
    window.click ({ 50.0f, 50.0f });
    window.click ({ 50.0f, 50.0f });
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.2);
    EXPECT_TRUE (calls.empty());
    EXPECT_FLOAT_EQ (range, 0.0f);
}

TEST_F (VarySliderTest, WithoutRangeFunctionsAltDragMovesTheValue)
{
    // Only the optional callbacks are bound: Vary editing is not available.
    slider.onVaryDragStart = [this] { calls.push_back ("start"); };
    slider.onVaryDragEnd = [this] { calls.push_back ("end"); };
    MouseWindow window (slider, 100, 100);

    dragUp (window, 60.0f, alt);

    EXPECT_GT (slider.getValue(), 0.5);
    EXPECT_TRUE (calls.empty());
    EXPECT_FALSE (slider.isVaryDragging());
}

TEST_F (VarySliderTest, VaryText)
{
    EXPECT_EQ (slider.varyText(), juce::String (juce::CharPointer_UTF8 ("Vary \xc2\xb1" "0 %")));

    bind();
    const std::pair<float, const char*> cases[] = {
        { 0.5f, "Vary \xc2\xb1" "50 %" },
        { 0.25f, "Vary \xc2\xb1" "25 %" },
        { 0.125f, "Vary \xc2\xb1" "12 %" }, // a tie rounds to the even neighbour
        { 0.0f, "Vary \xc2\xb1" "0 %" },
    };
    for (const auto& [r, text] : cases)
    {
        range = r;
        EXPECT_EQ (slider.varyText(), juce::String (juce::CharPointer_UTF8 (text)));
    }
}

TEST_F (VarySliderTest, MirrorCopiesRangeAndLiveOffsetWhenEitherChanges)
{
    slider.timerCallback(); // not bound: nothing mirrored
    EXPECT_FALSE (slider.getProperties().contains ("vxVaryRange"));

    bind();
    slider.timerCallback(); // range 0, live 0: equal to the absent properties
    EXPECT_FALSE (slider.getProperties().contains ("vxVaryRange"));

    range = 0.2f; // changed elsewhere (undo, preset load)
    slider.timerCallback();
    EXPECT_NEAR (property ("vxVaryRange"), 0.2, 1.0e-6);
    EXPECT_NEAR (property ("vxVaryLive"), 0.0, 1.0e-6);

    live = -0.75f; // the range stays, the live offset moves
    slider.timerCallback();
    EXPECT_NEAR (property ("vxVaryRange"), 0.2, 1.0e-6);
    EXPECT_NEAR (property ("vxVaryLive"), -0.75, 1.0e-6);

    slider.getVaryLive = nullptr; // a missing live function counts as 0
    slider.timerCallback();
    EXPECT_NEAR (property ("vxVaryLive"), 0.0, 1.0e-6);
}

} // namespace
